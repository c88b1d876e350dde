// trimora-cli killed at random moments, and two trimora-cli processes on one
// tree at once: every file stays whole, every replaced file keeps a recorded
// backup of its original, the next run works, and restore gives back every
// byte. `./dev.sh killtest` runs the larger version (TRIMORA_KILL_FILES,
// TRIMORA_KILL_COUNT). And Ctrl+C: a batch command stops between files,
// says how many it did not start and exits with 130.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backup_records.h"
#include "default_rules.h"
#include "cli_test_support.h"
#include "trimora.h"

namespace trimora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

int Setting(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

pid_t Start(const TempDir& dir, std::vector<std::string> arguments) {
    return test::StartCliIn(dir, std::move(arguments));
}

int Wait(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunCli(const TempDir& dir, std::vector<std::string> arguments) { return Wait(Start(dir, std::move(arguments))); }

std::string Compressed(const std::string& name, const std::string& text) {
    static TTrimora* engine = [] {
        auto* made = new TTrimora("");
        const auto rules = BuiltInRuleBytes(BuiltInSet::Modern);
        made->LoadSettingsFromBytes(rules.data(), rules.size());
        return made;
    }();
    std::vector<std::uint8_t> output;
    engine->CompressBytes(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), output);
    return std::string(output.begin(), output.end());
}

// A site of `count` pages in folders of fifty, with a picture in each
// folder (for the synchronisation); answers page path -> original.
std::map<std::string, std::string> MakeSite(const TempDir& dir, int count) {
    std::map<std::string, std::string> originals;
    for (int i = 0; i < count; ++i) {
        const std::string folder = dir / ("site/f" + std::to_string(i / 50));
        fs::create_directories(folder);
        std::string page = "<html>\n  <body>\n    <!-- page " + std::to_string(i) + " -->\n";
        for (int line = 0; line < 1 + i % 7; ++line) page += "    <p class=\"x\">Line   " + std::to_string(line) + "</p>\n";
        page += "  </body>\n</html>\n";
        const std::string path = folder + "/p" + std::to_string(i) + ".html";
        test::WriteText(path, page);
        originals[path] = page;
        if (i % 50 == 0) test::WriteText(folder + "/logo.png", std::string(static_cast<std::size_t>(4000 + i), 'P'));
    }
    return originals;
}

struct Method {
    const char* Name;
    std::string Backup;  // the --backup value; "@" stands for the temporary folder
};

// The copies the trash record names for each original, read once per check.
std::multimap<std::string, std::string> TrashCopies(const TempDir& dir) {
    TBackupRecords records;
    TBackupRecords::Read(dir / "data/trash-backups", records);
    std::multimap<std::string, std::string> copies;
    for (const auto& [entry, record] : records.All())
        copies.emplace(record.Original, dir / ("home/.local/share/Trash/files/" + entry));
    return copies;
}

// The folder and name of a file's backup under a method (not the trash).
std::pair<std::string, std::string> BackupPlace(const TempDir& dir, const Method& method, const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string() + "/";
    const std::string name = fs::path(path).filename().string();
    if (method.Backup == "move") return {folder + "backup/", name};
    if (method.Backup == "suffix") return {folder, name + ".bak"};
    return {dir / "keep/", name};
}

// Where a file's recorded backups lie under a method: one at most.
std::vector<std::string> RecordedBackups(const TempDir& dir, const Method& method, const std::string& path,
                                         const std::multimap<std::string, std::string>& trashCopies) {
    if (method.Backup == "trash") {
        std::vector<std::string> found;
        for (auto [at, end] = trashCopies.equal_range(path); at != end; ++at)
            if (fs::exists(at->second)) found.push_back(at->second);
        return found;
    }
    const auto [backupFolder, backupName] = BackupPlace(dir, method, path);
    TBackupRecords records;
    TBackupRecords::Read(RecordFileIn(backupFolder), records);
    if (records.FindBackupOf(backupName, path) == nullptr || !fs::exists(backupFolder + backupName)) return {};
    return {backupFolder + backupName};
}

// Every file whole: its original, or its compressed text with its original
// kept in a recorded backup. No partial file anywhere, and no backup that is
// not recorded.
void ExpectWhole(const TempDir& dir, const Method& method, const std::map<std::string, std::string>& originals,
                 const std::string& when) {
    const auto trashCopies = method.Backup == "trash" ? TrashCopies(dir) : std::multimap<std::string, std::string>{};
    for (const auto& [path, original] : originals) {
        const std::string now = test::ReadText(path);
        const std::vector<std::string> backups = RecordedBackups(dir, method, path, trashCopies);
        for (const std::string& backup : backups)
            ASSERT_EQ(test::ReadText(backup), original) << "the backup " << backup << " is not the original " << when;
        if (method.Backup != "trash") {
            // A backup made by a run killed before its record was written is
            // a second name of the original the file still is.
            const auto [backupFolder, backupName] = BackupPlace(dir, method, path);
            if (backups.empty() && fs::exists(backupFolder + backupName)) {
                ASSERT_EQ(now, original) << "unrecorded backup of " << path << " " << when;
                ASSERT_EQ(test::ReadText(backupFolder + backupName), original) << path << " " << when;
            }
        }
        if (now == original) continue;
        ASSERT_EQ(now, Compressed(path, original)) << path << " is neither its original nor compressed " << when;
        ASSERT_FALSE(backups.empty()) << path << " has no recorded backup of its original " << when;
    }
}

// After backups were removed: every file is compressed; a backup is either
// gone or still recorded and whole.
void ExpectCompressedWithBackupsOrNone(const TempDir& dir, const Method& method,
                                       const std::map<std::string, std::string>& originals, const std::string& when) {
    for (const auto& [path, original] : originals) {
        ASSERT_EQ(test::ReadText(path), Compressed(path, original)) << path << " changed " << when;
        const auto [backupFolder, backupName] = BackupPlace(dir, method, path);
        if (!fs::exists(backupFolder + backupName)) continue;
        ASSERT_EQ(RecordedBackups(dir, method, path, {}).size(), 1u) << "unrecorded backup of " << path << " " << when;
        ASSERT_EQ(test::ReadText(backupFolder + backupName), original) << path << "'s backup " << when;
    }
}

// Every copy in the mirror is whole: the same bytes as its source.
void ExpectMirrorWhole(const TempDir& dir, bool complete, const std::string& when) {
    std::size_t sources = 0, copies = 0;
    for (const auto& item : fs::recursive_directory_iterator(dir / "site")) {
        if (!item.is_regular_file() || item.path().filename().string()[0] == '.') continue;
        ++sources;
        const fs::path copy = dir / "mirror" / fs::relative(item.path(), dir / "site");
        if (!fs::exists(copy)) {
            ASSERT_FALSE(complete) << copy << " is missing " << when;
            continue;
        }
        ++copies;
        ASSERT_EQ(test::ReadText(copy.string()), test::ReadText(item.path().string())) << copy << " " << when;
    }
    if (complete) {
        EXPECT_EQ(copies, sources);
    }
}

std::vector<std::string> Leftovers(const TempDir& dir) {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(dir.Path())) {
        const std::string name = item.path().filename().string();
        if (name.rfind(".trimora-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp")
            found.push_back(item.path().string());
    }
    return found;
}

using Duration = std::chrono::steady_clock::duration;

// How long an uninterrupted run of the command takes, to kill within it.
Duration Timed(const TempDir& dir, const std::vector<std::string>& command, int* status = nullptr) {
    const auto started = std::chrono::steady_clock::now();
    const int result = RunCli(dir, command);
    if (status != nullptr) *status = result;
    return std::chrono::steady_clock::now() - started;
}

// Starts the command `kills` times and kills it at a random moment within
// `full`, checking what it left after each kill.
template <class Check>
void KillRepeatedly(const TempDir& dir, const std::vector<std::string>& command, Duration full, int kills,
                    std::mt19937& random, const Check& check) {
    for (int kill = 0; kill < kills; ++kill) {
        const pid_t child = Start(dir, command);
        std::uniform_int_distribution<long> delay(0, std::chrono::duration_cast<std::chrono::microseconds>(full).count());
        // A run with little left to do may end first: then there is nothing to kill.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(delay(random));
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::min<Duration>(until - std::chrono::steady_clock::now(),
                                                           std::chrono::milliseconds(5)));
            ended = ::waitpid(child, nullptr, WNOHANG) == child;
        }
        if (!ended) {
            ::kill(child, SIGKILL);
            Wait(child);
        }
        check(command[0] + " killed, " + std::to_string(kill + 1) + " of " + std::to_string(kills));
        if (testing::Test::HasFatalFailure()) return;
    }
}

