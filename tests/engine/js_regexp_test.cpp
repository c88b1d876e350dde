/*
 * Tests RegExpError against a table of patterns and flags, each marked as accepted or refused, and
 * checks that very deep nesting is refused. RegExpError returns no value when it accepts a pattern
 * and a message when it refuses one. The table puts the lenient no-flag syntax beside the stricter
 * "u" rules and the "v" set notation, so that one pattern can pass without a flag and fail with
 * one. For example, "(?=a)*" is accepted, while "(?!.){0,}?" with "u" is refused.
 */
#include "js_regexp.h"

#include <gtest/gtest.h>

#include <string>

namespace trimora::js {
namespace {

// One table row. Name becomes the gtest case name through the name generator, so it must be unique
// and use only letters, digits and underscores. Valid set to true means RegExpError must return no
// message.
struct RegExpCase {
    std::string Name;
    std::string Pattern;
    std::string Flags;
    bool Valid;
};

class RegExpTable : public testing::TestWithParam<RegExpCase> {};

TEST_P(RegExpTable, RefusesWhatABrowserRefusesAtLoadTime) {
    const RegExpCase& row = GetParam();
    const auto error = RegExpError(row.Pattern, row.Flags);
    // value_or("") keeps the failure message well formed when RegExpError accepted a pattern that
    // should have been refused, so no empty optional is dereferenced.
    EXPECT_EQ(!error.has_value(), row.Valid) << "/" << row.Pattern << "/" << row.Flags << ": " << error.value_or("");
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RegExpTable,
    testing::Values(
        RegExpCase{"Plain", "a|b(c)*[d-f]+?\\d{2,3}$", "", true},
        RegExpCase{"NamedGroupsAndReference", "(?<year>\\d{4})-\\k<year>", "u", true},
        RegExpCase{"Lookarounds", "(?=a)(?!b)(?<=c)(?<!d)", "", true},
        RegExpCase{"UnicodeEscapes", "\\u{1F600}\\uD83D\\uDE00\\x41\\cJ\\0", "u", true},
        RegExpCase{"PropertyEscapes", "\\p{L}\\P{Script=Greek}", "u", true},
        RegExpCase{"SetNotation", "[\\p{L}--[a-z]][[a-z]&&[aeiou]][\\q{abc|d}]", "v", true},
        RegExpCase{"WebLenientBraces", "a{,1}]}{", "", true},
        RegExpCase{"WebLenientEscapes", "\\8\\1\\c\\k\\u12\\x1\\-", "", true},
        RegExpCase{"WebQuantifiedLookahead", "(?=a)*", "", true},
        RegExpCase{"BackReferenceBeforeGroup", "\\1(a)", "u", true},
        RegExpCase{"SlashInClass", "[/]", "", true},
        RegExpCase{"UnterminatedGroup", "(a", "", false},
        RegExpCase{"UnmatchedParenthesis", "a)", "", false},
        RegExpCase{"NothingToRepeat", "*a", "", false},
        RegExpCase{"DoubleQuantifier", "a**", "", false},
        RegExpCase{"QuantifiedAnchor", "^*", "", false},
        RegExpCase{"QuantifiedLookbehind", "(?<=a)+", "", false},
        RegExpCase{"BracedQuantifierAlone", "{1}", "", false},
        RegExpCase{"QuantifierOutOfOrder", "a{2,1}", "", false},
        RegExpCase{"RangeOutOfOrder", "[z-a]", "", false},
        RegExpCase{"UnterminatedClass", "[a", "", false},
        RegExpCase{"DuplicateGroupName", "(?<a>x)(?<a>y)", "", false},
        RegExpCase{"UnknownGroupName", "(?<a>x)\\k<b>", "", false},
        RegExpCase{"InvalidGroup", "(?x)", "", false},
        RegExpCase{"UnicodeLoneBrace", "{", "u", false},
        RegExpCase{"UnicodeLoneBracket", "]", "u", false},
        RegExpCase{"UnicodeMissingGroup", "\\1", "u", false},
        RegExpCase{"UnicodeIdentityEscape", "\\a", "u", false},
        RegExpCase{"UnicodeCodePointTooLarge", "\\u{110000}", "u", false},
        RegExpCase{"UnicodeQuantifiedLookahead", "(?!.){0,}?", "u", false},
        RegExpCase{"UnicodeClassEscapeInRange", "[\\d-z]", "u", false},
        RegExpCase{"SetsUnescapedParenthesis", "[(]", "v", false},
        RegExpCase{"SetsDoublePunctuator", "[a&&&b]", "v", false},
        RegExpCase{"SetsMixedOperators", "[a--b&&c]", "v", false}),
    [](const testing::TestParamInfo<RegExpCase>& param) { return param.param.Name; });

// The parentheses and brackets are balanced, so the patterns are refused only because of their
// depth. Fifty levels must still pass, which puts the limit somewhere above 50 and below 100000.
TEST(JsRegExp, DeepGroupsAreRefusedNotRecursedInto) {
    const std::string deep = std::string(100000, '(') + std::string(100000, ')');
    EXPECT_TRUE(RegExpError(deep, "").has_value());
    // The same depth check for nested classes, which only the "v" flag allows.
    EXPECT_TRUE(RegExpError(std::string(100000, '[') + std::string(100000, ']'), "v").has_value());
    EXPECT_FALSE(RegExpError(std::string(50, '(') + std::string(50, ')'), "").has_value());
}

}  // namespace
}  // namespace trimora::js
