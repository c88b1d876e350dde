/*
 * Tests CompareMinifiedScripts, which takes an input, a minified output and a ScriptKind. It
 * returns no value when it accepts the output as equivalent, and otherwise returns a message
 * naming the difference. The Accepted rows cover rewrites a minifier makes: renamed locals, new
 * literal spellings, dropped parentheses, semicolons added in place of line breaks, joined
 * declarations, written-out shorthand and export lists. The Refused rows each change the meaning
 * once and expect a phrase of the message. The last two tests run the minifier's own output
 * through the check, and run CompareJavaScripts on finished outputs.
 */
#include "js_verify.h"

#include <gtest/gtest.h>

#include <string>

#include "js_minify.h"

namespace trimora {
namespace {

struct PairCase {
    std::string Name;
    ScriptKind Kind;
    std::string Input;
    std::string Output;
    // Only a substring of the message is expected, so a row stays valid if the wording around it
    // changes.
    std::string Difference = {};  // empty: accepted; else a part of the difference named
};

class MinifiedScriptCheck : public testing::TestWithParam<PairCase> {};

TEST_P(MinifiedScriptCheck, AcceptsRewritesAndRefusesChanges) {
    const PairCase& row = GetParam();
    const std::optional<std::string> difference = CompareMinifiedScripts(row.Input, row.Output, row.Kind);
    if (row.Difference.empty()) {
        // gtest builds the streamed message only when the expectation fails, so *difference is
        // read only when a difference exists.
        EXPECT_FALSE(difference) << *difference;
    } else {
        // ASSERT stops the row, so find is never called on an empty optional.
        ASSERT_TRUE(difference);
        EXPECT_NE(difference->find(row.Difference), std::string::npos) << *difference;
    }
}

// This instantiation gives no name generator, so gtest names these cases by index and their Name
// fields go unused. The Refused instantiation names its cases by Name.
INSTANTIATE_TEST_SUITE_P(
    Accepted, MinifiedScriptCheck,
    testing::Values(
        PairCase{"LocalsRenamed", ScriptKind::Script, "function f(first, second) { var sum = first + second; return sum; }",
                 "function f(a,b){var c=a+b;return c}"},
        PairCase{"LiteralForms", ScriptKind::Script, "x = [0.50, 1000, 0x10, 'it\\'s', \"a\\x41\"];",
                 "x=[.5,1e3,16,\"it's\",\"aA\"]"},
        PairCase{"ParenthesesAndAsi", ScriptKind::Script, "x = ((a + b)) * (c);\ny()\nz()", "x=(a+b)*c;y();z()"},
        PairCase{"DeclarationsJoined", ScriptKind::Script, "function f() { var a = 1; ; var b = 2; let c; let d; }",
                 "function f(){var a=1,b=2;let c,d}"},
        PairCase{"ShorthandWrittenOut", ScriptKind::Script, "(function () { var long = 1; return { long }; })()",
                 "(function(){var a=1;return{long:a}})()"},
        PairCase{"ExportListRenamed", ScriptKind::Module, "const value = 1; export { value };",
                 "const a=1;export{a as value}"},
        PairCase{"ModuleTopLevelRenamed", ScriptKind::Module, "let count = 0; count++;", "let a=0;a++"},
        PairCase{"EitherReadsAModule", ScriptKind::Either, "import x from 'y'; x();", "import a from\"y\";a()"},
        // eval reads the names of the functions around it, not those beside it
        PairCase{"RenamedBesideAFunctionWithEval", ScriptKind::Script,
                 "function f(code) { eval(code); } function g(long) { return long; }",
                 "function f(code){eval(code)}function g(a){return a}"},
        PairCase{"ClosingTagInAString", ScriptKind::Script, "s = '</script>';", "s=\"<\\/script>\""}));

// In "NestedVarIsGlobal", a var inside a block at script top level is still a global, so renaming
// it is refused. In "ModuleOutputOfAScript", the kind is Script, so an import in the output cannot
// parse.
INSTANTIATE_TEST_SUITE_P(
    Refused, MinifiedScriptCheck,
    testing::Values(
        // a new name that a global read inside now resolves to
        PairCase{"Capture", ScriptKind::Script, "function f(x) { return x + y; }", "function f(y){return y+y}",
                 "reads a binding in the output"},
        PairCase{"SwappedNames", ScriptKind::Script, "function f(a, b) { return a - b; }", "function f(a,b){return b-a}",
                 "reads another declaration"},
        PairCase{"ChangedNumber", ScriptKind::Script, "x = 0.1;", "x=.2", "a number differs"},
        PairCase{"ChangedString", ScriptKind::Script, "x = 'a';", "x=\"b\"", "\"a\" became \"b\""},
        PairCase{"ChangedPrecedence", ScriptKind::Script, "x = (a + b) * c;", "x=a+b*c", "an operator or form differs"},
        PairCase{"DroppedStatement", ScriptKind::Script, "a(); b();", "a()", "missing from the output"},
        PairCase{"AddedStatement", ScriptKind::Script, "a();", "a();b()", "the output has more"},
        PairCase{"ChangedOperator", ScriptKind::Script, "x = a < b;", "x=a<=b", "an operator or form differs"},
        PairCase{"GlobalRenamed", ScriptKind::Script, "var total = 1; function show() {}", "var a=1;function b(){}",
                 "the global \"total\" became \"a\""},
        PairCase{"NestedVarIsGlobal", ScriptKind::Script, "if (x) { var total = 1; }", "if(x){var a=1}",
                 "the global \"total\""},
        PairCase{"ExportedDeclarationRenamed", ScriptKind::Module, "export const value = 1;", "export const a=1",
                 "an exported declaration is renamed"},
        PairCase{"ExportedNameChanged", ScriptKind::Module, "const v = 1; export { v as value };",
                 "const a=1;export{a as other}", "an exported name differs"},
        PairCase{"RenamedBesideEval", ScriptKind::Script, "function f(code) { var local = 1; eval(code); }",
                 "function f(a){var b=1;eval(a)}", "eval or with"},
        PairCase{"RenamedInTheFunctionAroundEval", ScriptKind::Script,
                 "function f(code) { var local = 1; return function () { eval(code); }; }",
                 "function f(code){var a=1;return function(){eval(code)}}", "eval or with"},
        PairCase{"RenamedInsideWith", ScriptKind::Script, "function f(o) { with (o) { g(o); } }",
                 "function f(a){with(a){g(a)}}", "eval or with"},
        PairCase{"PropertyRenamed", ScriptKind::Script, "x.length;", "x.a", "\"length\" became \"a\""},
        PairCase{"TaggedTemplateRawChanged", ScriptKind::Script, "String.raw`a\\u0041`;", "String.raw`aA`",
                 "template's text differs"},
        // a body var named like a parameter is that parameter
        PairCase{"BodyVarTakesAParameterName", ScriptKind::Script, "function f(a, b = 1) { var c; return c; }",
                 "function f(a,b=1){var a;return a}", "reads another declaration"},
        PairCase{"OutputDoesNotParse", ScriptKind::Script, "a(b);", "a(b", "the output does not parse"},
        PairCase{"ModuleOutputOfAScript", ScriptKind::Script, "a();", "import b from\"c\";a()", "does not parse"}),
    [](const testing::TestParamInfo<PairCase>& param) { return param.param.Name; });

// What the minifier writes passes its own check, scripts and modules alike.
TEST(MinifiedScriptCheck, AcceptsTheMinifiersOwnOutput) {
    // A script in a wrapper-function style and a module, together covering private fields,
    // accessors, destructuring with rest, labels, a tagged template, a regex containing
    // "</script>", renamed imports, a default export and an export list.
    const std::string sources[] = {
        "(function (root, factory) { root.lib = factory(); })(this, function () {\n"
        "  'use strict';\n  var cache = {}, count = 0;\n"
        "  function get(key, fallback) { if (key in cache) return cache[key]; count++; return fallback; }\n"
        "  class Box { #inner = 1; static of(v) { return new Box(v); } get value() { return this.#inner; } }\n"
        "  const { a, b: [c, ...rest] = [] } = {}; label: for (const k of rest) { if (k) break label; }\n"
        "  return { get, Box, a, c, tag: String.raw`x${count}y`, re: /<\\/script>/g };\n});\n",
        "import { one as uno, two } from './m.js';\nexport let three = uno + two;\n"
        "export default function (x = 1) { return x ** 2; }\nexport { uno as first };\n",
    };
    for (const std::string& source : sources) {
        // The result records whether the source was read as a module, and that chooses the kind
        // the output is checked against.
        const JsMinifyResult result = MinifyJavaScript(source);
        ASSERT_TRUE(result.Ok()) << result.Reason;
        const std::optional<std::string> difference =
            CompareMinifiedScripts(source, result.Output, result.Module ? ScriptKind::Module : ScriptKind::Script);
        // On failure the minified output is printed as well, to show what the check refused.
        EXPECT_FALSE(difference) << *difference << "\n" << result.Output;
    }
}

// The check of finished outputs takes the token compressor's texts as they
// are and the minifier's through the trees.
TEST(MinifiedScriptCheck, FinishedOutputsOfEitherCompressor) {
    // Dropping a comment and whitespace leaves no difference. Renaming long to a is accepted
    // because long is a parameter.
    EXPECT_FALSE(CompareJavaScripts("a = 1 ;\n// c\nb()", "a = 1;\nb()", ScriptKind::Either));
    EXPECT_FALSE(CompareJavaScripts("function f(long) { return long; }", "function f(a){return a}", ScriptKind::Either));
    // The output reads b where the input reads the parameter, so a difference is reported.
    EXPECT_TRUE(CompareJavaScripts("function f(long) { return long; }", "function f(a){return b}", ScriptKind::Either));
    // an input that does not parse is judged on tokens only
    EXPECT_TRUE(CompareJavaScripts("a(;", "b(;", ScriptKind::Either));
}

}  // namespace
}  // namespace trimora