class KillLoop : public testing::TestWithParam<std::tuple<Method, int>> {};

// compress, restore, remove-backups and sync, each killed at random moments:
// nothing is lost or half written, the next run of the same command finishes
// the work and leaves no temporary file, and restore gives back every byte.
TEST_P(KillLoop, LeavesEveryFileWholeAndRestoreExact) {
    const auto& [method, jobs] = GetParam();
    const int files = Setting("TRIMORA_KILL_FILES", 300), kills = Setting("TRIMORA_KILL_COUNT", 3);
    TempDir dir;
    const auto originals = MakeSite(dir, files);
    std::string backup = method.Backup;
    if (backup == "@") backup = "move:" + (dir / "keep");
    const std::vector<std::string> compress{"compress", "--quiet", "--backup", backup, "--jobs", std::to_string(jobs), "site"};
    const std::vector<std::string> restore{"restore", "--quiet", "--backup", backup, "site"};
    const auto whole = [&](const std::string& when) { ExpectWhole(dir, method, originals, when); };
    const auto allOriginal = [&] {
        for (const auto& [path, original] : originals) ASSERT_EQ(test::ReadText(path), original) << path;
    };
    const auto allCompressed = [&] {
        for (const auto& [path, original] : originals) ASSERT_EQ(test::ReadText(path), Compressed(path, original)) << path;
    };
    std::mt19937 random(static_cast<unsigned>(files * 31 + jobs));

    const Duration compressing = Timed(dir, compress);
    int status = -1;
    const Duration restoring = Timed(dir, restore, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NO_FATAL_FAILURE(allOriginal());

    // Compress: the next run compresses what the killed ones left (the
    // files they replaced keep their one backup).
    KillRepeatedly(dir, compress, compressing, kills, random, whole);
    if (HasFatalFailure()) return;
    RunCli(dir, compress);
    whole("after the last compress");
    ASSERT_NO_FATAL_FAILURE(allCompressed());
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});

    // Restore: every file is its original or still compressed with its
    // backup; the next run brings back the rest.
    KillRepeatedly(dir, restore, restoring, kills, random, whole);
    if (HasFatalFailure()) return;
    RunCli(dir, restore);  // fails for the files the killed runs restored
    ASSERT_NO_FATAL_FAILURE(allOriginal());
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});

    // Sync into a mirror: a copy is whole or not there.
    const std::vector<std::string> sync{"sync", "--quiet", "-o", "mirror", "site"};
    const Duration syncing = Timed(dir, sync);
    fs::remove_all(dir / "mirror");
    KillRepeatedly(dir, sync, syncing, kills, random, [&](const std::string& when) { ExpectMirrorWhole(dir, false, when); });
    if (HasFatalFailure()) return;
    EXPECT_EQ(RunCli(dir, sync), 0);
    ExpectMirrorWhole(dir, true, "after the last sync");
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});

    // Remove backups (the trash keeps its copies): files stay compressed.
    if (method.Backup == "trash") return;
    ASSERT_EQ(RunCli(dir, compress), 0);
    const std::vector<std::string> remove{"remove-backups", "--quiet", "--backup", backup, "site"};
    KillRepeatedly(dir, remove, restoring, kills, random, [&](const std::string& when) {
        ExpectCompressedWithBackupsOrNone(dir, method, originals, when);
    });
    if (HasFatalFailure()) return;
    RunCli(dir, remove);  // fails for the backups the killed runs removed
    ExpectCompressedWithBackupsOrNone(dir, method, originals, "after the last remove-backups");
    for (const auto& [path, original] : originals) {
        const auto [backupFolder, backupName] = BackupPlace(dir, method, path);
        EXPECT_FALSE(fs::exists(backupFolder + backupName)) << backupFolder + backupName;
    }
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Methods, KillLoop,
    testing::Combine(testing::Values(Method{"Move", "move"}, Method{"Suffix", "suffix"}, Method{"Trash", "trash"},
                                     Method{"AbsoluteFolder", "@"}),
                     testing::Values(1, 2)),
    [](const testing::TestParamInfo<std::tuple<Method, int>>& row) {
        return std::string(std::get<0>(row.param).Name) + "Jobs" + std::to_string(std::get<1>(row.param));
    });

