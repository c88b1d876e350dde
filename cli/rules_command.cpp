/*
 * Runs the rules command and its five subcommands, which show, write, install, convert and import
 * rule trees of tag settings. RunRulesCommand answers help when any argument asks for it. It
 * refuses any dash argument except --modern and --classic after default, then hands the remaining
 * arguments to one handler. Handlers read a rules argument (a file or a built-in set name) through
 * ReadRulesArgument, or read raw text for import. They write through WriteFileReplacing or
 * WriteRuleTreeFile and print each error on standard error after "trimora-cli rules" and the
 * subcommand.
 */
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "cli_settings.h"
#include "console_prompts.h"
#include "data_folder.h"
#include "default_rules.h"
#include "file_io.h"
#include "rule_text.h"
#include "rules_argument.h"
#include "settings_store.h"
#include "tag_settings_file.h"

namespace trimora::cli {

namespace {

constexpr std::string_view RulesHelp =
    "Usage: trimora-cli rules show [RULES]\n"
    "       trimora-cli rules default [--classic | --modern] OUT\n"
    "       trimora-cli rules use classic | modern\n"
    "       trimora-cli rules convert RULES OUT\n"
    "       trimora-cli rules import TEXT OUT\n"
    "\n"
    "RULES is a tag-settings file, or classic or modern for a built-in set (a file\n"
    "of either name is given as ./classic or ./modern).\n"
    "\n"
    "  show [RULES]     print a rule tree as text, one node a line (when RULES is\n"
    "                   not given, the rules in use: trimora.nti in the data\n"
    "                   folder, or the modern set before a first use); import\n"
    "                   reads the text back into exactly that tree\n"
    "  default OUT      write a built-in set to OUT: the modern one, made for HTML5\n"
    "                   pages, or with --classic the classic one (11235 bytes)\n"
    "  use SET          make a built-in set the rules of the batch commands and the\n"
    "                   window: writes it to trimora.nti in the data folder; an\n"
    "                   edited file there is kept as trimora.nti.bak\n"
    "  convert RULES OUT  read a tag-settings file of any layout and write it to OUT\n"
    "                   in the newest\n"
    "  import TEXT OUT  read a rule tree written as show prints it (- for standard\n"
    "                   input) and write it to OUT as a tag-settings file\n"
    "\n"
    "The text form: a line a node, \"format\", \"tag\" or \"sub\" and a text in double\n"
    "quotes (a format's patterns, a tag's name, a sub tag's pattern), then the\n"
    "fields max N or name TEXT, pattern TEXT, replace TEXT, and last flags with\n"
    "flag names, none, or bits in hexadecimal. A sub tag is indented two spaces a\n"
    "level; past level 8 it is written sub:N. In texts, \\\", \\\\ and \\xHH stand for\n"
    "a quote, a backslash and any byte; lines starting with # are comments.\n"
    "Names and replacements hold at most 10 bytes, patterns 255; before its last\n"
    "byte a tag's name holds only A-Z, a-z, 0-9, ! and ? (a file with any other is\n"
    "refused as damaged); a node has at most 65535 children. import refuses a\n"
    "text that breaks these, naming its line: what it writes always loads.\n"
    "\n"
    "Exit status: 0 on success; 1 when a file was refused (written by a newer\n"
    "version, no tag-settings file at all, damaged, or a text that does not read)\n"
    "or could not be read or written (show prints what it could read of a\n"
    "damaged file first; convert writes nothing); 2 on a usage error.\n";

// The user's tag settings when there are some, else the set a first use
// would write there; nothing is written.
std::string RulesInUse() {
    // An empty data folder skips the file check and falls through to the modern set.
    const std::string folder = DataFolder();
    std::error_code ec;
    // The error_code form of exists throws nothing; an error counts as no file.
    if (!folder.empty() && std::filesystem::exists(folder + RulesFileName, ec)) return folder + RulesFileName;
    // The answer is then the set's name, which ReadRulesArgument takes as the built-in set.
    return std::string(BuiltInSetName(BuiltInSet::Modern));
}

// What could be read of a file that cannot serve as rules is still shown,
// and the exit status says that it cannot.
int Show(const Arguments& arguments) {
    if (arguments.size() > 1) return UsageError("rules", "show takes at most one RULES");
    const std::string argument = arguments.empty() ? RulesInUse() : arguments[0];
    ConsolePrompts prompts(RulesMessagePrefix("rules show", argument));
    TRuleTree rules;
    bool readButRefused = false;
    // The seven arguments: what to read, the command for messages, the tree filled, the prompts,
    // how to read, an empty value, and where to report a tree read but refused.
    const bool usable =
        ReadRulesArgument(argument, "rules show", rules, &prompts, RulesReading::AsStored, {}, &readButRefused);
    // Three outcomes: usable prints the text and exits 0; read but refused prints what was read
    // and exits 1; not read at all prints nothing and exits 1.
    if (!usable && !readButRefused) return ExitFailed;
    std::cout << RuleTreeText(rules.Formats);
    return usable ? ExitOk : ExitFailed;
}

// Shared by default and use; on failure the message names the path and the reason
// WriteFileReplacing gave.
bool Write(std::string_view command, const std::string& path, std::span<const std::uint8_t> bytes) {
    std::string error;
    if (WriteFileReplacing(path, bytes.data(), bytes.size(), &error)) return true;
    std::cerr << "trimora-cli " << command << ": Cannot create file " << path << " (" << error << ")\n";
    return false;
}

// Flags may come before or after OUT, and the last one wins: "default --classic x --modern" writes
// the modern set to x.
int WriteDefault(const Arguments& arguments) {
    BuiltInSet set = BuiltInSet::Modern;
    Arguments files;
    for (const std::string& argument : arguments) {
        if (argument == "--modern")
            set = BuiltInSet::Modern;
        else if (argument == "--classic")
            set = BuiltInSet::Classic;
        else
            files.push_back(argument);
    }
    // No OUT or more than one is a usage error, whatever flags were given.
    if (files.size() != 1) return UsageError("rules", "default takes exactly one OUT");
    return Write("rules default", files[0], BuiltInRuleBytes(set)) ? ExitOk : ExitFailed;
}

bool SameBytes(const std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> other) {
    // The four-iterator std::equal also compares lengths, so a file that is only a prefix of a set
    // does not match.
    return std::equal(bytes.begin(), bytes.end(), other.begin(), other.end());
}

int Use(const Arguments& arguments) {
    // BuiltInSetNamed answers an empty optional for any other name, so this also refuses an
    // unknown set.
    if (arguments.size() != 1 || !BuiltInSetNamed(arguments[0]))
        return UsageError("rules", "use takes classic or modern");
    const BuiltInSet set = *BuiltInSetNamed(arguments[0]);
    // A first use writes the modern set: it has to come before, not after.
    app::SettingsStore store;
    PrepareSettings(store, "rules use");
    std::string error;
    // An empty folder means it could not be made; error then says why.
    const std::string folder = EnsureDataFolder(&error);
    if (folder.empty()) {
        std::cerr << "trimora-cli rules use: " << error << '\n';
        return ExitFailed;
    }
    const std::string target = folder + RulesFileName;
    std::vector<std::uint8_t> existing;
    // A missing file leaves existing empty, so nothing is kept below; any other read failure stops
    // before a write.
    switch (ReadWholeFile(target, existing)) {
        case ReadResult::Ok:
        case ReadResult::Missing:
            break;
        default:
            std::cerr << "trimora-cli rules use: " << target << " is not a file that can be read; nothing was changed\n";
            return ExitFailed;
    }
    // A file that is neither built-in set was edited: it is kept.
    if (!existing.empty() && !SameBytes(existing, BuiltInRuleBytes(BuiltInSet::Classic)) &&
        !SameBytes(existing, BuiltInRuleBytes(BuiltInSet::Modern))) {
        const std::string kept = target + ".bak";
        // If the copy fails, the target is not written, so the edited rules are never lost.
        if (!Write("rules use", kept, existing)) {
            std::cerr << "trimora-cli rules use: the edited " << target << " was left as it was\n";
            return ExitFailed;
        }
        std::cerr << "trimora-cli rules use: the tag settings there before are kept as " << kept << '\n';
    }
    // The set is written whole even when the file already holds it.
    if (!Write("rules use", target, BuiltInRuleBytes(set))) return ExitFailed;
    std::cerr << "trimora-cli rules use: " << target << " now holds the " << BuiltInSetName(set) << " rules\n";
    return ExitOk;
}

int Convert(const Arguments& arguments) {
    if (arguments.size() != 2) return UsageError("rules", "convert takes RULES and OUT");
    ConsolePrompts prompts(RulesMessagePrefix("rules convert", arguments[0]));
    TRuleTree rules;
    // A file that cannot serve as rules is refused before OUT is touched, so convert writes
    // nothing then.
    if (!ReadRulesArgument(arguments[0], "rules convert", rules, &prompts, RulesReading::AsLoaded)) return ExitFailed;
    const SettingsSaveReport saved = WriteRuleTreeFile(rules, arguments[1]);
    // Printed before the Ok check, so a kept file is reported even when the write then failed.
    if (!saved.KeptNewerFile.empty())
        std::cerr << "trimora-cli rules convert: the file of a newer version at " << arguments[1] << " was kept as "
                  << saved.KeptNewerFile << '\n';
    if (!saved.Ok) {
        std::cerr << "trimora-cli rules convert: " << saved.Error << '\n';
        return ExitFailed;
    }
    return ExitOk;
}

int Import(const Arguments& arguments) {
    if (arguments.size() != 2) return UsageError("rules", "import takes TEXT and OUT");
    std::vector<std::uint8_t> bytes;
    const std::string& source = arguments[0];
    if (source == "-") {
        if (!ReadStandardInput(bytes)) {
            std::cerr << "trimora-cli rules import: cannot read standard input\n";
            return ExitFailed;
        }
    } else if (const ReadResult read = ReadWholeFile(source, bytes); read != ReadResult::Ok) {
        // The message follows the read result: missing, not a regular file, or any other failure
        // to open.
        std::cerr << "trimora-cli rules import: "
                  << (read == ReadResult::Missing      ? source + ": no such file"
                      : read == ReadResult::NotRegular ? source + " is not a regular file; nothing was read"
                                                       : "Cannot open file " + source)
                  << '\n';
        return ExitFailed;
    }
    TRuleTree rules;
    const RuleTextResult result =
        ReadRuleTreeText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), rules);
    if (!result.Ok) {
        // Errors take the form "source:line: error", for example "rules.txt:12: ..." or "standard
        // input:3: ...".
        std::cerr << "trimora-cli rules import: " << (source == "-" ? "standard input" : source) << ":" << result.Line
                  << ": " << result.Error << "; nothing was written\n";
        return ExitFailed;
    }
    const SettingsSaveReport saved = WriteRuleTreeFile(rules, arguments[1]);
    if (!saved.Ok) {
        std::cerr << "trimora-cli rules import: " << saved.Error << '\n';
        return ExitFailed;
    }
    return ExitOk;
}

}  // namespace

