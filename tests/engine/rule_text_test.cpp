// Rules as text: the text of a file reads back to exactly that file, the file
// made from a text prints exactly that text, and a damaged text is refused
// with its line.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "default_rules.h"
#include "rule_text.h"
#include "tag_settings_file.h"

namespace trimora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Decodes a stored rule file into a tree and prints its formats as text. The reader's own result
// is not checked here, so a file it refuses shows up as a failed comparison later.
std::string TextOfFile(const Bytes& file) {
    TRuleTree rules;
    ReadRuleTreeAsStored(file.data(), file.size(), rules);
    return RuleTreeText(rules.Formats);
}

// Parses text into a tree and encodes its formats back to file bytes. The check is non-fatal, so
// on a parse error the test reports the line and error, then still compares whatever was encoded.
Bytes FileOfText(const std::string& text) {
    TRuleTree rules;
    const RuleTextResult result = ReadRuleTreeText(text, rules);
    EXPECT_TRUE(result.Ok) << "line " << result.Line << ": " << result.Error;
    return EncodeRuleTree(rules.Formats);
}

// The round trip is checked both ways for each built-in set. File to text to file must give
// identical bytes, and text to file to text must give identical text.
TEST(RuleText, BothBuiltInSetsMakeTheRoundTripExactly) {
    for (BuiltInSet set : {BuiltInSet::Classic, BuiltInSet::Modern}) {
        const auto bytes = BuiltInRuleBytes(set);
        const Bytes file(bytes.begin(), bytes.end());
        const std::string text = TextOfFile(file);
        EXPECT_EQ(FileOfText(text), file) << BuiltInSetName(set);
        EXPECT_EQ(TextOfFile(FileOfText(text)), text) << BuiltInSetName(set);
    }
}

