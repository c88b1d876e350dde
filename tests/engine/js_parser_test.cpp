/*
 * Drives ParseJs and AnalyzeScopes together as a browser would and checks which sources are
 * accepted or refused, and with what reason. Verdict runs both stages and returns an empty string
 * or the first error, so a refusal may come from either the parser or the scope pass. Table-driven
 * suites list accepted sources and refused ones, where each refused row gives the start of its
 * reason. A separate table checks the depth limit: 100000 levels of each construct must be refused
 * with "too deeply nested" and 100 levels accepted. A final test checks the byte offset of a parse
 * error and that a failed parse leaves the tree without a root.
 */
#include "js_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "js_scope.h"

namespace trimora::js {
namespace {

// Backed by bool so a Mode converts to the module flag that ParseJs takes; the offset test passes
// a plain false for a script read.
enum Mode : bool { Script = false, Module = true };

// What a browser does with the source: run it (empty) or refuse it (the
// start of the reason).
std::string Verdict(const std::string& source, Mode mode) {
    // A fresh Ast per call, so no nodes from an earlier source can affect this verdict.
    Ast ast;
    const ParseResult parsed = ParseJs(source, mode, ast);
    // A parse error ends the check at once; scope analysis only ever sees a tree that parsed.
    if (!parsed.Ok) return parsed.Error;
    // Rename is off, so this pass only checks the declarations and names; errors such as duplicate
    // declarations can be reported here even after a successful parse.
    const ScopeResult scoped = AnalyzeScopes(ast, {.Rename = false});
    // An empty string means both stages accepted the source, which is what accepted rows compare
    // against.
    return scoped.Ok ? std::string() : scoped.Error;
}

struct ParseCase {
    // Also used as the gtest name suffix, so each value must be unique within its suite and usable
    // as a test name.
    std::string Name;
    // Whether the source is read as a script or a module; several rows differ only in this, such
    // as 'var await' being accepted as a script and refused as a module.
    Mode Read;
    std::string Source;
    // Only the start is compared, so a reason can go on to name a line or a name without the row
    // having to spell it out.
    std::string Refusal = {};  // empty: accepted; else the start of the reason
};

class ParseTable : public testing::TestWithParam<ParseCase> {};

// A row with no Refusal requires an empty verdict, so a source that is wrongly refused fails and
// prints itself.
TEST_P(ParseTable, AcceptsOrRefusesAsABrowser) {
    const ParseCase& row = GetParam();
    const std::string verdict = Verdict(row.Source, row.Read);
    if (row.Refusal.empty()) {
        EXPECT_EQ(verdict, "") << row.Source;
    } else {
        // Prefix match: verdict.substr(0, n) is compared with the n-character Refusal; a verdict
        // shorter than the Refusal comes back whole and cannot match.
        EXPECT_EQ(verdict.substr(0, row.Refusal.size()), row.Refusal) << row.Source;
    }
}

// Accepted sources cover the awkward corners of the grammar: automatic semicolon insertion, '/'
// read as a regular expression or as division by context, sloppy-mode legacy forms such as
// HTML-like comments, legacy octal and functions under if or a label, contextual words such as
// let, yield, await and async used as names, private names including those of an enclosing class,
// and module-only forms such as import attributes and top-level await.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseTable,
    testing::Values(
        ParseCase{"Asi", Script, "a\n++b\nreturnValue\nx = 1\nlet y = 2\nlet\nz"},
        ParseCase{"DoWhileNeedsNoSemicolon", Script, "do x(); while (y) z()"},
        ParseCase{"RegExpAfterOperatorDivisionAfterOperand", Script, "x = a / b / c; y = /=/g.test(s) / 2; z = [/]/]"},
        ParseCase{"EveryRegExpFlag", Script, "/a/dgimsuy; /[a--b]/v"},
        ParseCase{"HtmlLikeComments", Script, "x = 1 <!-- y\n--> z\n/* a */ --> too"},
        ParseCase{"LegacyOctalSloppy", Script, "x = 010 + 08 + '\\07'"},
        ParseCase{"NumericSeparatorsAndBigInt", Script, "x = 1_000 + 0xf_f ? 0 : 0b1_0n + .5e-1_0"},
        ParseCase{"FunctionInIfAndLabelSloppy", Script, "if (a) function f() {}\nl: function g() {}"},
        ParseCase{"DuplicateProtoInPattern", Script, "({ __proto__: a, __proto__: b } = c)"},
        ParseCase{"ShorthandInitialiserInPattern", Script, "({ a = 1, b: { c = 2 } } = d); [{ e = 3 }] = f; for ({ g = 4 } of h);"},
        ParseCase{"ArrowsAndAsync", Script,
                  "a => a; (a, [b], {c}, ...d) => 0; async a => a; async (a) => await a; async\n(a); x = async\nfunction g() {}"},
        ParseCase{"LetAsName", Script, "let = 1; (let)[0]; var let; for (let in x); for (let.a in b);"},
        ParseCase{"YieldAndAwaitAsNames", Script, "var yield, await; function await() {} yield: 1"},
        ParseCase{"Classes", Script,
                  "class A extends B { static #x = 1; #y; get y() { return this.#y } static { var z } "
                  "constructor() { super(); } async *m() { yield* super.m(); } static async s() {} 'q'() {} [k] = 1; "
                  "static m2() { return #x in A } }"},
        ParseCase{"OptionalChainingAndNullish", Script, "a?.b?.[c]?.(d); a ?\?= b; a ||= b; a &&= c; x = a ?? (b || c)"},
        ParseCase{"TemplatesTaggedWithBadEscapes", Script, "tag`\\unicode and \\u{`; `a${b}c${`d${e}`}`"},
        ParseCase{"SloppyDuplicateBlockFunctions", Script, "{ function a() {} function a() {} }"},
        ParseCase{"CatchVarAnnexB", Script, "try {} catch (e) { var e = 1; }"},
        ParseCase{"UnicodeNames", Script, "var \\u0061b\\u{63}, ünïcödé, ℮, ゲーム"},
        ParseCase{"ModuleForms", Module,
                  "import a, { b as c, 'd-e' as f } from 'm' with { type: 'json' }; import * as ns from 'n'; "
                  "export { a, c as default }; export * as o from 'o'; export const g = await import.meta.x; "
                  "export function h() {} export class K {}"},
        ParseCase{"TopLevelAwaitInModule", Module, "await x; for await (const y of z);"},
        ParseCase{"HashbangLine", Script, "#!/usr/bin/env node\nx"},
        ParseCase{"LabelledContinue", Script, "a: b: for (;;) { c: while (1) continue a; }"},
        ParseCase{"ForInVarInitialiserSloppy", Script, "for (var i = 0 in o);"},
        ParseCase{"GettersAndSetters", Script, "o = { get a() { return 1 }, set a(v) {}, get() {}, set: 1 }"},
        ParseCase{"PrivateNames", Script,
                  "class A { #x; static #y; get #z() {} set #z(v) {} m(o) { return #x in o && this.#x && A.#y && this?.#z; } }"},
        ParseCase{"PrivateNameOfOuterClass", Script, "class A { #x; m() { return class { n(o) { return o.#x } } } }"},
        ParseCase{"PrivateNameInHeritageIsOuter", Script, "class A { #x; m() { class B extends (this.#x) {} } }"},
        ParseCase{"RestrictedProductions", Script, "function* g() { yield\na } x\n++\ny"},
        ParseCase{"NewTargetAndImportCall", Script, "function f() { return new.target } import('x').then(f)"},
        ParseCase{"ClassFields", Script, "class A { f = () => this; static g = 1; 'h'; [i] = 2; static async *j() {} }"},
        ParseCase{"SiblingLabelsOfOneName", Script, "a: {} a: {}"},
        ParseCase{"InInsidePatternDefaultOfForHead", Script, "for (var { a = 'x' in b } = c;;) break;"}),
    [](const testing::TestParamInfo<ParseCase>& param) { return param.param.Name; });

// Each refusal row names one early error and the start of its reason. The rows span both stages,
// such as duplicate declarations next to syntax errors. The last two rows check that an error
// inside a function body or arrow does not leave the labels outside it in a changed state: the
// first must fail on the missing comma, not on 'continue l', and the second must report the label
// l as undefined inside the arrow.
INSTANTIATE_TEST_SUITE_P(
    Refused, ParseTable,
    testing::Values(
        ParseCase{"DuplicateLet", Script, "let a; let a;", "duplicate declaration"},
        ParseCase{"LetThenVar", Script, "{ let a; { var a; } }", "duplicate declaration"},
        ParseCase{"ParameterRedeclaredByLet", Script, "function f(a) { let a; }", "duplicate declaration"},
        ParseCase{"CatchParameterRedeclaredByForOfVar", Script, "try {} catch (a) { for (var a of b); }", "duplicate declaration"},
        ParseCase{"ModuleVarAndFunction", Module, "var a; function a() {}", "duplicate declaration"},
        ParseCase{"DuplicateExport", Module, "export var a; export { a };", "duplicate export"},
        ParseCase{"ExportOfNothing", Module, "export { a };", "export of an undeclared name"},
        ParseCase{"AssignToCall", Script, "f() = 1", "invalid assignment target"},
        ParseCase{"AssignToOptionalChain", Script, "a?.b = 1", "invalid assignment target"},
        ParseCase{"ParenthesizedPattern", Script, "({ a }) = b", "invalid assignment target"},
        ParseCase{"IncrementOfLiteral", Script, "1++", "invalid update target"},
        ParseCase{"ShorthandInitialiserInObject", Script, "x = { a = 1 }", "invalid shorthand"},
        ParseCase{"DuplicateProtoInObject", Script, "x = { __proto__: a, '__proto__': b }", "invalid shorthand"},
        ParseCase{"AwaitAsNameInModule", Module, "var await;", "'await' used as a name"},
        ParseCase{"AwaitInAsyncParameters", Script, "async function f(a = await b) {}", "'await' in parameters"},
        ParseCase{"YieldInGeneratorParameters", Script, "function* g(a = yield) {}", "'yield' in parameters"},
        ParseCase{"YieldAsNameInStrict", Script, "'use strict'; var yield;", "reserved word in strict code"},
        ParseCase{"StrictReservedWord", Script, "'use strict'; var implements;", "reserved word in strict code"},
        ParseCase{"LegacyOctalInStrict", Script, "'use strict'; x = 010", "legacy octal"},
        ParseCase{"OctalEscapeBeforeUseStrict", Script, "function f() { '\\07'; 'use strict'; }", "octal escape"},
        ParseCase{"UseStrictWithPatternParameters", Script, "function f([a]) { 'use strict' }", "'use strict' with non-simple"},
        ParseCase{"EvalBoundInStrict", Script, "'use strict'; function eval() {}", "cannot bind"},
        ParseCase{"WithInStrict", Script, "'use strict'; with (a) b", "'with' in strict code"},
        ParseCase{"DeleteOfNameInStrict", Script, "'use strict'; delete x", "delete of a name"},
        ParseCase{"UnknownRegExpFlag", Script, "/a/x", "invalid regular expression flags"},
        ParseCase{"RepeatedRegExpFlag", Script, "/a/gg", "invalid regular expression flags"},
        ParseCase{"RegExpFlagsUAndV", Script, "/a/uv", "invalid regular expression flags"},
        ParseCase{"HtmlCommentInModule", Module, "x\n<!-- a b", "missing ';'"},
        ParseCase{"LetDotOfInForOf", Script, "for (let.a of b);", "'for (let of' is ambiguous"},
        ParseCase{"LexicalDeclarationUnderIf", Script, "if (a) let b = 1;", "lexical declaration in a statement position"},
        ParseCase{"GeneratorUnderIf", Script, "if (a) function* g() {}", "generator declaration"},
        ParseCase{"LabelledFunctionUnderLoop", Script, "while (1) l: function f() {}", "function declaration in a statement"},
        ParseCase{"ContinueToNonLoopLabel", Script, "a: { for (;;) continue a; }", "continue to a label"},
        ParseCase{"NewlineAfterThrow", Script, "throw\nx", "line break after 'throw'"},
        ParseCase{"NullishMixedWithOr", Script, "a ?? b || c", "nullish coalescing mixed"},
        ParseCase{"UnaryBaseOfExponent", Script, "-a ** b", "unary operand of '**'"},
        ParseCase{"ArrowAsOperand", Script, "x + (a) => b", "arrow function as an operand"},
        ParseCase{"ImportInScript", Script, "import a from 'm'", "import and export only"},
        ParseCase{"ImportMetaInScript", Script, "import.meta", "'import.meta' outside a module"},
        ParseCase{"SuperOutsideMethod", Script, "function f() { super.x }", "'super' outside a method"},
        ParseCase{"SuperCallOutsideDerivedConstructor", Script, "class A { constructor() { super() } }", "'super()' outside"},
        ParseCase{"TwoConstructors", Script, "class A { constructor() {} constructor() {} }", "two constructors"},
        ParseCase{"NumberFollowedByName", Script, "3in []", "a name follows a number"},
        ParseCase{"MisplacedSeparator", Script, "1__0", "misplaced numeric separator"},
        ParseCase{"UnterminatedTemplate", Script, "`a${b}", "unterminated template"},
        ParseCase{"BadEscapeInUntaggedTemplate", Script, "`\\unicode`", "invalid escape in a template"},
        ParseCase{"NewTargetOutsideFunction", Script, "new.target", "'new.target' outside a function"},
        ParseCase{"ReturnOutsideFunction", Script, "return 1", "return outside a function"},
        ParseCase{"BreakOutsideLoop", Script, "break;", "break outside a loop or switch"},
        ParseCase{"ContinueInSwitch", Script, "switch (a) { case 1: continue; }", "continue outside a loop"},
        ParseCase{"DuplicateLabel", Script, "a: a: ;", "duplicate label"},
        ParseCase{"UndefinedLabel", Script, "while (1) break b;", "undefined label"},
        ParseCase{"RestNotLast", Script, "function f(...a, b) {}", "rest parameter must be last"},
        ParseCase{"RestWithDefault", Script, "[...a = 1] = b", "rest with a default"},
        ParseCase{"TrailingCommaAfterRest", Script, "(...a,) => 1", "rest parameter must be last"},
        ParseCase{"DuplicateArrowParameters", Script, "(a, a) => 1", "duplicate parameter name"},
        ParseCase{"DuplicateParametersInStrict", Script, "'use strict'; function f(a, a) {}", "duplicate parameter name"},
        ParseCase{"GetterWithParameter", Script, "({ get a(b) {} })", "a getter takes no parameters"},
        ParseCase{"SetterWithTwoParameters", Script, "({ set a(b, c) {} })", "a setter takes one parameter"},
        ParseCase{"ConstWithoutInitialiser", Script, "const a;", "missing initialiser of const"},
        ParseCase{"ForOfWithInitialiser", Script, "for (var a = 1 of b);", "initialiser in a for-in or for-of head"},
        ParseCase{"ForInWithTwoBindings", Script, "for (let a, b in c);", "one binding only"},
        ParseCase{"ForAsyncOf", Script, "for (async of x);", "expected '=>'"},
        ParseCase{"ForAsyncArrowInit", Script, "for (async of => 1;;) break;"},
        ParseCase{"ForAwaitOutsideAsync", Script, "for await (x of y);", "'for await' outside async code"},
        ParseCase{"YieldInArrowParameters", Script, "function* g() { (a = yield) => 1 }", "'await' or 'yield' in arrow parameters"},
        ParseCase{"LetNamedLet", Script, "let let = 1", "'let' as a lexical name"},
        ParseCase{"ExportInsideFunction", Module, "function f() { export var a }", "import and export only"},
        ParseCase{"TemplateInOptionalChain", Script, "a?.b`c`", "template in an optional chain"},
        ParseCase{"NewWithOptionalChain", Script, "new a?.b()", "optional chain after 'new'"},
        ParseCase{"DeleteOfPrivateField", Script, "class A { #x; m() { delete this.#x } }", "delete of a private field"},
        ParseCase{"SuperPrivateName", Script, "class A extends B { m() { super.#x } }", "'super.#x'"},
        ParseCase{"StaticPrototypeMethod", Script, "class A { static prototype() {} }", "static prototype method"},
        ParseCase{"ConstructorField", Script, "class A { constructor = 1 }", "invalid field name"},
        ParseCase{"AsyncConstructor", Script, "class A { async constructor() {} }", "special constructor"},
        ParseCase{"ArgumentsInClassField", Script, "class A { x = arguments }", "'arguments' in a class field"},
        ParseCase{"AwaitInStaticBlock", Script, "class A { static { await } }", "'await' used as a name"},
        ParseCase{"UndeclaredPrivateName", Script, "class A { m() { this.#y } }", "undeclared private name"},
        ParseCase{"PrivateNameOutsideClass", Script, "this.#x", "private name outside a class"},
        ParseCase{"DuplicatePrivateName", Script, "class A { #x; #x() {} }", "duplicate private name"},
        ParseCase{"PrivateAccessorsOfDifferentStaticness", Script, "class A { get #x() {} static set #x(v) {} }",
                  "duplicate private name"},
        // a failure inside a function must leave the labels around it as they were
        ParseCase{"FailureInsideFunctionUnderLabel", Module, "l: f({ m(a, b c) { while (1) continue l; } })",
                  "expected ',' or ')'"},
        ParseCase{"FailureInsideArrowUnderLabel", Script, "l: x = (a) => { for (;;) break l; }", "undefined label"}),
    [](const testing::TestParamInfo<ParseCase>& param) { return param.param.Name; });

// Nesting a hostile source can drive is refused before the stack runs out;
// the depth real scripts reach is accepted.
struct NestingCase {
    // Suffix for the gtest name of the row.
    std::string Name;
    // Text repeated before the middle; empty for MemberChain, whose nesting is built from Close
    // alone.
    std::string Open;
    // The innermost operand, written once.
    std::string Middle;
    // Text repeated after the middle; empty for right-nesting forms such as arrows, prefix
    // operators or binary chains, where each level only opens.
    std::string Close;
};

class NestingTable : public testing::TestWithParam<NestingCase> {};

// Concatenates count copies of text; a count of zero gives an empty string. The reserve avoids
// reallocating, which matters at 100000 copies: "function(){return " alone comes to 1.8 million
// bytes.
std::string Repeat(const std::string& text, int count) {
    std::string out;
    out.reserve(text.size() * count);
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// The deep source must fail with exactly "too deeply nested", since EXPECT_EQ compares the whole
// verdict, so this reason carries no position. The shallow source must pass both stages, so the
// limit lies somewhere between 100 and 100000 levels.
TEST_P(NestingTable, RefusesHundredThousandLevelsAndTakesAHundred) {
    const NestingCase& row = GetParam();
    // For Parentheses this builds "x = " followed by 100000 '(' then "a" then 100000 ')'. For
    // MemberChain it is "x = a.b.b…", which nests through a member chain with no brackets at all.
    const std::string deep = "x = " + Repeat(row.Open, 100000) + row.Middle + Repeat(row.Close, 100000);
    EXPECT_EQ(Verdict(deep, Script), "too deeply nested");
    const std::string shallow = "x = " + Repeat(row.Open, 100) + row.Middle + Repeat(row.Close, 100);
    EXPECT_EQ(Verdict(shallow, Script), "");
}

// Covers brackets, function and block bodies, templates and right- or left-leaning operator
// chains, so each recursive path in the parser is bounded, not only bracket nesting.
INSTANTIATE_TEST_SUITE_P(
    Nesting, NestingTable,
    testing::Values(NestingCase{"Parentheses", "(", "a", ")"}, NestingCase{"Brackets", "[", "a", "]"},
                    NestingCase{"ObjectLiterals", "{a:", "a", "}"}, NestingCase{"Functions", "function(){return ", "a", "}"},
                    NestingCase{"Blocks", "(function(){{", "a", "}})"}, NestingCase{"Arrows", "a=>", "a", ""},
                    NestingCase{"PrefixOperators", "!", "a", ""}, NestingCase{"BinaryChain", "a+", "a", ""},
                    NestingCase{"Exponents", "a**", "a", ""}, NestingCase{"MemberChain", "", "a", ".b"},
                    NestingCase{"Conditionals", "a?b:", "a", ""}, NestingCase{"Templates", "`${", "a", "}`"},
                    NestingCase{"New", "new ", "a", ""}, NestingCase{"Assignments", "a=", "a", ""}),
    [](const testing::TestParamInfo<NestingCase>& param) { return param.param.Name; });

TEST(JsParser, ElseIfChainAndNestedStatementsAreBounded) {
    // Each 'else if' puts a new if statement in the else branch of the one before, so 100000 of
    // them nest 100000 deep even though the text never opens a bracket.
    EXPECT_EQ(Verdict("if(a)b;" + Repeat("else if(a)b;", 100000), Script), "too deeply nested");
    // Repeat with a count of 1 adds a single "l:" label in front of 100000 if statements nested
    // through their consequents.
    EXPECT_EQ(Verdict(Repeat("l:", 1) + Repeat("if(a)", 100000) + "b", Script), "too deeply nested");
    // A chain of 100 else-ifs, long but realistic, must still be accepted.
    EXPECT_EQ(Verdict("if(a)b;" + Repeat("else if(a)b;", 100), Script), "");
}

TEST(JsParser, RefusalNamesWhereTheErrorIs) {
    Ast ast;
    // The false argument asks for a script read. The error is at the ')' with nothing before it:
    // counting from 0, "x = 1;" takes 0-5, the newline 6, and "y = " 7-10, so ')' is at byte 11.
    const ParseResult result = ParseJs("x = 1;\ny = )", false, ast);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Offset, 11u);
    // A refused parse leaves no root, so callers cannot use a partly built tree.
    EXPECT_EQ(ast.Root, NoNode);
}

}  // namespace
}  // namespace trimora::js