int RunRulesCommand(const Arguments& arguments) {
    if (arguments.empty()) return UsageError("rules", "missing show, default, use, convert or import");
    // Help anywhere wins, even after an unknown subcommand: "rules bogus --help" prints the help
    // and exits 0.
    for (const std::string& argument : arguments) {
        if (IsHelpOption(argument)) {
            std::cout << RulesHelp;
            return ExitOk;
        }
    }
    // The check starts after the subcommand; a lone "-" has size 1 and passes, so "import - OUT"
    // reads standard input.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The set flags are allowed only after default, so "rules use --classic" is an unknown
        // option.
        const bool setOption = arguments[0] == "default" && (argument == "--modern" || argument == "--classic");
        if (argument.size() > 1 && argument[0] == '-' && !setOption)
            return UsageError("rules", "unknown option '" + argument + "'");
    }
    const Arguments rest(arguments.begin() + 1, arguments.end());
    if (arguments[0] == "show") return Show(rest);
    if (arguments[0] == "default") return WriteDefault(rest);
    if (arguments[0] == "use") return Use(rest);
    if (arguments[0] == "convert") return Convert(rest);
    if (arguments[0] == "import") return Import(rest);
    // Reached only for a first argument that is no subcommand and no dash option.
    return UsageError("rules", "unknown rules command '" + arguments[0] + "'");
}

}  // namespace trimora::cli