// Each expected line is wrapped in newlines, so it must appear as a whole line. Its leading spaces
// set its level: none for format, two for tag, four for sub. The printed text starts with a "#"
// comment line.
TEST(RuleText, TheClassicSetReadsAsDocumented) {
    const auto bytes = BuiltInRuleBytes(BuiltInSet::Classic);
    const std::string text = TextOfFile(Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(text.substr(0, 1), "#");
    for (const char* line : {"\nformat \"*.css\" max 0 flags tfStyleSheet\n",
                             "\nformat \"*.xml\" max 100 flags none\n",
                             "\n  tag \"EM\" replace \"I\" flags tfReplaceTag\n",
                             "\n    sub \"*author*\" flags tfRemoveTag tfRemoveWhitespace\n",
                             "\n    sub \"*vb*\" flags tfVBScript\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
}

// Random trees: any bytes in every text, any flag bits, any depth.
std::string RandomText(std::mt19937& random, std::size_t capacity) {
    // The length runs from 0 to capacity inclusive. About one byte in four is any byte value, zero
    // included; the rest are uppercase letters.
    std::string text(random() % (capacity + 1), ' ');
    for (char& c : text) c = static_cast<char>(random() % 4 == 0 ? random() : 'A' + random() % 26);
    return text;
}

// A tag's name as a file may hold it: any last byte, the others from the
// name alphabet.
std::string RandomTagName(std::mt19937& random) {
    // The alphabet matches the characters the reader accepts in tag names (TagNameWithAHyphen
    // lists A-Z, a-z, 0-9, ! and ?). Names run from 0 to 10 bytes, the length limit that
    // NameTooLong enforces.
    static constexpr std::string_view Alphabet = "!?0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string name(random() % 11, ' ');
    for (char& c : name) c = Alphabet[random() % Alphabet.size()];
    if (!name.empty() && random() % 2 == 0) name.back() = static_cast<char>(random());
    return name;
}

// Adds zero to three nodes to list. Depth 1 holds tags and gets tag-file names. Other depths get
// free text, or in about a third of cases a whole number from -100 to 199, so numeric names such
// as a format's max are exercised. Patterns reach 255 bytes, the refused length being 256. A
// quarter of flag sets use any 32-bit value, so unnamed bits must print in hex.
void AddRandomNodes(std::mt19937& random, TTagInfo& list, int depth) {
    for (int count = static_cast<int>(random() % 4); count > 0; --count) {
        TagRule fields;
        fields.Name = depth == 1 ? RandomTagName(random) : RandomText(random, 10);
        if (depth != 1 && random() % 3 == 0) fields.Name = std::to_string(static_cast<int>(random() % 300) - 100);
        fields.ReplaceWith = random() % 2 ? RandomText(random, 10) : "";
        fields.Pattern = depth == 1 && random() % 2 ? "" : RandomText(random, 255);
        fields.Flags = random() % 4 == 0 ? static_cast<std::uint32_t>(random()) : static_cast<std::uint32_t>(random() % 0x2000);
        TagProp& node = list.Add(fields);
        // Recursion stops once depth reaches 11, so random nesting is bounded and the test stays
        // quick.
        if (depth < 11 && random() % 3 == 0) AddRandomNodes(random, node.Children, depth + 1);
    }
}

TEST(RuleText, RandomTreesMakeTheRoundTripExactly) {
    // A fixed seed makes all 500 trees the same on every run.
    std::mt19937 random(1209);
    for (int round = 0; round < 500; ++round) {
        TTagInfo formats;
        AddRandomNodes(random, formats, 0);
        // A deep chain now and then, past where indentation stops.
        if (round % 10 == 0 && !formats.Empty()) {
            TTagInfo* list = &formats[0].Children;
            // Each pass appends an empty rule and descends into it, adding 13 levels under the
            // first format's first children.
            for (int level = 1; level < 14; ++level) list = &list->Add(TagRule{}).Children;
        }
        const Bytes file = EncodeRuleTree(formats);
        const std::string text = TextOfFile(file);
        // ASSERT ends the test at the first bad round and prints its text. Later rounds do not
        // bury the cause.
        ASSERT_EQ(FileOfText(text), file) << text;
        ASSERT_EQ(TextOfFile(FileOfText(text)), text);
    }
}

// One text that must parse, with the tree it should print.
struct TextCase {
    std::string Name;
    std::string Text;
    std::string Shown;  // what the tree it gives is shown as, after the header line
    friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.Name; }
};

class RuleTextTable : public testing::TestWithParam<TextCase> {};

// The printed text is compared without its header line. If it held no newline, find would give
// npos, and npos + 1 wraps to 0, so the whole text would be compared.
TEST_P(RuleTextTable, ReadsAndShows) {
    TRuleTree rules;
    const RuleTextResult result = ReadRuleTreeText(GetParam().Text, rules);
    ASSERT_TRUE(result.Ok) << "line " << result.Line << ": " << result.Error;
    const std::string shown = RuleTreeText(rules.Formats);
    EXPECT_EQ(shown.substr(shown.find('\n') + 1), GetParam().Shown);
}

// Printing normalises the input. Defaults such as "max 0" and "flags none" are filled in, hex
// escapes are uppercased, raw bytes outside plain text become \xHH, and flags print as names first
// with leftover bits in hex. In UnknownBitsInHex, 0x1 prints as tfRemoveContent. In
// DeepLevelsByNumber, indentation carries levels up to 8, sub:9 and sub:10 set their level by
// number, and a later indented sub returns to level 2.
INSTANTIATE_TEST_SUITE_P(
    Table, RuleTextTable,
    testing::Values(
        TextCase{"Empty", "", ""},
        TextCase{"CommentsAndBlankLines", "# x\n\n   # y\r\n", ""},
        TextCase{"FormatDefaults", "format \"*.htm\"", "format \"*.htm\" max 0 flags none\n"},
        TextCase{"NameThatIsNoNumber", "format \"*.js\" name \"JS\" flags tfJavaScript",
                 "format \"*.js\" name \"JS\" flags tfJavaScript\n"},
        TextCase{"NegativeMax", "format \"*.x\" max -5", "format \"*.x\" max -5 flags none\n"},
        TextCase{"SubTagNameFromPattern", "format \"*.htm\"\n  tag \"P\"\n    sub \"*java script*\"",
                 "format \"*.htm\" max 0 flags none\n  tag \"P\" flags none\n    sub \"*java script*\" flags none\n"},
        TextCase{"SubTagOwnName", "format \"\"\n  tag \"P\"\n    sub \"*a*\" name \"X\"",
                 "format \"\" max 0 flags none\n  tag \"P\" flags none\n    sub \"*a*\" name \"X\" flags none\n"},
        TextCase{"Escapes", "format \"a\\\"b\\\\c\\x00\\xe9\\x7F\" replace \"\\x0A\"",
                 "format \"a\\\"b\\\\c\\x00\\xE9\\x7F\" max 0 replace \"\\x0A\" flags none\n"},
        TextCase{"RawBytesAreEscapedWhenShown", "format \"\xe9\tx\"", "format \"\\xE9\\x09x\" max 0 flags none\n"},
        TextCase{"UnknownBitsInHex", "format \"\" flags tfRemoveTag 0x40000000 0x1",
                 "format \"\" max 0 flags tfRemoveContent tfRemoveTag 0x40000000\n"},
        TextCase{"NewFlagsByName", "format \"*.css\" flags tfStyleSheet tfKeepLicense tfStyleComments",
                 "format \"*.css\" max 0 flags tfStyleSheet tfKeepLicense tfStyleComments\n"},
        TextCase{"TagPattern", "format \"\"\n  tag \"TD\" pattern \"*x*\" flags none",
                 "format \"\" max 0 flags none\n  tag \"TD\" pattern \"*x*\" flags none\n"},
        // What the file's reader takes: an empty name, any last byte, and
        // nothing after a zero byte; names of sub tags are never checked.
        TextCase{"TagNamesAFileLoads",
                 "format \"\"\n  tag \"\"\n  tag \"!DOCTYPE\"\n  tag \"H\\xE9\"\n  tag \"A \"\n  tag \"X\\x00 \\x01\"\n"
                 "    sub \"*a b*\" name \"\\x80 \\x01\"",
                 "format \"\" max 0 flags none\n  tag \"\" flags none\n  tag \"!DOCTYPE\" flags none\n"
                 "  tag \"H\\xE9\" flags none\n  tag \"A \" flags none\n  tag \"X\\x00 \\x01\" flags none\n"
                 "    sub \"*a b*\" name \"\\x80 \\x01\" flags none\n"},
        TextCase{"DeepLevelsByNumber",
                 "format \"\"\n tag \"A\"\n    sub \"2\"\n      sub \"3\"\n        sub \"4\"\n          sub \"5\"\n"
                 "            sub \"6\"\n              sub \"7\"\n                sub \"8\"\n                sub:9 \"9\"\n"
                 "sub:10 \"10\"\n    sub \"back at 2\"",
                 "format \"\" max 0 flags none\n  tag \"A\" flags none\n    sub \"2\" flags none\n"
                 "      sub \"3\" flags none\n        sub \"4\" flags none\n          sub \"5\" flags none\n"
                 "            sub \"6\" flags none\n              sub \"7\" flags none\n"
                 "                sub \"8\" flags none\n                sub:9 \"9\" flags none\n"
                 "                sub:10 \"10\" flags none\n    sub \"back at 2\" flags none\n"}),
    [](const testing::TestParamInfo<TextCase>& row) { return row.param.Name; });

// A format with count tags, one a line.
std::string TagLines(int count) {
    std::string text = "format \"*.htm\"\n";
    for (int i = 0; i < count; ++i) text += "  tag \"T" + std::to_string(i) + "\"\n";
    return text;
}

std::string SubTagLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "    sub \"*" + std::to_string(i) + "*\"\n";
    return text;
}

// A text the reader must refuse: the 1-based line it must name and a fragment of its error.
struct BadTextCase {
    std::string Name;
    std::string Text;
    std::size_t Line;
    std::string ErrorPart;
    friend void PrintTo(const BadTextCase& c, std::ostream* out) { *out << c.Name; }
};

class BadRuleText : public testing::TestWithParam<BadTextCase> {};

TEST_P(BadRuleText, IsRefusedWithItsLine) {
    TRuleTree rules;
    // The tree starts with one format. The size check below can then tell that a refused text left
    // the tree unchanged rather than cleared or partly filled.
    rules.Formats.Add(TagRule{});
    const RuleTextResult result = ReadRuleTreeText(GetParam().Text, rules);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Line, GetParam().Line);
    EXPECT_NE(result.Error.find(GetParam().ErrorPart), std::string::npos) << result.Error;
    EXPECT_EQ(rules.Formats.Size(), 1u) << "the tree is left as it was";
}

