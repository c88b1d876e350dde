/*
 * Tests that AnalyzeScopes renames bindings in place. Each row is parsed as a script or a module,
 * analysed with the row's options and printed with PrintJs, and the printed text must match
 * exactly. The rows fix which bindings get short names: locals, module top-level names that are
 * not exported, and imports. They also fix which bindings keep their names: script globals, names
 * a direct eval or a with body can see, sloppy block functions, arguments and exported names. Two
 * further tests check the ShortName sequence, and check that thousands of bindings survive a print
 * and reparse as distinct names.
 */
#include "js_scope.h"

#include <gtest/gtest.h>

#include <string>

#include "js_parser.h"
#include "js_printer.h"

namespace trimora::js {
namespace {

// Module chooses module parsing for the source. KeepParameterNames is passed straight into the
// analysis options. Both default to false.
struct RenameCase {
    std::string Name;
    std::string Source;
    std::string Printed;
    bool Module = false;
    bool KeepParameterNames = false;
};

class RenameTable : public testing::TestWithParam<RenameCase> {};

TEST_P(RenameTable, RenamesOnlyWhatNoOneElseCanSee) {
    const RenameCase& row = GetParam();
    Ast ast;
    // The AST must parse before analysis. A failed parse would make the printed comparison
    // meaningless.
    ASSERT_TRUE(ParseJs(row.Source, row.Module, ast).Ok);
    const ScopeResult result = AnalyzeScopes(ast, {.KeepParameterNames = row.KeepParameterNames});
    ASSERT_TRUE(result.Ok) << result.Error;
    // Printing after AnalyzeScopes shows the names it wrote into the AST, so the expected text
    // holds the chosen short names.
    EXPECT_EQ(PrintJs(ast), row.Printed);
}

// In "MostUsedTakesTheShortestName", yy is read most often, so it gets "a", x gets "b" and zz gets
// "c". In "GlobalReadInsideIsNeverShadowed", the free read of a makes the parameters skip "a" and
// take "b" and "c". In "DirectEvalKeepsItsScopeAndOuterOnes", f and g keep their names, but the
// sibling function expression is still renamed.
INSTANTIATE_TEST_SUITE_P(
    Renaming, RenameTable,
    testing::Values(
        RenameCase{"MostUsedTakesTheShortestName", "function f(x, yy) { var zz = yy + yy; return x + zz; }",
                   "function f(b,a){var c=a+a;return b+c}"},
        RenameCase{"ScriptGlobalsKept", "var top = 1; let other = 2; function named(p) { return p + top + undeclared; }",
                   "var top=1;let other=2;function named(a){return a+top+undeclared}"},
        RenameCase{"NestedScopesReuseNamesWithoutCapturing",
                   "function f(outer) { return function (inner) { return outer + inner; }; }",
                   "function f(a){return function(b){return a+b}}"},
        RenameCase{"GlobalReadInsideIsNeverShadowed", "function f(x) { return function (y) { return a + x + y; }; }",
                   "function f(b){return function(c){return a+b+c}}"},
        RenameCase{"SiblingScopesShareNames", "function f(one) { return one; } function g(two) { return two; }",
                   "function f(a){return a}function g(a){return a}"},
        RenameCase{"DirectEvalKeepsItsScopeAndOuterOnes",
                   "function f(keep) { var also; function g(inner) { eval('x'); } return function (free) { return free; }; }",
                   "function f(keep){var also;function g(inner){eval(\"x\")}return function(a){return a}}"},
        RenameCase{"IndirectEvalRenames", "function f(p) { (0, eval)('x'); return p; }",
                   "function f(a){(0,eval)(\"x\");return a}"},
        RenameCase{"NamesReadInsideWithKept", "function f(seen, unseen) { with (o) { seen; } return unseen; }",
                   "function f(seen,a){with(o){seen}return a}"},
        RenameCase{"ParameterNamesKeptWhenAsked", "function f($scope, $http) { var local = $scope; return local; }",
                   "function f($scope,$http){var a=$scope;return a}", false, true},
        RenameCase{"ModuleTopLevelRenamedExportsKept",
                   "const internal = 1; export const shown = internal; let other = 2; export { other as alias };",
                   "const a=1;export const shown=a;let b=2;export{b as alias}", true},
        RenameCase{"ExportListKeepsTheExportedName", "let longName = 1; function helper() {} export { longName, helper as h };",
                   "let a=1;function b(){}export{a as longName,b as h}", true},
        RenameCase{"ImportsRenamed", "import { longName } from 'm'; import def from 'n'; longName(def);",
                   "import{longName as a}from\"m\";import b from\"n\";a(b)", true},
        RenameCase{"ShorthandPropertiesKeepTheirKeys", "function f(value) { var { key } = value; return { key, value }; }",
                   "function f(a){var{key:b}=a;return{key:b,value:a}}"},
        RenameCase{"VarInBlockAvoidsBlockNames", "function f() { if (b) { let c; let d; var e; var g; } }",
                   "function f(){if(b){let b,d;var a,c}}"},
        RenameCase{"CatchParameterAssignedByVarKeptWithIt", "function f() { try {} catch (a) { var a = 1; } return a; }",
                   "function f(){try{}catch(a){var a=1}return a}"},
        RenameCase{"SloppyBlockFunctionKept", "function f() { { function hoisted() {} } return hoisted; }",
                   "function f(){{function hoisted(){}}return hoisted}"},
        RenameCase{"StrictBlockFunctionRenamed", "'use strict'; function f() { { function scoped() {} scoped(); } }",
                   "'use strict';function f(){{function a(){}a()}}"},
        RenameCase{"ArgumentsNeverRenamed", "function f(a) { var arguments_ = arguments; return arguments_; }",
                   "function f(b){var a=arguments;return a}"},
        RenameCase{"ClassAndFunctionExpressionNames", "x = function named() { return named; }; y = class Named { m() { return Named; } }",
                   "x=function a(){return a};y=class a{m(){return a}}"},
        RenameCase{"DefaultParameterReadsTheOuterName", "function f(p = x) { var x = 1; return p + x; }",
                   "function f(a=x){var b=1;return a+b}"},
        RenameCase{"BodyVarSharesTheParameter", "function f(p, [q]) { var p; return p + q; }",
                   "function f(a,[b]){var a;return a+b}"},
        RenameCase{"ArrowsReadTheOuterArguments", "function f(p) { return () => arguments[0] + p; }",
                   "function f(a){return()=>arguments[0]+a}"},
        RenameCase{"ParameterShadowsFunctionName", "x = function named(named) { return named; }",
                   "x=function a(a){return a}"},
        RenameCase{"LoopBindingsPerIteration", "function f() { for (let index = 0; index < 3; index++) g(() => index); }",
                   "function f(){for(let a=0;a<3;a++)g(()=>a)}"},
        RenameCase{"CatchPatternRenamed", "function f() { try {} catch ({ message, code: c }) { return message + c; } }",
                   "function f(){try{}catch({message:a,code:b}){return a+b}}"},
        RenameCase{"SwitchScope", "function f(v) { switch (v) { case 1: let inner = v; return inner; } }",
                   "function f(a){switch(a){case 1:let b=a;return b}}"},
        RenameCase{"EvalInNestedArrowPinsTheChain", "function f(outer) { return () => eval('outer'); }",
                   "function f(outer){return()=>eval(\"outer\")}"},
        RenameCase{"AccessorParameters", "o = { set value(newValue) { this.v = newValue; } }", "o={set value(a){this.v=a}}"},
        RenameCase{"PatternDefaultsRenamed", "function f(o) { var { a = 1, b: { c } } = o; return a + c; }",
                   "function f(a){var{a:b=1,b:{c}}=a;return b+c}"},
        RenameCase{"ClassInBlock", "function f() { { class Local { m() { return Local; } } return new Local; } }",
                   "function f(){{class a{m(){return a}}return new a}}"},
        RenameCase{"NamespaceImport", "import * as everything from 'm'; everything.x();", "import*as a from\"m\";a.x()", true},
        RenameCase{"DefaultExportedFunctionRenamed", "export default function named() { return named; }",
                   "export default function a(){return a}", true},
        RenameCase{"WithReachesIntoNestedFunctions",
                   "function f(inner, outer) { with (o) { (function () { return inner; })(); } return outer; }",
                   "function f(inner,a){with(o){(function(){return inner}())}return a}"},
        RenameCase{"EvalInCatchKeepsTheChain", "function f(p) { try {} catch (e) { eval(''); } }",
                   "function f(p){try{}catch(e){eval(\"\")}}"},
        RenameCase{"PrivateNamesUntouched", "function f(value) { return class { #x = value; m() { return this.#x; } }; }",
                   "function f(a){return class{#x=a;m(){return this.#x}}}"},
        RenameCase{"EscapedNameIsTheSameBinding", "function f() { var \\u0061bc = 1; return abc; }",
                   "function f(){var a=1;return a}"},
        RenameCase{"ParameterNamedArguments", "function f(arguments) { return arguments; }", "function f(a){return a}"},
        RenameCase{"WithPinsWhatItReadsNotWhatItDeclares",
                   "function f(o, p) { with (o) { (function () { var inner = p; return inner; })(); } }",
                   "function f(a,p){with(a){(function(){var a=p;return a}())}}"},
        RenameCase{"ReadsAfterANestedScopeCloses", "function f(p) { { let q = p; g(q); } h(function () { return p; }); return p; }",
                   "function f(a){{let b=a;g(b)}h(function(){return a});return a}"},
        RenameCase{"BodyLexicalAvoidsAnUnreadParameter", "function f(p, { k: unused }) { let local = p; return local; }",
                   "function f(a,{k:b}){let c=a;return c}"},
        RenameCase{"LabelsAndPropertiesUntouched", "function f(p) { label: for (;;) { p.label = p; break label; } }",
                   "function f(a){label:for(;;){a.label=a;break label}}"}),
    [](const testing::TestParamInfo<RenameCase>& param) { return param.param.Name; });

TEST(JsScope, ShortNamesSkipReservedWords) {
    // "do", "if" and "in" would come in their turn among the two-letter names
    for (std::uint32_t i = 0; i < 4000; ++i) {
        // Checks the first 4000 names. None may be one of the listed reserved words, be empty or
        // begin with a digit, since a name starting with a digit would not parse as an identifier.
        const std::string name = ShortName(i);
        EXPECT_NE(name, "do");
        EXPECT_NE(name, "if");
        EXPECT_NE(name, "in");
        ASSERT_FALSE(name.empty());
        EXPECT_FALSE(name[0] >= '0' && name[0] <= '9') << name;
    }
    // The sequence starts at "a", which matches the first name given in the renaming table.
    EXPECT_EQ(ShortName(0), "a");
    // Checks the step from index 53 to index 54 on its own, requiring the two names there to
    // differ.
    EXPECT_NE(ShortName(54), ShortName(53));
}

TEST(JsScope, ManyBindingsGetDistinctNames) {
    // Builds one function holding 3000 var declarations, v0 through v2999, so renaming has to go
    // deep into the name sequence.
    std::string source = "function f(){";
    for (int i = 0; i < 3000; ++i) source += "var v" + std::to_string(i) + "=" + std::to_string(i) + ";";
    source += "}";
    Ast ast;
    ASSERT_TRUE(ParseJs(source, false, ast).Ok);
    // Runs with the default options, which rename the bindings.
    ASSERT_TRUE(AnalyzeScopes(ast, {}).Ok);
    const std::string printed = PrintJs(ast);
    Ast reread;
    // Only the first 200 characters of the printed text go into a failure message, which keeps it
    // readable.
    ASSERT_TRUE(ParseJs(printed, false, reread).Ok) << printed.substr(0, 200);
    // f and its 3000 vars: two vars given one name would read as one
    EXPECT_EQ(AnalyzeScopes(reread, {.Rename = false}).Bindings, 3001u);
}

}  // namespace
}  // namespace trimora::js
