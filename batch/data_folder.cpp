/*
 * Works out the per-user data folder from the environment, creates it when needed, and gives the
 * paths of the user rules file and the automatic list inside it. DataFolder only builds the path.
 * EnsureDataFolder creates it. UserRulesFile ensures the folder first, then fills a missing rules
 * file with the built-in Modern rules.
 */
#include "data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "default_rules.h"
#include "file_io.h"
#include "paths.h"

namespace fs = std::filesystem;

namespace trimora {

std::string DataFolder() {
    std::string folder;
    const char* trimoraHome = std::getenv("TRIMORA_HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // TRIMORA_HOME wins when it is non-empty. XDG_DATA_HOME counts only when it is absolute, so a
    // relative one falls through to HOME.
    if (trimoraHome != nullptr && *trimoraHome != '\0') {
        folder = trimoraHome;
    } else if (dataHome != nullptr && IsAbsolutePath(dataHome)) {
        folder = std::string(dataHome) + "/Kestrova/Trimora";
    } else if (home != nullptr && *home != '\0') {
        folder = std::string(home) + "/.local/share/Kestrova/Trimora";
    } else {
        // An empty result means no folder can be named. Every caller here tests for it.
        return {};
    }
    folder += PathSeparator;
    NormalizeFolder(folder);
    return folder;
}

std::string EnsureDataFolder(std::string* error) {
    const std::string folder = DataFolder();
    if (folder.empty()) {
        if (error != nullptr) *error = "no data folder: neither TRIMORA_HOME, XDG_DATA_HOME nor HOME is set";
        return {};
    }
    if (!ForceFolders(folder)) {
        if (error != nullptr) *error = "Cannot create the data folder " + folder;
        return {};
    }
    return folder;
}

std::string UserRulesFile(std::string* error) {
    const std::string folder = EnsureDataFolder(error);
    if (folder.empty()) return {};
    const std::string file = folder + RulesFileName;
    std::error_code ec;
    // An existing rules file is never rewritten. An error from exists counts as absent and leads
    // to writing the built-in rules.
    if (fs::exists(file, ec)) return file;
    const auto bytes = BuiltInRuleBytes(BuiltInSet::Modern);
    std::string reason;
    if (!WriteFileReplacing(file, bytes.data(), bytes.size(), &reason)) {
        if (error != nullptr) *error = "Cannot create file " + file + " (" + reason + ")";
        return {};
    }
    return file;
}

std::string AutomaticListFile() {
    const std::string folder = DataFolder();
    // Unlike UserRulesFile, this does not create the folder.
    return folder.empty() ? std::string() : folder + AutomaticListName;
}

}  // namespace trimora
