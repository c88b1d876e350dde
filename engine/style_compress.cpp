// Style sheets: every whitespace run becomes one SPACE, and the spaces around
// the separators , : ; { } go. Quoted strings are data: "..." and '...' (a
// backslash protecting the byte after it, ending at the matching quote or at
// a line break) are copied byte for byte. Comments are ordinary text unless
// the rule removes them (tfStyleComments); "/*!" comments are copied as they
// stand when the rule keeps them (tfKeepLicense).

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "byte_scan.h"
#include "char_class.h"
#include "markup_pass.h"
#include "style_minify.h"

namespace trimora {

namespace {
// The shortcut's byte classes: whitespace, separators, and the tag brackets,
// quotes and slashes (which may open a comment) that stop it.
constexpr std::uint8_t StyleSpace = 1;
constexpr std::uint8_t StyleStop = 2;
constexpr std::uint8_t StyleSeparator = 3;
constexpr std::array<std::uint8_t, 256> StyleRunClasses = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned char c : std::string_view("\t\n\r ")) table[c] = StyleSpace;
    for (unsigned char c : std::string_view(",:;{}")) table[c] = StyleSeparator;
    for (unsigned char c : std::string_view("<>\"'/\\")) table[c] = StyleStop;
    return table;
}();
// Bytes that may open a string or a comment, or end a comment.
constexpr std::array<bool, 256> OpensStringOrComment = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("\"'/")) table[c] = true;
    return table;
}();
// What ends the shortcut inside a string.
constexpr std::array<bool, 256> StringStops = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("\"'\\\n\r<")) table[c] = true;
    return table;
}();
// Bytes that can stand inside one name, number or colour.
bool IsWordByte(std::uint8_t c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '%' || c == '#' || c == '\\' || c >= 0x80;
}
bool IsHexDigit(std::uint8_t c) noexcept {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
// Bytes an unquoted url(…) holds: no whitespace, quote, parenthesis or control byte.
bool IsUnquotedUrlByte(std::uint8_t c) noexcept {
    return c > Space && c != 0x7F && c != '"' && c != '\'' && c != '(' && c != ')';
}

// The first '{', ';' or '}' from at on, or size. In code, strings, comments
// and escaped bytes are passed over (".a :hover[t=';']{"), as the
// compressor reads them; inside a comment every byte is read.
std::int64_t SelectorEndFrom(const std::uint8_t* input, std::int64_t size, std::int64_t at, bool inComment) {
    while (at < size) {
        const std::uint8_t c = input[at];
        if (c == '{' || c == ';' || c == '}') return at;
        ++at;
        if (inComment) continue;
        if (c == '\\') {
            ++at;
        } else if (c == '"' || c == '\'') {
            while (at < size && input[at] != c && !IsLineBreak(input[at])) at += input[at] == '\\' ? 2 : 1;
            ++at;
        } else if (c == '/' && at < size && input[at] == '*') {
            const std::int64_t star = at++;  // "/*/" ends nothing
            while (at < size && !(input[at] == '/' && input[at - 1] == '*' && at - 1 > star)) ++at;
            ++at;
        }
    }
    return size;
}
}  // namespace

// Whether the ':' written at colon ends a custom property's name: "--" and
// name bytes back to where the declaration begins.
bool TMarkupPass::NamesCustomProperty(std::int64_t colon) const noexcept {
    const auto isNameByte = [](std::uint8_t c) { return IsWordByte(c) && c != '.' && c != '%' && c != '#'; };
    std::int64_t at = colon;
    while (at > 0 && isNameByte(OutAt(at - 1))) --at;
    if (colon - at < 3 || OutAt(at) != '-' || OutAt(at + 1) != '-') return false;
    return at == 0 || OutAt(at - 1) == '{' || OutAt(at - 1) == ';' || OutAt(at - 1) == Space;
}

bool TMarkupPass::ClosingTagFollows(std::int64_t at, std::string_view name) const noexcept {
    if (name.empty()) return false;
    const std::int64_t after = at + 1 + static_cast<std::int64_t>(name.size());
    if (after >= InputSize || input_[at] != '/') return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (UpperAscii(input_[at + 1 + static_cast<std::int64_t>(i)]) != static_cast<std::uint8_t>(name[i]))
            return false;
    return IsWhitespace(input_[after]) || input_[after] == Greater;
}