// A restore keeps running over the tree while a compress works on it: no
// backup and no record line is lost, and a last restore gives back every byte.
TEST(TwoProcesses, CompressAndRestoreAtOnceLoseNothing) {
    TempDir dir;
    const auto originals = MakeSite(dir, Setting("TRIMORA_CONCURRENT_FILES", 4000));
    const Method move{"Move", "move"};
    const pid_t compress = Start(dir, {"compress", "--quiet", "site"});
    for (;;) {
        RunCli(dir, {"restore", "--quiet", "site"});
        if (::waitpid(compress, nullptr, WNOHANG) == compress) break;
    }
    ExpectWhole(dir, move, originals, "after both ran");
    // Every backup file is recorded: none was stranded.
    for (const auto& item : fs::recursive_directory_iterator(dir / "site")) {
        const fs::path path = item.path();
        if (!item.is_regular_file() || path.parent_path().filename() != "backup" ||
            path.filename() == TBackupRecords::RecordFileName)
            continue;
        const std::string original = path.parent_path().parent_path().string() + "/" + path.filename().string();
        EXPECT_EQ(RecordedBackups(dir, move, original, {}), std::vector<std::string>{path.string()})
            << "unrecorded backup " << path;
    }
    RunCli(dir, {"restore", "--quiet", "site"});  // fails for the files restored already
    for (const auto& [path, original] : originals) ASSERT_EQ(test::ReadText(path), original) << path;
    for (const auto& item : fs::recursive_directory_iterator(dir / "site"))
        EXPECT_NE(item.path().filename(), "backup") << "left behind: " << item.path();
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

bool HasAFile(const std::string& folder) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().filename().string().rfind(".trimora-", 0) != 0) return true;
    return false;
}

