#pragma once

// The style-sheet minifier: a sheet read by the CSS tokenizer into tokens
// and written back with only the whitespace, semicolons and quotes it needs,
// values of known properties in their shortest form and adjacent rules
// merged. It reads the sheet to its end or gives up: a sheet it cannot read
// cleanly is left to the byte compressor, which never makes it worse.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_buffer.h"

namespace trimora {

// How far the minifier read a sheet; anything but Ok leaves the output as it was.
enum class StyleMinifyStatus : std::uint8_t {
    Ok,
    BadString,   // a line break inside a string, or a string or comment still open at the end
    BadUrl,      // an unquoted url( ) holding a quote, parenthesis, space or control byte
    Unbalanced,  // a block or bracket still open at the end, or a '}' that closes nothing
    ClosingTag,  // a kept comment holds "</style", which would end a page's style block
    TooLarge,    // 4 GiB or more
};

// The sentence for a status, such as "a string is not closed"; empty for Ok.
std::string_view StyleMinifyStatusText(StyleMinifyStatus status) noexcept;

struct StyleMinifyResult {
    StyleMinifyStatus Status = StyleMinifyStatus::Ok;
    std::size_t Offset = 0;  // the input offset where reading stopped, when not Ok

    [[nodiscard]] bool Ok() const noexcept { return Status == StyleMinifyStatus::Ok; }
};

// What the minifier may do; see the tf* flags of the same names.
struct StyleMinifyOptions {
    bool KeepLicense = false;  // "/*!" comments stay (tfKeepLicense)
    bool Values = false;       // values of known properties shortened (tfStyleValues)
    bool Merge = false;        // adjacent rules merged (tfStyleMerge)
    bool StyleBlock = false;   // the sheet is a page's style block: "</style" is never written
};

// The options a rule's flags ask for.
StyleMinifyOptions StyleMinifyOptionsFrom(std::uint32_t flags, bool styleBlock) noexcept;

// Shared with the style-sheet check, which reads rewritten values as equal:
// a colour name's 0xRRGGBB (for the names the minifier writes or reads), or
// -1; and a number's shortest form ("0.50" -> ".5"), written into buffer
// when it is shorter, or the number itself.
std::int32_t StyleColourByName(std::string_view name) noexcept;
// Whether a rule's selectors allow merging it with the rules next to it
// (see SelectorsMergeable in the minifier), and how many rules back a merge
// may reach.
bool StyleSelectorsMergeable(std::string_view prelude);
// Whether a minified selector list has only type, universal, class and id
// selectors joined by ' ', '>' and ',': one no browser drops.
bool StyleSelectorPlain(std::string_view selector) noexcept;
inline constexpr std::size_t StyleMergeDepth = 8;
std::string_view ShortestStyleNumber(std::string_view number, char* buffer, std::size_t room) noexcept;
// A number of milliseconds as seconds in shortest form ("500" -> ".5"); empty when it cannot say.
std::string_view StyleMillisecondsAsSeconds(std::string_view number, char* buffer, std::size_t room) noexcept;

// One token of a style sheet; offsets into the sheet being read.
struct TStyleToken {
    std::uint32_t Start = 0;
    std::uint32_t End = 0;
    std::uint8_t Kind = 0;
    std::uint8_t Flags = 0;  // whitespace or a comment before it
};

// Minifies sheets one after another, reusing its buffers; one per thread.
class TStyleMinifier {
public:
    // A whole sheet (a .css file or a style block's content), appended to
    // out. On failure out is as it was.
    StyleMinifyResult MinifySheet(std::string_view sheet, const StyleMinifyOptions& options, std::string& out);

    // A declaration list as a style="" attribute holds it ("color : red ;
    // margin : 0px"), without braces, appended to out. Declarations are
    // minified as inside a rule: "color:red;margin:0". A '{' that opens a
    // block of its own or a '}' fails as Unbalanced. On failure out is as it was.
    StyleMinifyResult MinifyDeclarations(std::string_view declarations, const StyleMinifyOptions& options,
                                         std::string& out);
    // The same, appended to a byte buffer (the markup pass's output); bytes
    // past its size on entry may be overwritten even on failure.
    StyleMinifyResult MinifySheet(std::string_view sheet, const StyleMinifyOptions& options, TByteBuffer& out);
    StyleMinifyResult MinifyDeclarations(std::string_view declarations, const StyleMinifyOptions& options,
                                         TByteBuffer& out);

private:
    StyleMinifyResult Run(std::string_view text, const StyleMinifyOptions& options, TByteBuffer& out,
                          bool declarationsOnly);
    StyleMinifyResult RunIntoString(std::string_view text, const StyleMinifyOptions& options, std::string& out,
                                    bool declarationsOnly);
    std::vector<TStyleToken> tokens_;
    int rounds_ = 0;  // runs over its own output after cutting repeated rules
};

}  // namespace trimora