// Entered right after the opening quote was written. Copies up to and
// including the closing quote, or up to and including a line break that is
// not escaped (which ends a string in a style sheet: moving the next line
// up would put it in the string). The block's closing tag ends it unread.
void TMarkupPass::CopyStyleString(std::uint8_t quote, std::string_view contentName) {
    while (InputLeft()) {
        const std::int64_t start = inPos_;
        std::int64_t i = start;
        while (i < InputSize && !StringStops[input_[i]]) ++i;
        if (i != start) {
            WriteBytes(input_ + start, static_cast<std::size_t>(i - start));
            Column += i - start;
            PrevChar = i - start >= 2 ? input_[i - 2] : CurChar;
            CurChar = input_[i - 1];
            inPos_ = i;
        }
        if (!InputLeft()) return;
        const std::uint8_t c = input_[inPos_];
        if (c == Less && ClosingTagFollows(inPos_ + 1, contentName)) return;
        PrevChar = CurChar;
        CurChar = ReadInput();
        Write(CurChar);
        ++Column;
        if (CurChar == quote) return;
        if (IsLineBreak(CurChar)) {
            CurChar = Space;  // whitespace after it collapses into it
            return;
        }
        if (CurChar == '\\' && InputLeft()) {
            // "\"" and "\<line break>" belong to the string.
            PrevChar = CurChar;
            CurChar = ReadInput();
            Write(CurChar);
            ++Column;
        }
    }
}

// Entered with the input on the '*' of "/*": skips the comment up to and
// including "*/", or up to the block's closing tag, or to the end.
void TMarkupPass::SkipStyleComment(std::string_view contentName) {
    std::int64_t at = inPos_ + 1;
    while (at < InputSize) {
        if (input_[at] == '/' && input_[at - 1] == '*' && at - 1 > inPos_) {
            ++at;
            break;
        }
        if (input_[at] == Less && ClosingTagFollows(at + 1, contentName)) break;
        ++at;
    }
    inPos_ = at;
}

// Entered with "/" written and the input on the '*' of "/*!": copies the
// comment as it stands, "*/" included.
void TMarkupPass::CopyStyleComment(std::string_view contentName) {
    const std::int64_t start = inPos_;
    SkipStyleComment(contentName);
    WriteBytes(input_ + start, static_cast<std::size_t>(inPos_ - start));
    Column += inPos_ - start;
    CurChar = input_[inPos_ - 1];
    PrevChar = inPos_ - start >= 2 ? input_[inPos_ - 2] : Nul;
}

// Entered with the '\' of an escape written: copies what it escapes as it
// stands, one byte ("\ ", "\:", "\"") or up to six hex digits and the one
// whitespace that may end them ("\31 0"). The bytes after see a part of a
// name before them: whitespace there is a combinator of its own (".\31  .y",
// ".x\  .y"), and no separator takes the escape's SPACE. A '\' at a line's
// end escapes nothing, but a SPACE after it would: its line break stays.
// Answers the byte to count as the last one written.
std::uint8_t TMarkupPass::CopyStyleEscape() {
    const std::int64_t start = inPos_;
    if (IsLineBreak(input_[start])) {
        ReadInput();
        Write(input_[start]);
        ++Column;
        PrevChar = CurChar = Space;  // whitespace after it is dropped
        return input_[start];
    }
    std::int64_t end = start + 1;
    if (IsHexDigit(input_[start])) {
        while (end < InputSize && end - start < 6 && IsHexDigit(input_[end])) ++end;
        if (end < InputSize && IsWhitespace(input_[end]))
            end += input_[end] == '\r' && end + 1 < InputSize && input_[end + 1] == '\n' ? 2 : 1;
    }
    WriteBytes(input_ + start, static_cast<std::size_t>(end - start));
    Column += end - start;
    inPos_ = end;
    PrevChar = CurChar = '\\';
    return CurChar;
}