struct StopCase {
    const char* Name;
    std::vector<std::string> Prepare;  // a command run to the end first; empty: none
    std::vector<std::string> Command;
    // When the command is at work, so that Ctrl+C reaches it mid-run.
    std::function<bool(const TempDir& dir)> AtWork;
    // The line each file done prints; empty: the run is quiet.
    std::string Done;
    int Files;  // what the run works on: the pages, or with the logos
    // After "Stopped: R of N file(s) not started" (followed by "; " when
    // not quiet): the totals.
    std::string Totals;
    bool FilesWhole;  // every page its original, or compressed with its original kept
    friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.Name; }
};
class CtrlC : public testing::TestWithParam<StopCase> {};

constexpr int StopFiles = 500;

bool PrintedALine(const TempDir& dir) { return test::ReadText(dir / "out").find('\n') != std::string::npos; }

TEST_P(CtrlC, StopsBetweenFilesCountsWhatWasNotStartedAndExitsWith130) {
    const StopCase& row = GetParam();
    TempDir dir;
    const auto originals = MakeSite(dir, StopFiles);
    if (!row.Prepare.empty()) {
        ASSERT_EQ(RunCli(dir, row.Prepare), 0);
    }

    const pid_t child = test::StartCliIn(dir, row.Command, dir / "out", dir / "err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!row.AtWork(dir) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(::kill(child, SIGINT), 0);
    EXPECT_EQ(Wait(child), 130);

    const std::string out = test::ReadText(dir / "out"), err = test::ReadText(dir / "err");
    std::smatch stopped;
    const std::string& said = row.Done.empty() ? err : out;
    ASSERT_TRUE(std::regex_search(said, stopped,
                                  std::regex("Stopped: ([0-9]+) of " + std::to_string(row.Files) +
                                             " file\\(s\\) not started(; )?(.*)\n$")))
        << "out:\n" << out << "err:\n" << err;
    const std::size_t notStarted = std::stoul(stopped[1]);
    EXPECT_GT(notStarted, 0u) << "the run ended before Ctrl+C came";
    if (!row.Done.empty()) {
        EXPECT_EQ(notStarted + Count(out, row.Done), static_cast<std::size_t>(row.Files)) << out;
        EXPECT_EQ(stopped[3].str().rfind(row.Totals, 0), 0u) << stopped[3];
    } else {
        EXPECT_EQ(out, "");
    }
    if (row.FilesWhole) ExpectWhole(dir, Method{"Move", "move"}, originals, "after Ctrl+C");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CtrlC,
    testing::Values(
        StopCase{"Compress", {}, {"compress", "site"}, PrintedALine, "\tFinished\n", StopFiles, "500 file(s)  ", true},
        StopCase{"QuietCompress",
                 {},
                 {"compress", "-q", "site"},
                 [](const TempDir& dir) { return HasAFile(dir / "site/f0/backup"); },
                 "",
                 StopFiles,
                 "",
                 true},
        StopCase{"Restore", {"compress", "-q", "site"}, {"restore", "site"}, PrintedALine, "\tRestored\n",
                 StopFiles, "500 file(s)  ", true},
        StopCase{"RemoveBackups", {"compress", "-q", "site"}, {"remove-backups", "site"}, PrintedALine,
                 "\tBackup Removed\n", StopFiles, "500 file(s)  ", false},
        StopCase{"Sync",
                 {},
                 {"sync", "-o", "mirror", "site"},
                 [](const TempDir& dir) { return HasAFile(dir / "mirror"); },
                 "copied\t",
                 StopFiles + StopFiles / 50,
                 "",
                 false}),
    [](const testing::TestParamInfo<StopCase>& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace trimora
