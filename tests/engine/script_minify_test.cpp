// Script files and blocks through the compressor under tfScriptMinify: what
// is minified, what goes through the token compressor as without the flag,
// and the note that says so.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compressor.h"
#include "engine_test_support.h"

namespace trimora {
namespace {

// Rows compare this against tfKeepLicense alone, so the two runs differ only in tfScriptMinify.
constexpr std::uint32_t ScriptFlags = tfKeepLicense | tfScriptMinify;

// The compressed bytes as text, with the note the compressor left about the script.
struct Compressed {
    std::string Output;
    std::string Note;
};

// Builds a rule tree whose only tag rule is SCRIPT, flagged tfJavaScript plus scriptFlags, and
// compresses text under the file name given. The name decides whether it is read as a script file
// or a page. A failed result is reported but still returned.
Compressed Compress(std::uint32_t scriptFlags, std::string_view name, std::string_view text) {
    TCompressor compressor(std::make_shared<const TRuleTree>(
        test::MakeTree(0, 0, {{"SCRIPT", tfJavaScript | scriptFlags}}, scriptFlags)));
    std::vector<std::uint8_t> output;
    const CompressResult result =
        compressor.CompressBytes(name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, output);
    EXPECT_TRUE(result.Ok());
    return {std::string(output.begin(), output.end()), result.Note};
}

// One script case. Note defaults to empty, so a row that lists no note also checks that none was
// left.
struct WireCase {
    std::string Name;
    std::string File;
    std::string Input;
    std::string Output;  // empty: as the token compressor writes it without the flag
    std::string Note = {};
};

class ScriptMinifyWiring : public testing::TestWithParam<WireCase> {};

// A row with no output compares byte for byte against the same input compressed without
// tfScriptMinify, so a fallback must match the old path exactly.
TEST_P(ScriptMinifyWiring, MinifiesOrFallsBackAsBefore) {
    const WireCase& row = GetParam();
    const Compressed run = Compress(ScriptFlags, row.File, row.Input);
    const std::string expected = row.Output.empty() ? Compress(tfKeepLicense, row.File, row.Input).Output : row.Output;
    EXPECT_EQ(run.Output, expected);
    EXPECT_EQ(run.Note, row.Note);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScriptMinifyWiring,
    testing::Values(
        WireCase{"ScriptKeepsItsGlobals", "a.js", "function show(text) { var shown = text; return shown; }\n",
                 "function show(a){var b=a;return b}"},
        WireCase{"JsFileIsAScriptWhenItParsesAsOne", "a.js", "let count = 1;\ncount++;\n", "let count=1;count++"},
        WireCase{"JsFileThatParsesOnlyAsAModule", "a.js", "import x from 'y';\nx();\n", "import a from\"y\";a()"},
        WireCase{"LicenceKept", "a.js", "/*! MIT */\nvar a = 1;", "/*! MIT */\nvar a=1"},
        WireCase{"CrLf", "a.js", "function f(long)\r\n{\r\n  return long\r\n}\r\nf(1)\r\n", "function f(a){return a}f(1)"},
        WireCase{"SyntaxErrorFallsBack", "a.js", "a = (;\n  b = 1;\n", "",
                 "script compressed without minifying: unexpected token at line 1, column 6"},
        WireCase{"EarlyErrorFallsBack", "a.js", "let a;\nlet a;\n", "",
                 "script compressed without minifying: duplicate declaration of 'a' at line 2, column 5"}),
    [](const testing::TestParamInfo<WireCase>& param) { return param.param.Name; });

INSTANTIATE_TEST_SUITE_P(
    Blocks, ScriptMinifyWiring,
    testing::Values(
        WireCase{"ClassicBlock", "a.htm", "<p>x</p><script>\n  var total = 1;\n  (function () { var inner = total; })();\n</script>",
                 "<p>x</p><script>var total=1;(function(){var a=total}())</script>"},
        WireCase{"JavaScriptType", "a.htm", "<script type=\"text/javascript\">var a = 1 ;</script>",
                 "<script type=\"text/javascript\">var a=1</script>"},
        WireCase{"ModuleBlock", "a.htm", "<script type=module>let count = 1; count++;</script>",
                 "<script type=module>let a=1;a++</script>"},
        WireCase{"JsonLdLeftAlone", "a.htm", "<script type=\"application/ld+json\">{ \"a\" : 1 }</script>", ""},
        WireCase{"TemplateLeftAlone", "a.htm", "<script type='text/template'><b>{{ x }}</b></script>", ""},
        WireCase{"CommentWrapperDropped", "a.htm", "<script><!--\nvar a = 1;\n//--></script>", "<script>var a=1</script>"},
        WireCase{"ClosingTagInAString", "a.htm", "<script>s = \"<\\/script>\" ;</script>", "<script>s=\"<\\/script>\"</script>"},
        WireCase{"OpenerInAStringEscaped", "a.htm", "<script>s = '<!--' ;</script>", "<script>s=\"\\x3C!--\"</script>"},
        WireCase{"OpenerAndScriptInAStringStayApart", "a.htm", "<script>s = \"\\x3C!--<script>\";</script>",
                 "<script>s=\"\\x3C!--<script>\"</script>"},
        WireCase{"CloserBetweenTokensSpaced", "a.htm", "<script>if (a-- > b) c();</script>", "<script>if(a-- >b)c()</script>"},
        WireCase{"OpenerBetweenTokensSpaced", "a.htm", "<script>x = a < !--b;</script>", "<script>x=a< !--b</script>"},
        WireCase{"ClosingTagInARegExp", "a.htm", "<script>r = /<\\/script>/i;</script>", "<script>r=/<\\/script>/i</script>"},
        // a browser reads past the first "</script>" here: left to the token compressor, unnoted
        WireCase{"DoubleEscapedBlock", "a.htm", "<script><!-- <script> </script> x() --></script><p>", ""},
        WireCase{"BlockSyntaxError", "a.htm", "<p>\n<script>\nvar = 1;\n</script>", "",
                 "script at line 2 compressed without minifying: expected a name at line 2, column 5"},
        WireCase{"ClassicBlockRefusesImport", "a.htm", "<script>import x from 'y';</script>", "",
                 "script at line 1 compressed without minifying: import and export only at the top of a module at line 1, column 1"},
        WireCase{"UnclosedBlock", "a.htm", "<script>var a = 1 ;", "<script>var a=1"}),
    [](const testing::TestParamInfo<WireCase>& param) { return param.param.Name; });

// With tfKeepParameterNames, the parameter keeps its name "long", and the local takes "a" instead
// of "b".
TEST(ScriptMinifyWiring, KeepParameterNamesFlag) {
    const std::string source = "(function (long) { var other = long; return other; })();";
    EXPECT_EQ(Compress(ScriptFlags, "a.js", source).Output, "(function(a){var b=a;return b}())");
    EXPECT_EQ(Compress(ScriptFlags | tfKeepParameterNames, "a.js", source).Output,
              "(function(long){var a=long;return a}())");
}

// The modern set reads *.mjs files as modules, whose top level is theirs alone.
TEST(ScriptMinifyWiring, ModuleFilesOfTheModernSet) {
    // The results of these runs are not checked; only their output is compared.
    TCompressor compressor(BuiltInRules(BuiltInSet::Modern));
    const std::string_view text = "let count = 1;\ncount++;\n";
    const auto run = [&](std::string_view name) {
        std::vector<std::uint8_t> output;
        compressor.CompressBytes(name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, output);
        return std::string(output.begin(), output.end());
    };
    EXPECT_EQ(run("a.mjs"), "let a=1;a++");
    EXPECT_EQ(run("a.cjs"), "let count=1;count++");
    // Top-level let names in .cjs and .js files stay as written, while the module file renames
    // them.
    EXPECT_EQ(run("a.js"), "let count=1;count++");
}

TEST(ScriptMinifyWiring, WithoutTheFlagNothingChanges) {
    // The second input redeclares a let, which is refused when minifying. Without the flag, it
    // gives no note either.
    for (const std::string_view input : {"var  a = 1 ;\n", "let a;\nlet a;\n"}) {
        const Compressed run = Compress(tfKeepLicense, "a.js", input);
        EXPECT_EQ(run.Note, "");
        EXPECT_NE(run.Output.find(" "), std::string::npos);  // the token compressor keeps "var a"
    }
}

}  // namespace
}  // namespace trimora
