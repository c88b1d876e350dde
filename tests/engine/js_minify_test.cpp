/*
 * Checks MinifyJavaScript end to end: each table row reads a source as script, module or either
 * and expects the exact minified text or the exact refusal reason, and separate tests cover
 * body-scope renaming and the KeepParameterNames and KeepLicences options.
 */
#include "js_minify.h"
#include "js_verify.h"

#include <gtest/gtest.h>

#include <string>

namespace trimora {
namespace {

struct MinifyCase {
    std::string Name;
    ScriptKind Kind;
    std::string Source;
    std::string Output;      // empty: not parsed
    bool Module = false;
    std::string Reason = {};
};

class ScriptMinifyTable : public testing::TestWithParam<MinifyCase> {};

TEST_P(ScriptMinifyTable, MinifiesOrSaysWhyNot) {
    const MinifyCase& row = GetParam();
    const JsMinifyResult result = MinifyJavaScript(row.Source, {.Kind = row.Kind});
    // Success is expected exactly when the row gives an output, so an empty Output means a
    // refusal; the reason is streamed so an unexpected failure shows its cause.
    EXPECT_EQ(result.Ok(), !row.Output.empty()) << result.Reason;
    EXPECT_EQ(result.Output, row.Output);
    if (result.Ok()) {
        EXPECT_EQ(result.Module, row.Module);
    }
    EXPECT_EQ(result.Reason, row.Reason);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ScriptMinifyTable,
    testing::Values(
        MinifyCase{"ClassicScript", ScriptKind::Script, "var a = 1;\nwith (o) a;", "var a=1;with(o)a"},
        MinifyCase{"ModuleRefusesWith", ScriptKind::Module, "with (o) a;", "", false, "'with' in strict code at line 1, column 1"},
        MinifyCase{"EitherPrefersScript", ScriptKind::Either, "var await = 1;", "var await=1"},
        MinifyCase{"EitherFallsBackToModule", ScriptKind::Either, "import x from 'y';\nexport default x;",
                   "import a from\"y\";export default a", true},
        MinifyCase{"TopLevelAwaitMakesAModule", ScriptKind::Either, "await f();", "await f()", true},
        MinifyCase{"ScriptReasonGivesLineAndColumn", ScriptKind::Script, "a();\r\nb(;\n", "", false,
                   "unexpected token at line 2, column 3"},
        MinifyCase{"EitherReportsTheScriptError", ScriptKind::Either, "let a;\nlet a;", "", false,
                   "duplicate declaration of 'a' at line 2, column 5"}),
    [](const testing::TestParamInfo<MinifyCase>& param) { return param.param.Name; });

// With parameters that are not plain names the body is a scope of its own;
// its declarations never take the name of a parameter, even one never read.
TEST(JsMinify, BodyDeclarationsAvoidUnreadParameters) {
    // Each f has a default, destructured or rest parameter, so its parameters are not simple; the
    // minified output must show no difference from the source when compared as a script.
    for (const std::string source : {"function f(el, show, x = 1) { const height = el; return height; } f();",
                                     "function f(el, show, {d}) { let height = el; return height + d; } f();",
                                     "function f(el, show, ...rest) { var height; return height; } f();"}) {
        const JsMinifyResult result = MinifyJavaScript(source);
        ASSERT_TRUE(result.Ok()) << result.Reason;
        EXPECT_EQ(CompareMinifiedScripts(source, result.Output, ScriptKind::Script), std::nullopt) << result.Output;
    }
}

// The first call sets only KeepParameterNames, so licences are kept by default. The second sets
// only KeepLicences=false, so $scope and $http are renamed to a and b by default.
TEST(JsMinify, KeepsParameterNamesAndLicencesWhenAsked) {
    const std::string source = "/*! MIT */\nangular.module('m').controller('C', function ($scope, $http) { $scope.x = $http; });";
    EXPECT_EQ(MinifyJavaScript(source, {.KeepParameterNames = true}).Output,
              "/*! MIT */\nangular.module(\"m\").controller(\"C\",function($scope,$http){$scope.x=$http})");
    EXPECT_EQ(MinifyJavaScript(source, {.KeepLicences = false}).Output,
              "angular.module(\"m\").controller(\"C\",function(a,b){a.x=b})");
}

}  // namespace
}  // namespace trimora
