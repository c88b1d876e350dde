/*
 * Tests the reports built from a list of TFileEntry. ReportText turns the list into CSV, JSON or
 * the tab-separated Log text. Table rows give the entries and the whole expected text, including a
 * totals line. Further tests check ParseReportFormat's names and PercentEscaped. A BatchTest case
 * checks that CompressFiles and RestoreFiles leave on each entry the Detail they also passed to
 * Callbacks, and that a later run that ends well clears it.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "batch_fixture.h"
#include "compress_run.h"
#include "report_formats.h"
#include "restore.h"

namespace trimora::test {
namespace {

// Sets only the fields the reports read. In the rows, an OriginalSize of -1 is reported as equal
// to Size, so that file counts as saving nothing.
TFileEntry Entry(std::string folder, std::string name, std::int64_t original, std::int64_t now, TEntryStatus status,
                 std::string detail = {}, std::string outFolder = {}) {
    TFileEntry entry;
    entry.Folder = std::move(folder);
    entry.Name = std::move(name);
    entry.OriginalSize = original;
    entry.Size = now;
    entry.Status = status;
    entry.Detail = std::move(detail);
    entry.OutFolder = std::move(outFolder);
    return entry;
}

// The second entry's folder holds a comma and quotes, which forces CSV quoting. The third has a
// non-UTF-8 byte and a tab, with zero sizes. The fourth has a detail with quotes. Totals: original
// 1000+250+0+300=1550, compressed 667+250+0+300=1217, saved 333, and 333/1550 is 21.48%, printed
// as 21.5.
std::vector<TFileEntry> Entries() {
    std::vector<TFileEntry> entries = {
        Entry("/site/", "index.htm", 1000, 667, TEntryStatus::Finished),
        Entry("/site/a,b \"x\"/", "new.htm", -1, 250, TEntryStatus::CompressFailed, "Cannot open file new.htm"),
        Entry("/site/\xff/", "e\tmpty.htm", 0, 0, TEntryStatus::Finished),
        Entry("/site/", "glued.htm", -1, 300, TEntryStatus::VerifyFailed,
              "html>body>p: text differs: \"a b\" / \"ab\"")};
    // The other two entries keep their default and are reported as "not checked".
    entries[0].Verification = TVerification::Verified;
    entries[3].Verification = TVerification::Failed;
    return entries;
}

// Two files whose names differ only in bytes that are not UTF-8, and one
// whose UTF-8 name reads like the escaped form of the first.
std::vector<TFileEntry> NotUtf8() {
    // Totals are 40 original and 30 compressed bytes, so 10 are saved, which is 25.0%. The first
    // entry's OutFolder puts its output under "/out/".
    return {Entry("/s/", "p\xff.htm", 10, 5, TEntryStatus::Finished, {}, "/out/"),
            Entry("/s/", "p\xfe.htm", 10, 5, TEntryStatus::UnableToBackup, "backup p\xfe.htm exists"),
            Entry("/s/", "p%FF.htm", 10, 10, TEntryStatus::Restored, "restored by suffix after move: none"),
            Entry("/s/", "\xc3\xa9 \xe2\x82\xac.htm", 10, 10, TEntryStatus::Waiting)};
}

struct FormatCase {
    const char* Name;
    TReportFormat Format;
    std::vector<TFileEntry> Entries;
    std::string Text;
    TReportRun Run = {};
    // Gives gtest the row's Name instead of a byte dump when a case fails.
    friend void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.Name; }
};
class ReportFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ReportFormatTest, WritesOneRecordPerFileAndTheTotals) {
    EXPECT_EQ(ReportText(GetParam().Entries, GetParam().Format, GetParam().Run), GetParam().Text);
}

// The path_bytes and output_bytes columns are filled only for a name that is not valid UTF-8. They
// hold its PercentEscaped form, while the path column shows each bad byte as the same three-byte
// replacement. In these rows, output is filled only for Finished entries.
const std::string CsvHeader =
    "path,status,original_bytes,compressed_bytes,saved_bytes,saved_percent,output,detail,path_bytes,output_bytes,verification\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ReportFormatTest,
    ::testing::Values(
        FormatCase{"Csv", TReportFormat::Csv, Entries(),
                   CsvHeader + "/site/index.htm,Finished,1000,667,333,33.3,/site/index.htm,,,,verified\n"
                               "\"/site/a,b \"\"x\"\"/new.htm\",Compress Failed,250,250,0,0.0,,Cannot open file "
                               "new.htm,,,not checked\n"
                               "/site/\xEF\xBF\xBD/e\tmpty.htm,Finished,0,0,0,0.0,/site/\xEF\xBF\xBD/e\tmpty.htm,,"
                               "/site/%FF/e%09mpty.htm,/site/%FF/e%09mpty.htm,not checked\n"
                               "/site/glued.htm,Verify Failed,300,300,0,0.0,,\"html>body>p: text differs: \"\"a b\"\" / "
                               "\"\"ab\"\"\",,,failed\n"
                               "Total,,1550,1217,333,21.5,,,,,\n"},
        FormatCase{"CsvNamesEachFileExactly", TReportFormat::Csv, NotUtf8(),
                   CsvHeader + "/s/p\xEF\xBF\xBD.htm,Finished,10,5,5,50.0,/out/p\xEF\xBF\xBD.htm,,/s/p%FF.htm,"
                               "/out/p%FF.htm,not checked\n"
                               "/s/p\xEF\xBF\xBD.htm,Unable to Backup,10,5,5,50.0,,backup p\xEF\xBF\xBD.htm exists,"
                               "/s/p%FE.htm,,not checked\n"
                               "/s/p%FF.htm,Restored,10,10,0,0.0,,restored by suffix after move: none,,,not checked\n"
                               "/s/\xc3\xa9 \xe2\x82\xac.htm,Waiting,10,10,0,0.0,,,,,not checked\n"
                               "Total,,40,30,10,25.0,,,,,\n"},
        FormatCase{"Json", TReportFormat::Json, Entries(),
                   "{\n  \"files\": [\n"
                   "    {\"path\": \"/site/index.htm\", \"status\": \"Finished\", \"original_bytes\": 1000, "
                   "\"compressed_bytes\": 667, \"saved_bytes\": 333, \"saved_percent\": 33.3, "
                   "\"output\": \"/site/index.htm\", \"detail\": \"\", \"verification\": \"verified\"},\n"
                   "    {\"path\": \"/site/a,b \\\"x\\\"/new.htm\", \"status\": \"Compress Failed\", "
                   "\"original_bytes\": 250, \"compressed_bytes\": 250, \"saved_bytes\": 0, \"saved_percent\": 0.0, "
                   "\"output\": \"\", \"detail\": \"Cannot open file new.htm\", \"verification\": \"not checked\"},\n"
                   "    {\"path\": \"/site/\xEF\xBF\xBD/e\\u0009mpty.htm\", \"path_bytes\": \"/site/%FF/e%09mpty.htm\", "
                   "\"status\": \"Finished\", \"original_bytes\": 0, \"compressed_bytes\": 0, \"saved_bytes\": 0, "
                   "\"saved_percent\": 0.0, \"output\": \"/site/\xEF\xBF\xBD/e\\u0009mpty.htm\", "
                   "\"output_bytes\": \"/site/%FF/e%09mpty.htm\", \"detail\": \"\", \"verification\": \"not checked\"},\n"
                   "    {\"path\": \"/site/glued.htm\", \"status\": \"Verify Failed\", \"original_bytes\": 300, "
                   "\"compressed_bytes\": 300, \"saved_bytes\": 0, \"saved_percent\": 0.0, \"output\": \"\", "
                   "\"detail\": \"html>body>p: text differs: \\\"a b\\\" / \\\"ab\\\"\", \"verification\": \"failed\"}\n"
                   "  ],\n"
                   "  \"total\": {\"files\": 4, \"original_bytes\": 1550, \"compressed_bytes\": 1217, "
                   "\"saved_bytes\": 333, \"saved_percent\": 21.5}\n}\n"},
        FormatCase{"JsonEmpty", TReportFormat::Json, {},
                   "{\n  \"files\": [],\n  \"total\": {\"files\": 0, \"original_bytes\": 0, \"compressed_bytes\": 0, "
                   "\"saved_bytes\": 0, \"saved_percent\": 0.0}\n}\n"},
        // The window's View Log text: raw bytes, no output, no detail.
        FormatCase{"LogIsTheViewLogText", TReportFormat::Log, {Entries()[0], Entries()[2]},
                   "File Name\tOriginal Size\tCompressed Size\tSaved\t% Saved\n"
                   "/site/index.htm\t1000 bytes\t667 bytes\t333 bytes\t33%\n"
                   "/site/\xff/e\tmpty.htm\t0 bytes\t0 bytes\t0 bytes\t0%\n"
                   "Total\t1000 bytes\t667 bytes\t333 bytes\t33%\n"},
        FormatCase{"LogOfNothing", TReportFormat::Log, {}, ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(ReportFormat, Names) {
    TReportFormat format = TReportFormat::Log;
    EXPECT_TRUE(ParseReportFormat("json", format));
    EXPECT_EQ(format, TReportFormat::Json);
    // Names are matched case-sensitively.
    EXPECT_FALSE(ParseReportFormat("JSON", format));
    EXPECT_FALSE(ParseReportFormat("xml", format));
}

struct EscapeCase {
    std::string Text;
    std::string Escaped;
};
class PercentEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

// Bytes 0x20 to 0x7E stay as they are, except '%', which becomes %25. Every other byte becomes %
// and two upper-case hex digits. Because of this, a literal "%FF" (escaped as "%25FF") never reads
// like an escaped 0xFF byte.
TEST_P(PercentEscapeTest, KeepsPrintableAsciiAndEscapesTheRest) {
    EXPECT_EQ(PercentEscaped(GetParam().Text), GetParam().Escaped);
}

INSTANTIATE_TEST_SUITE_P(Table, PercentEscapeTest,
                         ::testing::Values(EscapeCase{"", ""}, EscapeCase{"/a b/~!\"#$&'()*+,;=?@[]{}|", "/a b/~!\"#$&'()*+,;=?@[]{}|"},
                                           EscapeCase{"100%", "100%25"}, EscapeCase{"%FF", "%25FF"},
                                           EscapeCase{std::string("\0\x01\x1f\x7f", 4), "%00%01%1F%7F"},
                                           EscapeCase{"\xc3\xa9\xff\x80", "%C3%A9%FF%80"},
                                           EscapeCase{"a\r\nb\t", "a%0D%0Ab%09"}));

// Each run leaves on every entry it finished the detail it told of it, and
// the report carries that detail and where the compressed text went.
class ReportOfARun : public BatchTest {
protected:
    // Collects Detail in list order, for comparison with Callbacks.Details, which must then hold
    // one detail per entry in the same order.
    std::vector<std::string> EntryDetails() const {
        std::vector<std::string> details;
        for (const TFileEntry& entry : List.EntryList) details.push_back(entry.Detail);
        return details;
    }
};

TEST_F(ReportOfARun, EntriesKeepWhatEachRunSaidOfThem) {
    // The string Write returns is the path that appears in the report's path column.
    const std::string kept = Write("site/a.html", "<p>  a  </p>");
    const std::string blocked = Write("site/b.html", "<p>  b  </p>");
    // An existing file where b's backup would go blocks that backup. The size check below shows
    // that AddDir lists only the two pages.
    Write("site/backup/b.html", "not b's backup");
    List.AddDir(Dir / "site");
    ASSERT_EQ(List.EntryList.size(), 2u);

    CompressFiles(List);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Finished", "Unable to Backup"}));
    EXPECT_EQ(EntryDetails(), Callbacks.Details);
    EXPECT_EQ(List.EntryList[0].Detail, "");
    EXPECT_NE(List.EntryList[1].Detail, "");
    const std::string report = ReportText(List.EntryList, TReportFormat::Csv);
    // 12 is the byte length of "<p>  a  </p>".
    EXPECT_NE(report.find("\n" + kept + ",Finished,12,"), std::string::npos) << report;
    EXPECT_NE(report.find("," + kept + ",,,,verified\n"), std::string::npos) << report;
    // The blocked entry keeps its size, saves nothing and has no output, and its detail follows it
    // in the row.
    EXPECT_NE(report.find("\n" + blocked + ",Unable to Backup,12,12,0,0.0,," + List.EntryList[1].Detail), std::string::npos)
        << report;

    // b's stray backup was never recorded as b's: its restore fails and says why.
    Callbacks.Details.clear();
    RestoreFiles(List, -1);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Restored", "Restore Failed"}));
    EXPECT_EQ(EntryDetails(), Callbacks.Details);
    EXPECT_NE(List.EntryList[1].Detail, "");

    // A run that ends well clears what the last one said.
    std::filesystem::remove(Dir / "site/backup/b.html");
    Callbacks.Details.clear();
    CompressFiles(List);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Finished", "Finished"}));
    EXPECT_EQ(EntryDetails(), (std::vector<std::string>{"", ""}));
}

}  // namespace
}  // namespace trimora::test