// The end of a style block's content: the '<' of "</NAME" followed by
// whitespace, '/' or '>' (any case), where a browser ends it even inside a
// string or comment; or the end of the input.
std::int64_t StyleBlockEnd(const std::uint8_t* input, std::int64_t size, std::int64_t from, std::string_view name) {
    for (std::int64_t at = from; at < size; ++at) {
        const void* less = std::memchr(input + at, '<', static_cast<std::size_t>(size - at));
        if (less == nullptr) break;
        at = static_cast<const std::uint8_t*>(less) - input;
        const std::int64_t after = at + 2 + static_cast<std::int64_t>(name.size());
        if (after >= size || input[at + 1] != '/') continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = UpperAscii(input[at + 2 + static_cast<std::int64_t>(i)]) == static_cast<std::uint8_t>(name[i]);
        if (same && (IsWhitespace(input[after]) || input[after] == '/' || input[after] == Greater || input[after] == '\f'))
            return at;
    }
    return size;
}

void TMarkupPass::MinifyStyle(bool block) {
    if ((contentFlags_ & tfStyleMinify) == 0 || MaxLength > 0) return CompressStyle();
    std::int64_t end = InputSize;
    if (block) end = StyleBlockEnd(input_, InputSize, inPos_, NormalizeTagName(TagText.Stored()).View());
    thread_local TStyleMinifier minifier;
    const std::string_view sheet(reinterpret_cast<const char*>(input_ + inPos_), static_cast<std::size_t>(end - inPos_));
    // Written straight into the output from outPos_ on; the room past it
    // that the pass had stays.
    const std::size_t room = output_.size();
    output_.resize_uninitialized(static_cast<std::size_t>(outPos_));
    const StyleMinifyResult result = minifier.MinifySheet(sheet, StyleMinifyOptionsFrom(contentFlags_, block), output_);
    const std::int64_t written = static_cast<std::int64_t>(output_.size());
    output_.resize_uninitialized(std::max(room, output_.size()));
    if (!result.Ok()) {
        if (note_.empty()) {
            const std::int64_t at = inPos_ + static_cast<std::int64_t>(result.Offset);
            const std::int64_t line = 1 + std::count(input_, input_ + at, static_cast<std::uint8_t>('\n'));
            note_ = "style sheet at line " + std::to_string(line) + " compressed without minifying: " +
                    std::string(StyleMinifyStatusText(result.Status));
        }
        return CompressStyle();
    }
    outPos_ = written;
    inPos_ = end;
    CurChar = PrevChar = Nul;
}