// Refusals cover keywords, nesting, quoting, escapes, length and count limits, flags, repeated or
// misplaced fields, and tag names the tag-settings file reader would take for damage. An escape
// needs exactly two hex digits, so "\x4" is as unknown as "\n".
INSTANTIATE_TEST_SUITE_P(
    Table, BadRuleText,
    testing::Values(
        BadTextCase{"UnknownKeyword", "# c\nformats \"x\"", 2, "format, tag or sub"},
        BadTextCase{"TagBeforeFormat", "tag \"P\"", 1, "before any format"},
        BadTextCase{"SubWithoutParent", "format \"\"\n    sub \"x\"", 2, "no parent"},
        BadTextCase{"OddIndentation", "format \"\"\n  tag \"P\"\n     sub \"x\"", 3, "two spaces a level"},
        BadTextCase{"MissingQuotes", "format *.htm", 1, "double quotes"},
        BadTextCase{"UnclosedText", "format \"*.htm", 1, "not closed"},
        BadTextCase{"UnknownEscape", "format \"\\n\"", 1, "unknown escape"},
        BadTextCase{"ShortHexEscape", "format \"\\x4\"", 1, "unknown escape"},
        BadTextCase{"NameTooLong", "format \"\"\n  tag \"ABCDEFGHIJK\"", 2, "at most 10 bytes"},
        BadTextCase{"PatternTooLong", "format \"" + std::string(256, 'p') + "\"", 1, "at most 255 bytes"},
        BadTextCase{"UnknownFlag", "format \"\" flags tfRemoveTags", 1, "unknown flag 'tfRemoveTags'"},
        BadTextCase{"FlagsWithoutAny", "format \"\" flags", 1, "flags needs"},
        BadTextCase{"FieldTwice", "format \"\" replace \"a\" replace \"b\"", 1, "given twice"},
        BadTextCase{"MaxAndName", "format \"\" max 1 name \"x\"", 1, "not a field"},
        BadTextCase{"MaxNotANumber", "format \"\" max ten", 1, "whole number"},
        BadTextCase{"NameOnATag", "format \"\"\n  tag \"P\" name \"Q\"", 2, "not a field"},
        BadTextCase{"BadLevelNumber", "format \"\"\n  tag \"P\"\nsub:1 \"x\"", 3, "level N of 2"},
        BadTextCase{"TextRunsIntoAWord", "format \"a\"b", 1, "space is expected"},
        // Names the tag-settings file's reader takes for damage.
        BadTextCase{"TagNameWithASpace", "format \"\"\n  tag \"A B\"", 2, "tag name \"A B\" would make the file damaged"},
        BadTextCase{"TagNameWithAByteAbove7F", "format \"\"\n  tag \"P\"\n  tag \"\xc3\xa9T\"", 3, "\"\\xC3\\xA9T\""},
        BadTextCase{"TagNameWithAnEscapedByteAbove7F", "format \"\"\n  tag \"\\x80T\"", 2, "would make the file damaged"},
        BadTextCase{"TagNameWithAControlByte", "format \"\"\n  tag \"A\\x01B\"", 2, "would make the file damaged"},
        BadTextCase{"TagNameWithAnEndTagSlash", "format \"\"\n  tag \"/P\"", 2, "would make the file damaged"},
        BadTextCase{"TagNameWithAHyphen", "format \"\"\n  tag \"MY-TAG\" flags none", 2, "only A-Z, a-z, 0-9, ! and ?"},
        BadTextCase{"TooManyTags", TagLines(65536), 65537, "more than 65535 tags in one format"},
        BadTextCase{"TooManySubTags", "format \"\"\n  tag \"P\"\n" + SubTagLines(65536), 65538,
                    "more than 65535 sub tags in one tag"}),
    [](const testing::TestParamInfo<BadTextCase>& row) { return row.param.Name; });

}  // namespace
}  // namespace trimora
