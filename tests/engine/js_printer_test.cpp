/*
 * Checks PrintJs output against exact expected text for sources that are parsed, scope-checked
 * without renaming, and printed. Minify chains the three stages and returns "refused: " plus the
 * error when a stage fails, so a refusal shows up as a text mismatch. Each table row is also
 * printed a second time from its own output, and must come back unchanged. This keeps every space,
 * parenthesis and semicolon the printer leaves in place one the grammar needs, and every one it
 * drops one the reader did not need. A last test does the same for import and export forms read as
 * a module.
 */
#include "js_printer.h"

#include <gtest/gtest.h>

#include <string>

#include "js_parser.h"
#include "js_scope.h"

namespace trimora::js {
namespace {

// Parses, resolves (names kept unless asked) and prints; a refusal reads "refused: …".
std::string Minify(const std::string& source, bool module = false, bool rename = false) {
    // A fresh tree per call; module selects how ParseJs reads the source.
    Ast ast;
    const ParseResult parsed = ParseJs(source, module, ast);
    if (!parsed.Ok) return "refused: " + parsed.Error;
    // Renaming is off by default, so expected outputs keep the source's names and only layout,
    // quoting and numbers change.
    const ScopeResult scoped = AnalyzeScopes(ast, {.Rename = rename});
    if (!scoped.Ok) return "refused: " + scoped.Error;
    // Only reached when both stages accept, so the printer is never handed a tree that was
    // refused.
    return PrintJs(ast);
}

struct PrintCase {
    std::string Name;
    std::string Source;
    // Exact expected output; it must also be its own output when minified again.
    std::string Printed;
};

class PrintTable : public testing::TestWithParam<PrintCase> {};

// Each output is also printed again: what the printer writes must read back
// as itself, or a reader would see something else than the printer meant.
TEST_P(PrintTable, WritesTheLeastTheGrammarNeeds) {
    const PrintCase& row = GetParam();
    // First pass: the source must print as exactly the expected text.
    EXPECT_EQ(Minify(row.Source), row.Printed);
    // Second pass: the printed text is read as a new source. If a removed space let two tokens
    // merge, such as '- -a' becoming a decrement, or a dropped semicolon let ASI join two
    // statements, the reread would differ.
    EXPECT_EQ(Minify(row.Printed), row.Printed) << "printed text does not read back as itself";
}

// Rows are grouped by hazard. Examples: 'a / /re/g' keeps a space because '//' would start a
// comment. '"</script>"' becomes '"<\/script>"' so a page's script block stays open.
// 123456789012345 prints as 0x7048860ddf79, 14 characters against 15. 1000 becomes 1e3. Strings
// choose the quote needing fewer escapes, and 'let = 1' gains parentheses so the statement cannot
// start with 'let' taken as a declaration.
INSTANTIATE_TEST_SUITE_P(
    HardCases, PrintTable,
    testing::Values(
        // automatic semicolon insertion
        PrintCase{"IncrementOnNextLine", "a\n++b", "a;++b"},
        PrintCase{"ReturnBeforeLineBreak", "function f(){return\nx}", "function f(){return;x}"},
        PrintCase{"CallAcrossLines", "a\n(b)\n[c]", "a(b)[c]"},
        PrintCase{"StatementsEndBeforeBrace", "function f() { a(); b(); }", "function f(){a();b()}"},
        PrintCase{"DoWhileThenStatement", "do x(); while (y) z()", "do x();while(y);z()"},
        PrintCase{"EmptyBodies", "for (;;) ; if (a) ; else ;", "for(;;);if(a);else;"},
        // regular expressions and division
        PrintCase{"DivisionChains", "x = a / b / c; y = a / /re/g", "x=a/b/c;y=a/ /re/g"},
        PrintCase{"RegExpAfterKeywordAndInArray", "return_ = [/a/, typeof /b/]; z = /c/ / 2", "return_=[/a/,typeof/b/];z=/c/ /2"},
        // signs that would join
        PrintCase{"SignsKeptApart", "x = - -a + +b - --c + ++d - (-e)", "x=- -a+ +b- --c+ ++d- -e"},
        PrintCase{"NoHtmlCommentsFormed", "y = a-- > b; z = a < !--b; w = a < /script/", "y=a-- >b;z=a< !--b;w=a< /script/"},
        // in inside a for head
        PrintCase{"InInsideForInit", "for (var i = (\"a\" in b); i;) ; for (x = (a in b) ? 1 : 2;;) break",
                  "for(var i=(\"a\"in b);i;);for(x=(a in b)?1:2;;)break"},
        PrintCase{"InInsideBracketsNeedsNothing", "for (let [a] = [b in c], d = f(e in g);;) break",
                  "for(let[a]=[b in c],d=f(e in g);;)break"},
        // let as a name
        PrintCase{"LetAsName", "let = 1; (let)[0] = 2; for ((let) of x) ;", "(let=1);(let[0]=2);for((let)of x);"},
        // async arrows and calls
        PrintCase{"AsyncArrows", "f(async (a) => a, async a => a, async () => {}, async(a), async, async\n(b))",
                  "f(async a=>a,async a=>a,async()=>{},async(a),async,async(b))"},
        PrintCase{"ForOfAsync", "for ((async) of x) ;", "for((async)of x);"},
        PrintCase{"ArrowBodyObject", "f = () => ({}); g = () => ({}).x", "f=()=>({});g=()=>({}.x)"},
        // new
        PrintCase{"NewWithMemberAndCall", "new a.b(); new (a().b)(); new (a.b()); new a; (new a).b; new (a?.b)",
                  "new a.b();new(a().b)();new(a.b());new a;new a().b;new(a?.b)"},
        // templates
        PrintCase{"Templates", "x = `a${b}c${`d${e}`}`; tag`\\unicode`", "x=`a${b}c${`d${e}`}`;tag`\\unicode`"},
        // a page's script block
        PrintCase{"ScriptEndBroken", "s = \"</script>\"; t = '</SCRIPT'; u = `</Script`; r = /<\\/script/",
                  "s=\"<\\/script>\";t=\"<\\/SCRIPT\";u=`<\\/Script`;r=/<\\/script/"},
        PrintCase{"CommentOpenInString", "s = '<!--'", "s=\"\\x3C!--\""},
        // strings whose bytes are not plain UTF-8 are kept as written
        PrintCase{"LoneSurrogateEscapesKept", "x = '\\uD800' + \"\\uDC00\" + '\\uD83D\\uDE00'", "x='\\uD800'+\"\\uDC00\"+\"\xF0\x9F\x98\x80\""},
        PrintCase{"BytesOfAnotherEncodingKept", "x = '\xE9t\xE9' + '\xED\xED'", "x='\xE9t\xE9'+'\xED\xED'"},
        // names, numbers and strings
        PrintCase{"UnicodeEscapesInNames", "var \\u0061b\\u{63} = 1; o.\\u0062", "var abc=1;o.b"},
        PrintCase{"NumbersShortest", "x = [010, 08, 0.5, 1000, 0xff, 1e21, 1n, 0.000001, 1.50, 123456789012345]",
                  "x=[8,8,.5,1e3,255,1e21,1n,1e-6,1.5,0x7048860ddf79]"},
        PrintCase{"MemberOfInteger", "x = 1..toString() + 1.5.toFixed() + (1e3).x", "x=1..toString()+1.5.toFixed()+1e3.x"},
        PrintCase{"QuoteNeedingFewerEscapes", "x = ['a\"b', \"c'd\", 'e', \"\\0\", \"\\x001\", \"\\u2028\"]",
                  "x=['a\"b',\"c'd\",\"e\",\"\\0\",\"\\x001\",\"\\u2028\"]"},
        // getters, setters, classes
        PrintCase{"GettersAndSetters", "o = { get a() { return 1 }, set a(v) {}, get() {}, set: 1, async *g() {}, [k]: 1 }",
                  "o={get a(){return 1},set a(v){},get(){},set:1,async*g(){},[k]:1}"},
        PrintCase{"ClassMembers",
                  "class A extends B { static #x = 1; #y; get; static { this.z = 1 } constructor() { super() } "
                  "get [k]() {} static async *m() {} }",
                  "class A extends B{static#x=1;#y;get;static{this.z=1}constructor(){super()}get[k](){}static async*m(){}}"},
        // labels
        PrintCase{"LabelledContinue", "outer: for (;;) { inner: for (;;) { continue outer } }",
                  "outer:for(;;){inner:for(;;){continue outer}}"},
        // parentheses only where they change the meaning
        PrintCase{"DanglingElse", "if (a) { if (b) c() } else d()", "if(a){if(b)c()}else d()"},
        PrintCase{"NullishNeverMixed", "x = a ?? (b || c); y = (a ?? b) || c", "x=a?\?(b||c);y=(a??b)||c"},
        PrintCase{"ExponentBase", "z = (-a) ** b; w = a ** -b; v = (a ** b) ** c", "z=(-a)**b;w=a**-b;v=(a**b)**c"},
        PrintCase{"StatementStarts", "x = (function(){})(); (function(){})(); (class{}); ({}).x; ({a} = b)",
                  "x=function(){}();(function(){}());(class{});({}.x);({a}=b)"},
        PrintCase{"Directives", "'use strict'; (\"not a directive\"); f()", "'use strict';(\"not a directive\");f()"},
        PrintCase{"StringAfterDirectiveStaysAnExpression", "'a'; ('b')", "'a';(\"b\")"},
        PrintCase{"OptionalChains", "x = a?.b.c; y = (a?.b).c; z = a?.[0]?.(1)", "x=a?.b.c;y=(a?.b).c;z=a?.[0]?.(1)"},
        PrintCase{"SequencesAndConditionals", "x = (a, b); y = a ? (b, c) : d = e; f((a, b))",
                  "x=(a,b);y=a?(b,c):d=e;f((a,b))"},
        PrintCase{"AdjacentDeclarationsJoined", "var a = 1; var b; let c; let d = 2; const e = 3; var f;",
                  "var a=1,b;let c,d=2;const e=3;var f"},
        PrintCase{"LicenceCommentsKept", "/*! keep */ /* drop */ /** @license MIT */ // @preserve line comments go\nx",
                  "/*! keep */\n/** @license MIT */\nx"},
        PrintCase{"Hashbang", "#!/usr/bin/env node\nx", "#!/usr/bin/env node\nx"},
        PrintCase{"ByteOrderMarkKept", "\xEF\xBB\xBF x = 'é'", "\xEF\xBB\xBFx=\"é\""},
        PrintCase{"ByteOrderMarkAndHashbang", "\xEF\xBB\xBF#!/bin/node\nx", "\xEF\xBB\xBF#!/bin/node\nx"},
        // precedence and associativity
        PrintCase{"Conditionals", "x = a ? b : c ? d : e; y = (a ? b : c) ? d : e; z = a ? (b ? c : d) : e",
                  "x=a?b:c?d:e;y=(a?b:c)?d:e;z=a?b?c:d:e"},
        PrintCase{"LeftAssociativeKeepsRightParentheses", "x = a + (b + c) - (d - e) + (f * g); y = (a + b) + c",
                  "x=a+(b+c)-(d-e)+f*g;y=a+b+c"},
        PrintCase{"LogicalOperators", "x = (a || b) && c; y = a || b && c; z = (a && b) || c", "x=(a||b)&&c;y=a||b&&c;z=a&&b||c"},
        PrintCase{"UnaryOperands", "x = !(a in b) + typeof (a + b) + void 0 + -(-1) + (-1) ** 2; delete a[b]",
                  "x=!(a in b)+typeof(a+b)+void 0+- -1+(-1)**2;delete a[b]"},
        PrintCase{"UpdateOperands", "x = a++ + ++b - -c - --d; y = a-- - --b", "x=a++ + ++b- -c- --d;y=a-- - --b"},
        PrintCase{"AssignmentsInExpressions", "x = (a = b).c; (a, b).c; f((a, b), c); x = y = z", "x=(a=b).c;(a,b).c;f((a,b),c);x=y=z"},
        PrintCase{"ImmediatelyCalledArrows", "(() => {})(); (async () => {})(); x = (a => a)(1)",
                  "(()=>{})();(async()=>{})();x=(a=>a)(1)"},
        PrintCase{"FunctionExpressionMembers", "x = function () {}.call(); y = (function () {}).bind()",
                  "x=function(){}.call();y=function(){}.bind()"},
        PrintCase{"NewCallees", "new (foo())(); new (foo.bar()); new foo.bar.baz; new (a.b().c); new (a[b]())",
                  "new(foo())();new(foo.bar());new foo.bar.baz;new(a.b().c);new(a[b]())"},
        PrintCase{"YieldAndAwait", "function* g() { x = yield; y = (yield a), b; yield* c } async function f() { await (a, b); (await a)() }",
                  "function*g(){x=yield;y=yield a,b;yield*c}async function f(){await(a,b);(await a)()}"},
        PrintCase{"ElseIfChain", "if (a) b; else if (c) d; else e", "if(a)b;else if(c)d;else e"},
        PrintCase{"LabelledBlock", "label: { break label; }", "label:{break label}"},
        PrintCase{"ForOfAndForIn", "for (const x of [1]) ; for (a in b) ; async function f() { for await (x of y) ; }",
                  "for(const x of[1]);for(a in b);async function f(){for await(x of y);}"},
        PrintCase{"ClassHeritage", "class A extends (a, b) {} class B extends a.b {} x = class { static async *[a]() {} }",
                  "class A extends(a,b){}class B extends a.b{}x=class{static async*[a](){}}"},
        PrintCase{"FunctionDirective", "function f() { \"use strict\"; return 1 }", "function f(){\"use strict\";return 1}"},
        PrintCase{"PropertyKeys", "x = { \"a\": 1, 1e3: 2, 0x10: 3, 'b-c': 4, if: 5 }", "x={\"a\":1,1e3:2,16:3,\"b-c\":4,if:5}"},
        PrintCase{"ScriptEndInsideTemplateSubstitution", "x = `${\"</script>\"}`", "x=`${\"<\\/script>\"}`"},
        PrintCase{"PatternsWithDefaults", "var [a = 1, , ...b] = c, { d = 2, e: { f } = {}, ...g } = h; [x, y] = [y, x]",
                  "var[a=1,,...b]=c,{d=2,e:{f}={},...g}=h;[x,y]=[y,x]"},
        PrintCase{"TrailingHole", "x = [a, , ]; y = [,]", "x=[a,,];y=[,]"},
        PrintCase{"SpreadArguments", "f(...a, ...[b, c]); new F(...d)", "f(...a,...[b,c]);new F(...d)"},
        PrintCase{"SwitchCases", "switch (a) { case 1: b(); break; case 2: default: c() }", "switch(a){case 1:b();break;case 2:default:c()}"},
        PrintCase{"TryCatchFinally", "try { a() } catch { b() } finally { c() } try {} catch ({ message }) {}",
                  "try{a()}catch{b()}finally{c()}try{}catch({message}){}"},
        PrintCase{"ThrowAndReturnObjects", "function f() { return { a }; } throw { b: 1 }", "function f(){return{a}}throw{b:1}"},
        PrintCase{"InOperatorInsideArrowInForHead", "for (x = () => (a in b);;) break", "for(x=()=>(a in b);;)break"},
        // words that are keywords elsewhere
        PrintCase{"ContextualWordsAsNames",
                  "class A { static static() {} get get() {} set set(v) {} async async() {} } async = 1; async(); var yield, await; o = { get, set }",
                  "class A{static static(){}get get(){}set set(v){}async async(){}}async=1;async();var yield,await;o={get,set}"},
        PrintCase{"KeywordsAsPropertyNames", "a.if.class = { new: 1, typeof: 2 }.new", "a.if.class={new:1,typeof:2}.new"},
        PrintCase{"LetInForInHead", "for (let in o) ;", "for((let)in o);"},
        // regular expressions where the parser decides
        PrintCase{"RegExpAfterParenthesizedCondition", "if (a) /re/.test(b)", "if(a)/re/.test(b)"},
        PrintCase{"DivisionAcrossLines", "a = b\n/re/g.exec(c)", "a=b/re/g.exec(c)"},
        PrintCase{"RegExpAfterBlockAndReturn", "{} /foo/; function f() { return /x/ }", "{}/foo/;function f(){return/x/}"},
        PrintCase{"PostfixThenDivision", "x = a++ / 2", "x=a++/2"},
        // numbers and strings
        PrintCase{"NumberMembersAndFractions", "x = 1e21.toString() + .5.toFixed() + 0.1 + 1 / 0", "x=1e21.toString()+.5.toFixed()+.1+1/0"},
        PrintCase{"QuotesTied", "x = 'a\"b\\'c'", "x=\"a\\\"b'c\""},
        PrintCase{"LineBreaksEscaped", "x = 'a\\r\\nb' + 'é'", "x=\"a\\r\\nb\"+\"é\""},
        PrintCase{"EmptyTemplateParts", "x = `${a}${b}`", "x=`${a}${b}`"}),
    [](const testing::TestParamInfo<PrintCase>& param) { return param.param.Name; });

// Module forms: import attributes, namespace and side-effect imports, re-exports, top-level await
// on import.meta and an anonymous default class.
TEST(JsPrinter, ModuleFormsRoundTrip) {
    const std::string source =
        "import a, { b as c, 'd-e' as f } from 'm' with { type: 'json' }; import * as ns from 'n'; import 'side';"
        "export { a, c as d }; export * as o from 'o'; export * from 'p'; export const g = await import.meta.x;"
        "export default class {}";
    // Quotes become double, and the space before 'as', 'from' or 'with' is dropped wherever a
    // string or brace already separates the tokens, as in "d-e"as f.
    const std::string printed =
        "import a,{b as c,\"d-e\"as f}from\"m\"with{type:\"json\"};import*as ns from\"n\";import\"side\";"
        "export{a,c as d};export*as o from\"o\";export*from\"p\";export const g=await import.meta.x;"
        "export default class{}";
    // true reads as a module, since import and export are refused in a script.
    EXPECT_EQ(Minify(source, true), printed);
    // The printed module must read back as itself, like every table row.
    EXPECT_EQ(Minify(printed, true), printed);
}

}  // namespace
}  // namespace trimora::js
