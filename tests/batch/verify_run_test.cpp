/*
 * Runs CompressFiles on one page and one style sheet, then compares the whole file tree, the
 * statuses and each entry's Verification with a table row. The rows cover compressing in place,
 * into a mirror folder and as a dry run, with page verification on or off. With verification on,
 * the page ends "Verify Failed" while the sheet finishes. The rows then show that in place the
 * page is neither rewritten nor backed up, and that a mirror receives its original text.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "batch_fixture.h"
#include "compress_run.h"
#include "report_formats.h"

namespace trimora::test {
namespace {

// The classic rules remove a page's doctype, which takes it into quirks
// mode: its compressed text fails the check. A style sheet beside it passes.
const std::string Page = "<!DOCTYPE html>\n<p>Hello   <em>world</em></p>\n";
const std::string Style = "a  {  color : red  }\n";

struct VerifyCase {
    std::string Name;
    // A mask of co flags: coMove works in place, while coOtherFolder with coPreserveDirs writes
    // below OtherFolder.
    std::uint32_t Options;  // CompressOptions
    std::string OtherFolder;
    bool DryRun = false;
    bool Verify = true;
    std::string PageStatus;
    // Every file below the temporary folder afterwards; "PAGE", "STYLE" for
    // the originals, "page", "style" for their compressed texts.
    std::map<std::string, std::string> Tree;
};
class VerifyRunTest : public BatchTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyRunTest, APageThatDiffersIsNotWritten) {
    const VerifyCase& c = GetParam();
    Write("site/index.html", Page);
    Write("site/site.css", Style);
    Options.CompressOptions = c.Options;
    Options.OtherFolder = c.OtherFolder;
    Options.VerifyPages = c.Verify;
    List.AddDir(Dir / "site");
    ASSERT_EQ(List.EntryList.size(), 2u);
    TRunSettings settings;
    settings.DryRun = c.DryRun;
    CompressFiles(List, settings);

    // The compressed texts come from the same engine, so each row can name files by text key
    // instead of spelling out the compressed bytes.
    const std::map<std::string, std::string> texts = {{"PAGE", Page},
                                                      {"STYLE", Style},
                                                      {"page", CompressedText(*Engine, "index.html", Page)},
                                                      {"style", CompressedText(*Engine, "site.css", Style)}};
    std::map<std::string, std::string> expected;
    for (const auto& [path, text] : c.Tree) expected[path] = texts.at(text);
    std::map<std::string, std::string> tree = Tree();
    // Files under ".trimora" are left out, so the rows list only the pages, sheets, backups and
    // mirror copies.
    std::erase_if(tree, [](const auto& file) { return file.first.find("/.trimora") != std::string::npos; });
    EXPECT_EQ(tree, expected);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{c.PageStatus, "Finished"}));
    const TFileEntry& page = List.EntryList[0];
    EXPECT_EQ(page.Verification, c.Verify ? TVerification::Failed : TVerification::NotChecked);
    EXPECT_EQ(List.EntryList[1].Verification, c.Verify ? TVerification::Verified : TVerification::NotChecked);
    if (c.Verify) {
        // The first difference, where it is and both values.
        EXPECT_NE(page.Detail.find("document mode differs"), std::string::npos) << page.Detail;
        // A failed page keeps its own size and an OriginalSize of -1, so the reports count no
        // saving for it.
        EXPECT_EQ(page.Size, static_cast<std::int64_t>(Page.size()));
        EXPECT_EQ(page.OriginalSize, -1);
        EXPECT_NE(ReportText(List.EntryList, TReportFormat::Csv).find(",Verify Failed,"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, VerifyRunTest,
    ::testing::Values(
        // In place: the page stays as it was and gets no backup.
        VerifyCase{"InPlace", coMove, "", false, true, "Verify Failed",
                   {{"site/index.html", "PAGE"}, {"site/site.css", "style"}, {"site/backup/site.css", "STYLE"}}},
        VerifyCase{"InPlaceWithoutVerifying", coMove, "", false, false, "Finished",
                   {{"site/index.html", "page"},
                    {"site/site.css", "style"},
                    {"site/backup/site.css", "STYLE"},
                    {"site/backup/index.html", "PAGE"}}},
        // A mirror gets the original.
        VerifyCase{"Mirror", coOtherFolder | coPreserveDirs, "out/", false, true, "Verify Failed",
                   {{"site/index.html", "PAGE"},
                    {"site/site.css", "STYLE"},
                    {"site/out/index.html", "PAGE"},
                    {"site/out/site.css", "style"}}},
        VerifyCase{"DryRun", coMove, "", true, true, "Verify Failed",
                   {{"site/index.html", "PAGE"}, {"site/site.css", "STYLE"}}},
        VerifyCase{"DryRunMirror", coOtherFolder | coPreserveDirs, "out/", true, true, "Verify Failed",
                   {{"site/index.html", "PAGE"}, {"site/site.css", "STYLE"}}}),
    CaseName());

}  // namespace
}  // namespace trimora::test
