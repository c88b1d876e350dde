// Reports for programs: with --report - standard output holds the report
// alone, every report parses with a strict reader, and each file is named by
// its exact bytes, with its status, where its compressed text is and why it
// failed.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_test_support.h"

namespace trimora {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::RunCliIn;
using test::TempDir;

// The reader prints a line per file: its path's bytes and its output's in
// hexadecimal, its status, and "detail" when the run said something of it.
// It refuses text that is not UTF-8 and a key given twice. (The CSV form
// carries the same fields: the batch layer's table checks it byte for byte.)
constexpr const char* JsonReader = R"(
import json, os, sys, urllib.parse
def unique(pairs):
    keys = [key for key, _ in pairs]
    assert len(keys) == len(set(keys)), keys
    return dict(pairs)
report = json.loads(sys.stdin.buffer.read().decode("utf-8"), object_pairs_hook=unique)
assert report["total"]["files"] == len(report["files"])
def exact(record, key):
    if key + "_bytes" in record:
        return urllib.parse.unquote_to_bytes(record[key + "_bytes"])
    return record[key].encode()
for record in report["files"]:
    output = exact(record, "output")
    assert not output or os.path.isfile(output), output
    print(exact(record, "path").hex(), record["status"], output.hex(), "detail" if record["detail"] else "", sep="\t")
)";

// The lines a reader printed, sorted; its exit status when it failed.
std::vector<std::string> ReadReport(const TempDir& dir, const std::string& report, const char* reader) {
    test::WriteText(dir / "reader.py", reader);
    test::WriteText(dir / "report", report);
    const std::string command =
        "python3 '" + (dir / "reader.py") + "' <'" + (dir / "report") + "' >'" + (dir / "read") + "' 2>&1";
    const int status = std::system(command.c_str());
    std::vector<std::string> lines;
    const std::string text = test::ReadText(dir / "read");
    if (status != 0) return {"reader failed: " + text};
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string Hex(const std::string& bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += Digits[static_cast<unsigned char>(c) >> 4];
        hex += Digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

struct Expected {
    std::string Path;    // below the temporary folder
    std::string Status;
    std::string Output;  // below the temporary folder; empty: none
    bool Detail;
};

struct ReportCase {
    const char* Name;
    std::string Options;
    int Status;
    std::vector<Expected> Files;
    friend void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.Name; }
};
class CliReportTest : public ::testing::TestWithParam<ReportCase> {};

// Two names that differ only in bytes that are not UTF-8, and two files
// of one name in two folders.
const std::string NameFF = "p\xff.html", NameFE = "p\xfe.html";

TEST_P(CliReportTest, StandardOutputHoldsTheReportAloneNamingEachFileExactly) {
    TempDir dir;
    for (const std::string& name : {"site/" + NameFF, "site/" + NameFE, std::string("site/a/x.html"),
                                    std::string("site/b/x.html")}) {
        fs::create_directories(fs::path(dir / name).parent_path());
        test::WriteText(dir / name, "<p>  " + name + "  </p>");
    }
    test::WriteText(dir / "site/a/x.html.bak", "in the way of a's backup");
    const ReportCase& row = GetParam();
    const CliResult result =
        RunCliIn(dir, "compress " + row.Options + " --report - --report-format json site");
    EXPECT_EQ(result.Status, row.Status) << result.Err;

    std::vector<std::string> expected;
    for (const Expected& file : row.Files)
        expected.push_back(Hex(dir / file.Path) + "\t" + file.Status + "\t" +
                           (file.Output.empty() ? "" : Hex(dir / file.Output)) + "\t" + (file.Detail ? "detail" : ""));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ReadReport(dir, result.Out, JsonReader), expected)
        << result.Out;
    // What a person reads went to standard error.
    EXPECT_NE(result.Err.find(dir / "site/a/x.html\t"), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("4 file(s)  "), std::string::npos) << result.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliReportTest,
    ::testing::Values(
        ReportCase{"FlatMirror",
                   "-o dist --flat",
                   1,
                   {{"site/" + NameFF, "Finished", "dist/" + NameFF, false},
                    {"site/" + NameFE, "Finished", "dist/" + NameFE, false},
                    {"site/a/x.html", "Finished", "dist/x.html", false},
                    {"site/b/x.html", "Compress Failed", "", true}}},
        ReportCase{"Mirror",
                   "-o dist",
                   0,
                   {{"site/" + NameFF, "Finished", "dist/" + NameFF, false},
                    {"site/" + NameFE, "Finished", "dist/" + NameFE, false},
                    {"site/a/x.html", "Finished", "dist/a/x.html", false},
                    {"site/b/x.html", "Finished", "dist/b/x.html", false}}},
        ReportCase{"DryRun",
                   "-n -o dist --flat",
                   1,
                   {{"site/" + NameFF, "Finished", "", false},
                    {"site/" + NameFE, "Finished", "", false},
                    {"site/a/x.html", "Finished", "", false},
                    {"site/b/x.html", "Compress Failed", "", true}}},
        ReportCase{"InPlace",
                   "--backup suffix",
                   1,
                   {{"site/" + NameFF, "Finished", "site/" + NameFF, false},
                    {"site/" + NameFE, "Finished", "site/" + NameFE, false},
                    {"site/a/x.html", "Unable to Backup", "", true},
                    {"site/b/x.html", "Finished", "site/b/x.html", false}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

}  // namespace
}  // namespace trimora