void TMarkupPass::CompressStyle() {
    CurChar = Nul;
    std::uint8_t lastWritten = Nul;
    ContentTag = TagText;
    const PatternString contentName = NormalizeTagName(ContentTag.Stored());
    const bool removeComments = (contentFlags_ & tfStyleComments) != 0;
    const bool keepLicense = (contentFlags_ & tfKeepLicense) != 0;
    // Inside a comment that stays: compressed as text, but quotes open no string.
    bool inComment = false;
    bool closingTagNext = false;  // the last '<' opens the block's closing tag
    std::int64_t commentOpenedAt = 0;  // the input position of its '*'
    const std::int64_t blockStart = inPos_;
    // Inside an unquoted url(…) "/*" opens no comment ("url(x/*y*/z.png)"):
    // the bytes before the slash back to "url(" are all such as it holds. A
    // scan goes back no further than where the last one began, whose answer
    // then holds, so a run of comments costs one pass.
    std::int64_t urlScanFrom = -1;
    bool urlScanAnswer = false;
    const auto inUnquotedUrl = [&](std::int64_t slash) {
        std::int64_t at = slash;
        while (at > blockStart && IsUnquotedUrlByte(input_[at - 1])) {
            if (at == urlScanFrom) return urlScanAnswer;
            --at;
        }
        std::int64_t open = at - 1;  // "url(  x"
        while (open >= blockStart && IsWhitespace(input_[open])) --open;
        urlScanFrom = slash;
        urlScanAnswer = open - 3 >= blockStart && input_[open] == '(' && (input_[open - 3] | 0x20) == 'u' &&
                        (input_[open - 2] | 0x20) == 'r' && (input_[open - 1] | 0x20) == 'l' &&
                        (open - 4 < blockStart || !IsWordByte(input_[open - 4]));
        return urlScanAnswer;
    };
#if TRIMORA_SSE2
    const TVectorSet styleStopVectors(ByteSet('<', '>', '"', '\'', '/', '\\'));
    const TVectorSet spaceVectors(ByteSet(' '));
    const TVectorSet otherSpaceVectors(ByteSet('\t', '\n', '\r'));
    const TVectorSet separatorVectors(ByteSet(',', ':', ';', '{', '}'));
#endif
    while (InputLeft()) {
        if (fastPaths_ && !InTag && CurChar != Less) {
            // A run without tags, quotes and slashes: copied with its
            // whitespace collapsed and the spaces around separators gone, as
            // the steps below would. A colon after a SPACE stops it (whether
            // that SPACE stays needs a look ahead).
            const std::uint8_t* in = input_;
            const std::int64_t start = inPos_;
            std::int64_t i = start;
            std::uint8_t* out = OutputRoom(InputSize - i);
            std::int64_t o = outPos_;
            std::int64_t written = 0;  // bytes written, for Column
            std::uint8_t current = CurChar;
            std::uint8_t last = lastWritten;
            bool dropSpace = current == Space || IsStyleSeparator(current);
            while (i < InputSize) {
#if TRIMORA_SSE2
                if (InputSize - i >= 16) {
                    // Sixteen bytes at a time while every byte stays as it
                    // is: no stop, no TAB, CR or LF, no SPACE after
                    // whitespace or a separator, no separator after whitespace.
                    const __m128i chunk = LoadChunk(in + i);
                    const unsigned stops = styleStopVectors.Mask(chunk);
                    const unsigned spaces = spaceVectors.Mask(chunk);
                    const unsigned otherSpaces = otherSpaceVectors.Mask(chunk);
                    const unsigned separators = separatorVectors.Mask(chunk);
                    const unsigned whitespace = spaces | otherSpaces;
                    const unsigned afterSpace = ((whitespace << 1) | (last == Space ? 1u : 0u)) & 0xFFFFu;
                    const unsigned afterDropping = (((whitespace | separators) << 1) | (dropSpace ? 1u : 0u)) & 0xFFFFu;
                    const unsigned changed =
                        stops | otherSpaces | (spaces & afterDropping) | (separators & afterSpace);
                    const int same = changed == 0 ? 16 : std::countr_zero(changed);
                    if (same != 0) {
                        StoreChunk(out + o, chunk);
                        o += same;
                        i += same;
                        written += same;
                        current = last = in[i - 1];
                        dropSpace = current == Space || IsStyleSeparator(current);
                    }
                    if (same == 16) continue;
                    if (IsWhitespace(in[i])) {
                        // A whitespace run, however long, is one SPACE or none.
                        const std::uint8_t* runEnd = FindNotAny(in + i, in + InputSize, ByteSet(' ', '\t', '\n', '\r'));
                        if (last == ':' && runEnd != in + InputSize && (*runEnd == ';' || *runEnd == '}')) break;
                        if (!dropSpace) {
                            out[o++] = Space;
                            ++written;
                            last = Space;
                        }
                        current = Space;
                        dropSpace = true;
                        i = runEnd - in;
                        continue;
                    }
                }
#endif
                const std::uint8_t c = in[i];
                const std::uint8_t kind = StyleRunClasses[c];
                if (kind == StyleStop) break;
                if (kind == StyleSpace) {
                    current = Space;
                    if (!dropSpace) {
                        out[o++] = Space;
                        ++written;
                        last = Space;
                    }
                    dropSpace = true;
                } else if (kind == StyleSeparator) {
                    if (last == ':' && current == Space && (c == ';' || c == '}')) break;  // maybe "--x: ;"
                    if (last == Space) {
                        if (c == ':') break;
                        --o;  // the SPACE before a separator goes
                    }
                    out[o++] = c;
                    ++written;
                    current = last = c;
                    dropSpace = true;
                } else {
                    current = last = c;
                    out[o++] = c;
                    ++written;
                    dropSpace = false;
                }
                ++i;
            }
            if (i != start) {
                lastWritten = last;
                Column += written;
                outPos_ = o;
                inPos_ = i;
                PrevChar = i - start >= 2 ? (IsWhitespace(in[i - 2]) ? Space : in[i - 2]) : CurChar;
                CurChar = current;
                if (!InputLeft()) break;
            }
        }
        PrevChar = CurChar;
        CurChar = ReadInput();
        if (IsWhitespace(CurChar)) CurChar = Space;

        // '\' makes the byte after it part of a name, whitespace and
        // separators included; the '<' of the block's closing tag it cannot take.
        const bool escapeOpens = CurChar == '\\' && !InTag && !inComment && InputLeft() &&
                                 !(input_[inPos_] == Less && ClosingTagFollows(inPos_ + 1, contentName.View()));
        bool quoteOpens = false;
        if (!OpensStringOrComment[CurChar] || InTag) {
            // the usual byte
        } else if (CurChar != '/') {
            quoteOpens = !inComment;
        } else if (inComment) {
            inComment = !(PrevChar == '*' && inPos_ - 2 > commentOpenedAt);
        } else if (InputLeft() && input_[inPos_] == '*') {
            // '/*' ... '*/'
            const bool licence = inPos_ + 1 < InputSize && input_[inPos_ + 1] == '!';
            if (licence && keepLicense) {
                Write('/');
                ++Column;
                CopyStyleComment(contentName.View());
                lastWritten = CurChar;
                continue;
            }
            if (removeComments && inUnquotedUrl(inPos_ - 1)) {
                Write('/');
                ++Column;
                CopyStyleComment(contentName.View());
                lastWritten = CurChar;
                continue;
            }
            if (removeComments) {
                // Gone as if it had never been there; only between two bytes
                // that would run into one token ("1px/**/2px", "a/**/(x)",
                // "a//**/*b") an empty comment keeps them apart.
                SkipStyleComment(contentName.View());
                CurChar = PrevChar;
                const std::uint8_t next = InputLeft() ? input_[inPos_] : Nul;
                if (PrevChar != Space && ((IsWordByte(lastWritten) && (IsWordByte(next) || next == '(')) ||
                                          (lastWritten == '/' && next == '*'))) {
                    WriteBytes(reinterpret_cast<const std::uint8_t*>("/**/"), 4);
                    Column += 4;
                    CurChar = lastWritten = '/';
                }
                continue;
            }
            inComment = true;
            commentOpenedAt = inPos_;
        }

        if ((CurChar == ';' || CurChar == '}') && PrevChar == Space && lastWritten == ':' &&
            NamesCustomProperty(outPos_ - 1)) {
            // "--x: ;": an empty custom property keeps its SPACE, which
            // browsers need to read it.
            Write(Space);
            ++Column;
        }
        if (PrevChar == Space && CurChar == Space) {
            // a run of whitespace: one SPACE stays
        } else if (IsStyleSeparator(PrevChar) && CurChar == Space) {
            // no space after a separator
        } else {
            if (IsStyleSeparator(CurChar) && lastWritten == Space) {
                // "color : red" loses the space before the colon, but in a
                // selector ("div ::selection", ".x :hover") it is a descendant
                // combinator. A colon belongs to a selector when the first of
                // "{", ";" and "}" after it in the input is "{". Remembering
                // where the last look-ahead ended keeps the pass linear.
                bool keepSpace = false;
                if (CurChar == ':') {
                    TStyleLookAhead& ahead = inComment ? styleCommentLookAhead_ : styleLookAhead_;
                    if (!(ahead.From <= inPos_ && inPos_ <= ahead.At)) {
                        ahead.From = inPos_;
                        ahead.At = SelectorEndFrom(input_, InputSize, inPos_, inComment);
                        ahead.Found = ahead.At < InputSize ? input_[ahead.At] : Nul;
                    }
                    keepSpace = ahead.Found == '{';
                }
                if (!keepSpace) --outPos_;
            }
            Write(CurChar);
            ++Column;
            lastWritten = CurChar;
        }
        if (escapeOpens) {
            lastWritten = CopyStyleEscape();
            continue;
        }
        if (quoteOpens) {
            CopyStyleString(CurChar, contentName.View());
            lastWritten = OutAt(outPos_ - 1);
            continue;
        }

        // The block ends at the first closing tag of its name; nesting is not
        // counted. Any other '<' is an ordinary byte: "(width<600px)" opens no
        // tag in which quotes and comments would lose their meaning.
        InTag = (InTag || (PrevChar == Less && closingTagNext)) && CurChar != Greater;
        if (InTag) {
            TagText.Append(CurChar);
            continue;
        }
        if (CurChar == Less) {
            closingTagNext = ClosingTagFollows(inPos_, contentName.View());
            TagText.Clear();
            continue;
        }
        if (CurChar == Greater && closingTagNext && TagText.StartsWith('/') &&
            HasNormalizedName(TagText.Stored(), contentName.View())) {
            --outPos_;
            --inPos_;
            InTag = true;
            tagPending_ = true;
            return;
        }
    }
}

}  // namespace trimora
