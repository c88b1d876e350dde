/*
 * Converts a rule tree of formats, their tags and nested sub tags into line-based text, and reads
 * such text back. RuleTreeText walks the tree depth first and AppendNode writes one line per node,
 * with the node's level given by its keyword and indentation. ReadRuleTreeText splits text into
 * lines, ParseNode turns each line into a node and a level using TLineReader, and a stack of lists
 * places each node under the last node one level up. Fields that can be rebuilt, such as a sub
 * tag's derived name, are left out on writing and restored on reading. Once every line is read,
 * each node's ChildCount is set from its children.
 */
#include "rule_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "tag_settings_file.h"

namespace trimora {

namespace {

// It starts with '#', so the reader skips it like any comment line; nothing checks it on reading.
constexpr std::string_view Header = "# Trimora rule tree, text form 1\n";
// Nodes down to this level are indented two spaces a level; deeper ones stay at 16 spaces and
// write their level as sub:N, e.g. level 11 as sub:11.
constexpr std::size_t DeepestIndentedLevel = 8;

// Writes text between double quotes so that TLineReader::Quoted reads it back unchanged: a quote
// or backslash gets a backslash, and bytes outside printable ASCII become \xHH in upper-case hex,
// e.g. a newline as \x0A.
void AppendQuoted(std::string& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte > 0x7E) {
            out += "\\x";
            out += Hex[byte >> 4];
            out += Hex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// Writes the name of each set bit that FlagNames knows and clears that bit; any bits left over are
// written once, as lowercase hex after 0x, and zero is written as none. ParseFlags accepts all
// three forms.
void AppendFlags(std::string& out, std::uint32_t flags) {
    out += " flags";
    if (flags == 0) {
        out += " none";
        return;
    }
    for (const FlagName& flag : FlagNames) {
        if ((flags & flag.Bit) == 0) continue;
        out += ' ';
        out += flag.Name;
        flags &= ~flag.Bit;
    }
    if (flags != 0) {
        char hex[16];
        const auto end = std::to_chars(hex, hex + sizeof hex, flags, 16).ptr;
        out += " 0x";
        out.append(hex, end);
    }
}

// The name a sub tag gets from its pattern.
NameString DerivedSubTagName(const PatternString& pattern) {
    // Cuts the pattern to a name's capacity before normalizing it, so a long pattern still yields
    // a name that fits.
    return NameString(NormalizeTagName(pattern.View().substr(0, NameString::MaxSize)).View());
}

// The level chooses the keyword (format, tag, sub) and whether the pattern or the name is the
// line's first text.
void AppendNode(std::string& out, const TagProp& node, std::size_t level) {
    out.append(std::min(level, DeepestIndentedLevel) * 2, ' ');
    if (level == 0) {
        out += "format ";
        AppendQuoted(out, node.Pattern.View());
        // A format's name is written as max N only when it is exactly the decimal text of what
        // ReadMaxLength gives for it, so reading max N back through std::to_string restores the
        // same name; any other name is written quoted.
        const std::int32_t maxLength = ReadMaxLength(node.Name.View());
        if (node.Name.View() == std::to_string(maxLength)) {
            out += " max " + std::to_string(maxLength);
        } else {
            out += " name ";
            AppendQuoted(out, node.Name.View());
        }
    } else if (level == 1) {
        out += "tag ";
        AppendQuoted(out, node.Name.View());
        if (!node.Pattern.Empty()) {
            out += " pattern ";
            AppendQuoted(out, node.Pattern.View());
        }
    } else {
        // Beyond DeepestIndentedLevel the indentation stops growing, so the level goes into the
        // keyword instead.
        out += level > DeepestIndentedLevel ? "sub:" + std::to_string(level) + " " : std::string("sub ");
        AppendQuoted(out, node.Pattern.View());
        // The name is left out when it equals what ParseNode derives from the pattern for a sub
        // tag that has no name field.
        if (!(node.Name == DerivedSubTagName(node.Pattern))) {
            out += " name ";
            AppendQuoted(out, node.Name.View());
        }
    }
    if (!node.ReplaceWith.Empty()) {
        out += " replace ";
        AppendQuoted(out, node.ReplaceWith.View());
    }
    // Flags come last because ParseFlags takes every remaining word on the line.
    AppendFlags(out, node.Flags);
    out += '\n';
}

// Reads one line's tokens.
class TLineReader {
public:
    explicit TLineReader(std::string_view line) : line_(line) {}

    // Must be called first: it counts only the spaces at the start of the line and moves past
    // them.
    std::size_t Indentation() {
        std::size_t spaces = 0;
        while (at_ < line_.size() && line_[at_] == ' ') ++at_, ++spaces;
        return spaces;
    }
    bool AtEnd() {
        SkipSpaces();
        return at_ >= line_.size();
    }
    // A bare word: up to the next space.
    std::string_view Word() {
        // Returns an empty view at the end of the line; callers treat that as a missing or unknown
        // word.
        SkipSpaces();
        const std::size_t start = at_;
        while (at_ < line_.size() && line_[at_] != ' ') ++at_;
        return line_.substr(start, at_ - start);
    }
    // A quoted text; false with error set when there is none or it is malformed.
    bool Quoted(std::string& text, std::string& error) {
        SkipSpaces();
        text.clear();
        if (at_ >= line_.size() || line_[at_] != '"') return Fail(error, "a text in double quotes is expected");
        // The escapes accepted are backslash-quote, double backslash, and \x with two hex digits
        // in either case; a backslash as the last byte leaves the loop and is reported as an
        // unclosed text.
        for (++at_; at_ < line_.size(); ++at_) {
            const char c = line_[at_];
            if (c == '"') {
                ++at_;
                // The closing quote must end the line or be followed by a space, so no word can
                // run straight on from a text.
                if (at_ < line_.size() && line_[at_] != ' ') return Fail(error, "a space is expected after the text");
                return true;
            }
            if (c != '\\') {
                text += c;
                continue;
            }
            if (++at_ >= line_.size()) break;
            const char escaped = line_[at_];
            if (escaped == '"' || escaped == '\\') {
                text += escaped;
            } else if (escaped == 'x' && at_ + 2 < line_.size() && HexValue(line_[at_ + 1]) >= 0 &&
                       HexValue(line_[at_ + 2]) >= 0) {
                text += static_cast<char>(HexValue(line_[at_ + 1]) * 16 + HexValue(line_[at_ + 2]));
                at_ += 2;
            } else {
                return Fail(error, "unknown escape in a text: only \\\", \\\\ and \\xHH are known");
            }
        }
        return Fail(error, "a text is not closed by a double quote");
    }

private:
    static int HexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }
    static bool Fail(std::string& error, std::string_view message) {
        error = message;
        return false;
    }
    void SkipSpaces() {
        while (at_ < line_.size() && line_[at_] == ' ') ++at_;
    }

    std::string_view line_;
    std::size_t at_ = 0;
};

// Consumes every word up to the end of the line, so flags must be the line's last field. The word
// none adds no bits and may stand among other flags; a word of 0x plus hex digits that fit in 32
// bits is ORed in, and anything else is an error. A flags field with no words is refused.
bool ParseFlags(TLineReader& reader, std::uint32_t& flags, std::string& error) {
    flags = 0;
    bool any = false;
    while (!reader.AtEnd()) {
        const std::string_view word = reader.Word();
        any = true;
        if (word == "none") continue;
        bool known = false;
        for (const FlagName& flag : FlagNames) {
            if (word == flag.Name) {
                flags |= flag.Bit;
                known = true;
            }
        }
        if (known) continue;
        std::uint32_t bits = 0;
        if (word.size() > 2 && word.substr(0, 2) == "0x") {
            const auto [end, problem] = std::from_chars(word.data() + 2, word.data() + word.size(), bits, 16);
            if (problem == std::errc() && end == word.data() + word.size()) {
                flags |= bits;
                continue;
            }
        }
        error = "unknown flag '" + std::string(word) + "'";
        return false;
    }
    if (!any) error = "flags needs flag names, none, or bits in hexadecimal";
    return any;
}

// Refuses text longer than the field's capacity rather than cutting it, and names the field in the
// error.
template <std::size_t Capacity>
bool Store(ShortString<Capacity>& field, const std::string& text, std::string_view what, std::string& error) {
    if (text.size() > Capacity) {
        error = std::string(what) + " holds at most " + std::to_string(Capacity) + " bytes";
        return false;
    }
    field.Assign(text);
    return true;
}

// One line into a node and its level; false with error set.
bool ParseNode(std::string_view line, TagRule& node, std::size_t& level, std::string& error) {
    // Indentation is read first, but only sub uses it; format, tag and sub:N take their level from
    // the keyword alone.
    TLineReader reader(line);
    const std::size_t indentation = reader.Indentation();
    const std::string_view keyword = reader.Word();
    std::string text;
    if (keyword == "format") {
        level = 0;
    } else if (keyword == "tag") {
        level = 1;
    } else if (keyword == "sub") {
        // Four spaces give level 2 and six give level 3; an odd count, or fewer than four spaces,
        // is refused.
        level = indentation / 2;
        if (indentation % 2 != 0 || level < 2) {
            error = "a sub tag is indented by two spaces a level, at least four";
            return false;
        }
    } else if (keyword.substr(0, 4) == "sub:") {
        const std::string_view number = keyword.substr(4);
        const auto [end, problem] = std::from_chars(number.data(), number.data() + number.size(), level);
        if (problem != std::errc() || end != number.data() + number.size() || level < 2) {
            error = "sub:N needs a level N of 2 or more";
            return false;
        }
    } else {
        error = "format, tag or sub is expected, not '" + std::string(keyword) + "'";
        return false;
    }
    // The first text is the tag's name at level 1 and the pattern at every other level.
    if (!reader.Quoted(text, error)) return false;
    if (level == 1) {
        if (!Store(node.Name, text, "a tag's name", error)) return false;
    } else if (!Store(node.Pattern, text, "a pattern", error)) {
        return false;
    }
    bool named = false;
    // These are views into the line, checked so that each field word appears at most once.
    std::vector<std::string_view> seen;
    while (!reader.AtEnd()) {
        const std::string_view field = reader.Word();
        for (std::string_view before : seen) {
            if (before == field) {
                error = "'" + std::string(field) + "' is given twice";
                return false;
            }
        }
        seen.push_back(field);
        // Both max and name set the name, so whichever comes second fails the !named test and is
        // reported as not a field of this line.
        if (field == "max" && level == 0 && !named) {
            const std::string_view number = reader.Word();
            std::int32_t value = 0;
            const auto [end, problem] = std::from_chars(number.data(), number.data() + number.size(), value);
            if (number.empty() || problem != std::errc() || end != number.data() + number.size()) {
                error = "max needs a whole number";
                return false;
            }
            node.Name = std::to_string(value);
            named = true;
        } else if (field == "name" && level != 1 && !named) {
            if (!reader.Quoted(text, error) || !Store(node.Name, text, "a name", error)) return false;
            named = true;
        } else if (field == "pattern" && level == 1) {
            if (!reader.Quoted(text, error) || !Store(node.Pattern, text, "a pattern", error)) return false;
        } else if (field == "replace") {
            if (!reader.Quoted(text, error) || !Store(node.ReplaceWith, text, "a replacement", error)) return false;
        } else if (field == "flags") {
            if (!ParseFlags(reader, node.Flags, error)) return false;
        } else {
            error = "'" + std::string(field) + "' is not a field of this line";
            return false;
        }
    }
    // With neither max nor name, a format gets the name "0" and a sub tag the name derived from
    // its pattern; a tag already holds its name from its first text.
    if (!named) node.Name = level == 0 ? NameString("0") : level >= 2 ? DerivedSubTagName(node.Pattern) : node.Name;
    return true;
}

}  // namespace

// Walks the tree depth first in preorder without recursion: each stack entry is a list and the
// index of its next node, and the stack depth minus one is the level being written. Every node's
// children list is pushed even when empty, and an empty list is popped on the next pass.
std::string RuleTreeText(const TTagInfo& formats) {
    std::string out(Header);
    struct Level {
        const TTagInfo* List;
        std::size_t Next;
    };
    std::vector<Level> levels{{&formats, 0}};
    while (!levels.empty()) {
        // This reference is not used after push_back, which may move the stack's storage.
        Level& level = levels.back();
        if (level.Next == level.List->Size()) {
            levels.pop_back();
            continue;
        }
        const TagProp& node = (*level.List)[level.Next++];
        AppendNode(out, node, levels.size() - 1);
        levels.push_back({&node.Children, 0});
    }
    return out;
}

// Builds into a local tree and moves it into rules only after every line has been read, so on any
// error rules keeps what it held. The result then carries the 1-based line number and the message;
// the count includes blank and comment lines.
RuleTextResult ReadRuleTreeText(std::string_view text, TRuleTree& rules) {
    RuleTextResult result;
    TRuleTree tree;
    // The list each level's next node goes into; grows with the depth.
    std::vector<TTagInfo*> lists{&tree.Formats};
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line needs no newline. The CR removal below lets CRLF text read the same as LF
        // text.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(' ');
        // Lines holding only spaces, and lines whose first non-space byte is #, are skipped.
        if (first == std::string_view::npos || line[first] == '#') continue;

        TagRule node;
        std::size_t level = 0;
        std::string error;
        if (!ParseNode(line, node, level, error)) {
            result = {false, lineNumber, error};
            return result;
        }
        // lists has one entry more than the last node's level, so a node can go at most one level
        // deeper than the line before it; e.g. right after a tag (level 1), a sub tag at level 3
        // is refused.
        if (level >= lists.size()) {
            result = {false, lineNumber,
                      level == 1 ? "a tag comes before any format"
                                 : "this sub tag has no parent one level up (indent it two spaces deeper than its "
                                   "parent)"};
            return result;
        }
        // What the text gives is written to a tag-settings file, which must
        // load: a name the file's reader finds damaged is refused here, and so
        // is a child its count cannot record.
        if (level == 1 && !IsValidTagName(node.Name)) {
            std::string name;
            AppendQuoted(name, node.Name.View());
            result = {false, lineNumber,
                      "the tag name " + name +
                          " would make the file damaged: before its last byte a tag's name holds only A-Z, a-z, "
                          "0-9, ! and ?"};
            return result;
        }
        // Formats have no count limit; tags and sub tags stop at the largest value that
        // ChildCount's type can hold.
        if (level >= 1 && lists[level]->Size() >= std::numeric_limits<decltype(node.ChildCount)>::max()) {
            result = {false, lineNumber,
                      "more than " + std::to_string(std::numeric_limits<decltype(node.ChildCount)>::max()) +
                          (level == 1 ? " tags in one format" : " sub tags in one tag") +
                          ": the file cannot record them"};
            return result;
        }
        TagProp& added = lists[level]->Add(node);
        // Deeper lists belong to earlier siblings' subtrees, so they are dropped, and the new
        // node's children become the list for the next level.
        lists.resize(level + 1);
        lists.push_back(&added.Children);
    }
    // Each node's count is the number of its children.
    std::vector<TTagInfo*> pending{&tree.Formats};
    // Counts are set only after every node is in place, visiting every list through a stack; the
    // cast stores at most 0xFFFF.
    while (!pending.empty()) {
        TTagInfo* list = pending.back();
        pending.pop_back();
        for (std::size_t i = 0; i < list->Size(); ++i) {
            (*list)[i].ChildCount = static_cast<std::uint16_t>(std::min<std::size_t>((*list)[i].Children.Size(), 0xFFFF));
            pending.push_back(&(*list)[i].Children);
        }
    }
    rules = std::move(tree);
    return result;
}

}  // namespace trimora
