// Whether a compressed page still reads as its original.
//
// Both pages are parsed by gumbo, an HTML5 parser, and compared; the page
// reads the same when all of these agree:
//  - the document mode (no-quirks, limited quirks, quirks), the doctype and
//    the declared character set;
//  - the element tree: names, namespaces, attributes and their values as
//    parsed. A script or style block whose content was compressed is
//    compared by its token comparator instead of byte for byte; nothing else
//    is excused: a removed doctype or META, a renamed or removed tag or a
//    changed attribute is a difference;
//  - the rendered text of each block: within each block-level box of the
//    default rendering, the text of its inline content joined across inline
//    elements, whitespace runs collapsed to one space, trimmed at the edges
//    of the block and around BR. The title reads as the document's title
//    (collapsed, trimmed); PRE, TEXTAREA, LISTING, PLAINTEXT and XMP keep
//    their text exactly. Whitespace-only text between blocks, in HEAD and
//    inside table structure does not count, nor whitespace inside
//    formatting elements the parser re-created on its own;
//  - a page not in UTF-8 is decoded by its declared or detected character
//    set before it is parsed, so a changed byte of an ISO-8859-1 page shows.
// The parser records no errors, and its memory, its time and the nesting
// depth of the tree are bounded; a page beyond them cannot be verified,
// which fails like a page that differs. The first difference is reported as
// a path such as "html>body>div:2>p", what differs and both values.
#include "page_verify.h"

#include <gumbo.h>
#include <iconv.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "char_class.h"
#include "js_verify.h"
#include "token_verify.h"
#include "utf8.h"

namespace trimora {

namespace {

// ---------------------------------------------------------------------------
// Character sets

struct TEncoding {
    std::string_view Name;   // as the Encoding standard names it
    const char* IconvName;   // nullptr: UTF-8 or windows-1252, decoded here
    bool AsciiCompatible;    // bytes below 0x80 are ASCII
};

// Entries 0 to 3 are taken by address below as Utf8, Windows1252, Utf16Le and Utf16Be, so they
// must stay first and in this order; every other entry is reached by its Name through
// FindEncodingByName, which is how the names on the right of Labels are resolved.
constexpr std::array<TEncoding, 33> Encodings{{
    {"UTF-8", nullptr, true}, {"windows-1252", nullptr, true},
    {"UTF-16LE", "UTF-16LE", false}, {"UTF-16BE", "UTF-16BE", false},
    {"ISO-8859-2", "ISO-8859-2", true}, {"ISO-8859-3", "ISO-8859-3", true},
    {"ISO-8859-4", "ISO-8859-4", true}, {"ISO-8859-5", "ISO-8859-5", true},
    {"ISO-8859-6", "ISO-8859-6", true}, {"ISO-8859-7", "ISO-8859-7", true},
    {"ISO-8859-8", "ISO-8859-8", true}, {"ISO-8859-10", "ISO-8859-10", true},
    {"ISO-8859-13", "ISO-8859-13", true}, {"ISO-8859-14", "ISO-8859-14", true},
    {"ISO-8859-15", "ISO-8859-15", true}, {"ISO-8859-16", "ISO-8859-16", true},
    {"windows-874", "CP874", true}, {"windows-1250", "CP1250", true},
    {"windows-1251", "CP1251", true}, {"windows-1253", "CP1253", true},
    {"windows-1254", "CP1254", true}, {"windows-1255", "CP1255", true},
    {"windows-1256", "CP1256", true}, {"windows-1257", "CP1257", true},
    {"windows-1258", "CP1258", true}, {"KOI8-R", "KOI8-R", true},
    {"KOI8-U", "KOI8-U", true}, {"Shift_JIS", "CP932", true},
    {"EUC-JP", "EUC-JP", true}, {"ISO-2022-JP", "ISO-2022-JP", false},
    {"gb18030", "GB18030", true}, {"Big5", "BIG5-HKSCS", true},
    {"EUC-KR", "CP949", true},
}};

// One entry each, so an encoding is known by its address.
constexpr const TEncoding* Utf8 = &Encodings[0];
constexpr const TEncoding* Windows1252 = &Encodings[1];
// UTF-16 is only reached through a byte order mark in SniffEncoding: no label in Labels names it,
// and EncodingForLabel turns every UTF-16 label into Utf8.
constexpr const TEncoding* Utf16Le = &Encodings[2];
constexpr const TEncoding* Utf16Be = &Encodings[3];

// Labels as browsers read them; ISO-8859-1 and ASCII are read as windows-1252.
constexpr std::array<std::pair<std::string_view, std::string_view>, 63> Labels{{
    {"utf-8", "UTF-8"}, {"utf8", "UTF-8"}, {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"}, {"unicode20utf8", "UTF-8"}, {"x-unicode20utf8", "UTF-8"},
    {"windows-1252", "windows-1252"}, {"iso-8859-1", "windows-1252"}, {"iso8859-1", "windows-1252"},
    {"iso_8859-1", "windows-1252"}, {"latin1", "windows-1252"}, {"l1", "windows-1252"},
    {"ascii", "windows-1252"}, {"us-ascii", "windows-1252"}, {"cp1252", "windows-1252"},
    {"x-cp1252", "windows-1252"}, {"cp819", "windows-1252"}, {"ibm819", "windows-1252"},
    {"iso-ir-100", "windows-1252"}, {"csisolatin1", "windows-1252"}, {"ansi_x3.4-1968", "windows-1252"},
    {"iso-8859-2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"}, {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"}, {"iso-8859-5", "ISO-8859-5"}, {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"}, {"greek", "ISO-8859-7"}, {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"}, {"iso-8859-10", "ISO-8859-10"}, {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"}, {"iso-8859-15", "ISO-8859-15"}, {"latin9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"}, {"iso-8859-11", "windows-874"}, {"windows-874", "windows-874"},
    {"windows-1250", "windows-1250"}, {"windows-1251", "windows-1251"}, {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"}, {"iso-8859-9", "windows-1254"}, {"latin5", "windows-1254"},
    {"windows-1255", "windows-1255"}, {"windows-1256", "windows-1256"}, {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"}, {"koi8-r", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-u", "KOI8-U"},
    {"shift_jis", "Shift_JIS"}, {"shift-jis", "Shift_JIS"}, {"sjis", "Shift_JIS"},
    {"windows-31j", "Shift_JIS"}, {"euc-jp", "EUC-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
    {"gbk", "gb18030"}, {"gb2312", "gb18030"}, {"gb18030", "gb18030"}, {"big5", "Big5"},
    {"euc-kr", "EUC-KR"},
}};

// The five whitespace bytes of HTML; a vertical tab is not among them, so it counts as visible
// text everywhere in this file.
constexpr bool IsAsciiSpace(unsigned char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Empty or all-space input gives an empty view; the result always points into the same buffer as
// s.
std::string_view TrimSpace(std::string_view s) noexcept {
    while (!s.empty() && IsAsciiSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && IsAsciiSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Exact, case-sensitive match against Name, so the right-hand names in Labels must be spelled
// exactly as in Encodings or the label resolves to nullptr.
const TEncoding* FindEncodingByName(std::string_view name) {
    for (const TEncoding& e : Encodings)
        if (e.Name == name) return &e;
    return nullptr;
}

// Returns nullptr for a label it does not know, which makes ReadMeta yield nothing and lets the
// prescan go on to later META elements.
const TEncoding* EncodingForLabel(std::string_view label) {
    label = TrimSpace(label);
    if (EqualsNoCase(label, "x-user-defined")) return Windows1252;
    // A page that declares UTF-16 in its own bytes is ASCII-compatible, so it is not UTF-16.
    if (label.size() >= 6 && EqualsNoCase(label.substr(0, 6), "utf-16")) return Utf8;
    if (EqualsNoCase(label, "unicodefffe") || EqualsNoCase(label, "ucs-2") || EqualsNoCase(label, "unicode"))
        return Utf8;
    // Labels are matched without case after trimming, so " Latin1 " finds windows-1252.
    for (const auto& [name, encoding] : Labels)
        if (EqualsNoCase(label, name)) return FindEncodingByName(encoding);
    return nullptr;
}

// The value after "charset=" in a META's content, as browsers extract it.
std::optional<std::string_view> CharsetFromContent(std::string_view content) {
    // Where the next search for "charset" starts; a match that is not followed by '=' is skipped,
    // and the search resumes just past it.
    std::size_t at = 0;
    for (;;) {
        std::size_t found = std::string_view::npos;
        // The window needs seven bytes, so content shorter than that never matches.
        for (std::size_t i = at; i + 7 <= content.size(); ++i)
            if (EqualsNoCase(content.substr(i, 7), "charset")) { found = i; break; }
        if (found == std::string_view::npos) return std::nullopt;
        at = found + 7;
        while (at < content.size() && IsAsciiSpace(static_cast<unsigned char>(content[at]))) ++at;
        // "charset" followed by anything but optional spaces and '=' (as in "charsetx=") is not a
        // match; the loop looks for the next one.
        if (at >= content.size() || content[at] != '=') continue;
        ++at;
        while (at < content.size() && IsAsciiSpace(static_cast<unsigned char>(content[at]))) ++at;
        // "charset=" at the very end gives no value.
        if (at >= content.size()) return std::nullopt;
        // A quoted value runs to the same quote: "text/html; charset='koi8-r'" gives koi8-r; a
        // quote that is never closed gives no value at all.
        if (content[at] == '"' || content[at] == '\'') {
            const std::size_t close = content.find(content[at], at + 1);
            if (close == std::string_view::npos) return std::nullopt;
            return content.substr(at + 1, close - at - 1);
        }
        // An unquoted value ends at a space or ';': "text/html;charset=utf-8; x" gives utf-8.
        std::size_t end = at;
        while (end < content.size() && !IsAsciiSpace(static_cast<unsigned char>(content[end])) && content[end] != ';')
            ++end;
        return content.substr(at, end - at);
    }
}

// The prescan of a page's first 1024 bytes for a META that names its
// character set, as a browser does for a file that comes without one.
class TPrescan {
public:
    // Only the first 1024 bytes are scanned; a META further in is not seen, and the page falls
    // back to the guess in SniffEncoding.
    explicit TPrescan(std::string_view bytes) : bytes_(bytes.substr(0, std::min<std::size_t>(bytes.size(), 1024))) {}

    // Returns the first META that names a known encoding; nullptr at the end of the bytes or where
    // a comment or other markup is never closed.
    const TEncoding* Run() {
        while (at_ < bytes_.size()) {
            // The search for "-->" starts two bytes in, so "<!-->" closes itself.
            if (StartsWith("<!--")) {
                const std::size_t close = bytes_.find("-->", at_ + 2);
                if (close == std::string_view::npos) return nullptr;
                at_ = close + 3;
                continue;
            }
            // The byte after "<meta" must be a space or '/', so "<metadata" is not taken for a
            // META.
            if (StartsWithNoCase("<meta") && at_ + 5 < bytes_.size() &&
                (IsAsciiSpace(Byte(at_ + 5)) || Byte(at_ + 5) == '/')) {
                at_ += 5;
                // A META that names nothing usable leaves at_ on its '>' (or the end), and the
                // scan goes on from there.
                if (const TEncoding* found = ReadMeta()) return found;
                continue;
            }
            // Any other tag: its name is skipped and its attributes are read and dropped, so a '<'
            // or "<meta" inside a quoted value is not taken as markup; the ++at_ then steps past
            // the tag's '>'.
            if (Byte(at_) == '<' && (IsLetter(at_ + 1) || (Byte(at_ + 1) == '/' && IsLetter(at_ + 2)))) {
                while (at_ < bytes_.size() && !IsAsciiSpace(Byte(at_)) && Byte(at_) != '>') ++at_;
                std::string_view name, value;
                while (ReadAttribute(name, value)) {}
                ++at_;
                continue;
            }
            // Other markup, including "</" not followed by a letter, is skipped to its next '>'.
            if (StartsWith("<!") || StartsWith("</") || StartsWith("<?")) {
                const std::size_t close = bytes_.find('>', at_);
                if (close == std::string_view::npos) return nullptr;
                at_ = close + 1;
                continue;
            }
            ++at_;
        }
        return nullptr;
    }

private:
    // Past the end it gives 0, which is neither a space, a letter, '/' nor '>', so every
    // look-ahead such as at_ + 5 stays inside the bytes.
    unsigned char Byte(std::size_t i) const { return i < bytes_.size() ? static_cast<unsigned char>(bytes_[i]) : 0; }
    // ASCII letters only; a byte of 0x80 or above never starts a tag name here.
    bool IsLetter(std::size_t i) const { return LowerAscii(Byte(i)) >= 'a' && LowerAscii(Byte(i)) <= 'z'; }
    bool StartsWith(std::string_view s) const { return bytes_.substr(at_, s.size()) == s; }
    bool StartsWithNoCase(std::string_view s) const { return EqualsNoCase(bytes_.substr(at_, s.size()), s); }

    const TEncoding* ReadMeta() {
        bool gotPragma = false;
        std::optional<bool> needPragma;
        std::optional<std::string_view> charset;
        bool seenHttpEquiv = false, seenContent = false, seenCharset = false;
        std::string_view name, value;
        while (ReadAttribute(name, value)) {
            if (EqualsNoCase(name, "http-equiv") && !seenHttpEquiv) {
                seenHttpEquiv = true;
                if (EqualsNoCase(value, "content-type")) gotPragma = true;
            } else if (EqualsNoCase(name, "content") && !seenContent) {
                seenContent = true;
                if (!charset) {
                    if (auto found = CharsetFromContent(value)) { charset = found; needPragma = true; }
                }
            } else if (EqualsNoCase(name, "charset") && !seenCharset) {
                seenCharset = true;
                charset = value;
                needPragma = false;
            }
        }
        // needPragma stays unset when neither attribute gave a charset.
        if (!needPragma || !charset || (*needPragma && !gotPragma)) return nullptr;
        return EncodingForLabel(*charset);
    }

    // One attribute of a tag; false at its '>' or the end of the bytes.
    // Names and values are compared without case, so they stay as written.
    bool ReadAttribute(std::string_view& name, std::string_view& value) {
        while (at_ < bytes_.size() && (IsAsciiSpace(Byte(at_)) || Byte(at_) == '/')) ++at_;
        // At '>' the position is left on it, so the caller sees the end of the tag.
        if (at_ >= bytes_.size() || Byte(at_) == '>') return false;
        const std::size_t nameStart = at_;
        // Cleared first, so an attribute with no value reports an empty one.
        value = {};
        // the first byte may be '=': it belongs to the name
        ++at_;
        // The name runs to '=', a space, '/' or '>'.
        while (at_ < bytes_.size() && Byte(at_) != '=' && !IsAsciiSpace(Byte(at_)) && Byte(at_) != '/' &&
               Byte(at_) != '>')
            ++at_;
        name = bytes_.substr(nameStart, at_ - nameStart);
        while (at_ < bytes_.size() && IsAsciiSpace(Byte(at_))) ++at_;
        // No '=' after the name and its spaces: an attribute without a value; at the end of the
        // bytes Byte gives 0, so false is returned there.
        if (Byte(at_) != '=') return at_ < bytes_.size();
        ++at_;
        while (at_ < bytes_.size() && IsAsciiSpace(Byte(at_))) ++at_;
        // '=' as the last byte gives nothing more.
        if (at_ >= bytes_.size()) return false;
        const unsigned char quote = Byte(at_);
        if (quote == '"' || quote == '\'') {
            const std::size_t close = bytes_.find(static_cast<char>(quote), at_ + 1);
            // An unclosed quote takes the rest of the bytes, which also ends Run's loop.
            if (close == std::string_view::npos) { at_ = bytes_.size(); return false; }
            value = bytes_.substr(at_ + 1, close - at_ - 1);
            at_ = close + 1;
            return true;
        }
        // "name=>" gives an empty value and leaves the '>' for the next call, which then returns
        // false.
        if (quote == '>') return true;
        const std::size_t valueStart = at_;
        while (at_ < bytes_.size() && !IsAsciiSpace(Byte(at_)) && Byte(at_) != '>') ++at_;
        value = bytes_.substr(valueStart, at_ - valueStart);
        return at_ < bytes_.size();
    }

    std::string_view bytes_;
    // Position of the scan in bytes_, shared by Run, ReadMeta and ReadAttribute.
    std::size_t at_ = 0;
};

// True for empty text; any byte of 0x80 or above makes it false.
bool IsAscii(std::string_view text) noexcept {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The defaults are an undeclared UTF-8 page with nothing to strip.
struct TSniffed {
    const TEncoding* Encoding = Utf8;
    bool Declared = false;   // by a byte order mark or a META
    // Bytes of byte order mark that Decode removes before decoding.
    std::size_t BomLength = 0;
};

// A byte order mark wins over any META; a META wins over the guess; the guess is UTF-8 when the
// bytes are valid UTF-8 and windows-1252 otherwise, and is not Declared.
TSniffed SniffEncoding(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return {Utf8, true, 3};
    if (bytes.substr(0, 2) == "\xFF\xFE") return {Utf16Le, true, 2};
    if (bytes.substr(0, 2) == "\xFE\xFF") return {Utf16Be, true, 2};
    // A META leaves the bytes whole: BomLength stays 0.
    if (const TEncoding* declared = TPrescan(bytes).Run()) return {declared, true, 0};
    return {IsValidUtf8(bytes) ? Utf8 : Windows1252, false, 0};
}


// Code points for the bytes 0x80 to 0x9F, indexed by the byte minus 0x80.
constexpr std::array<std::uint16_t, 32> Windows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes below 0x80 are copied, 0x80 to 0x9F go through the table, and 0xA0 to 0xFF become the code
// point of the same number; 0xE9, for one, becomes U+00E9, two bytes of UTF-8. The reserve of one
// and a half times the input is only a first size.
void DecodeWindows1252(std::string_view bytes, std::string& out) {
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) out.push_back(ch);
        else AppendUtf8(out, c < 0xA0 ? Windows1252High[c - 0x80] : c);
    }
}

// Bytes iconv cannot read become U+FFFD, one per byte (per unit in UTF-16).
bool DecodeWithIconv(std::string_view bytes, const TEncoding& encoding, std::string& out) {
    // Only called for encodings with an IconvName; false when iconv cannot open the set, which
    // VerifyPage reports as a character set that cannot be read.
    iconv_t converter = iconv_open("UTF-8", encoding.IconvName);
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    // How far to step past a byte iconv rejects: two bytes for UTF-16 (not ASCII-compatible, name
    // starting with 'U'), one byte for everything else, ISO-2022-JP included.
    const std::size_t unit = encoding.AsciiCompatible || encoding.IconvName[0] != 'U' ? 1 : 2;
    // Twice the input plus 64 is a first guess; room grows it when iconv runs out of space.
    out.resize(bytes.size() * 2 + 64);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t written = 0;
    // Makes sure at least need bytes are free after written, growing to twice the size plus need.
    const auto room = [&](std::size_t need) {
        if (out.size() - written < need) out.resize(out.size() * 2 + need);
    };
    for (;;) {
        char* to = out.data() + written;
        std::size_t toLeft = out.size() - written;
        // With no input left, a null input pointer asks iconv to write what it still holds, such
        // as a closing shift sequence; an empty page takes this path at once.
        const std::size_t result = iconv(converter, inLeft > 0 ? &in : nullptr, &inLeft, &to, &toLeft);
        // iconv advances to past what it did write even when it fails, so written is updated
        // before the result is looked at.
        written = static_cast<std::size_t>(to - out.data());
        if (result != static_cast<std::size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        // E2BIG means only the output was full: in and inLeft have already advanced, so growing
        // and calling again loses nothing.
        if (errno == E2BIG) { room(out.size()); continue; }
        // EILSEQ or EINVAL: one replacement character for the bytes iconv would not take.
        room(3);
        std::memcpy(out.data() + written, "\xEF\xBF\xBD", 3);
        written += 3;
        // EINVAL is an incomplete sequence at the very end of the input: after its one replacement
        // character nothing is left to read.
        if (errno == EINVAL) break;  // cut short at the end
        // Never steps past the end: a lone odd byte of a UTF-16 page skips only that byte.
        const std::size_t skip = std::min(unit, inLeft);
        in += skip;
        inLeft -= skip;
    }
    iconv_close(converter);
    // The output is cut back from its working size to what was written.
    out.resize(written);
    return true;
}

struct TDecoded {
    TSniffed Sniffed;
    // Text may point into Storage, so it is valid only while this TDecoded lives.
    std::string_view Text;  // UTF-8, the page itself when it is UTF-8 already
    std::string Storage;
};

// The byte order mark is removed before anything is read, so a page and its copy without one
// decode alike.
bool Decode(std::string_view bytes, TDecoded& decoded) {
    decoded.Sniffed = SniffEncoding(bytes);
    bytes.remove_prefix(decoded.Sniffed.BomLength);
    const TEncoding& encoding = *decoded.Sniffed.Encoding;
    // UTF-8, or ASCII-only bytes in an ASCII-compatible set, is handed to the parser unchanged,
    // with no copy and no check of its bytes.
    if (&encoding == Utf8 || (encoding.AsciiCompatible && IsAscii(bytes))) {
        decoded.Text = bytes;
        return true;
    }
    // windows-1252 is decoded here and cannot fail; every other set goes through iconv.
    if (&encoding == Windows1252) DecodeWindows1252(bytes, decoded.Storage);
    else if (!DecodeWithIconv(bytes, encoding, decoded.Storage)) return false;
    decoded.Text = decoded.Storage;
    return true;
}

// ---------------------------------------------------------------------------
// The parser's memory

enum class TParseStop { None, Time, Memory };

// Gumbo's memory for both pages of one verification: big blocks handed out
// by bumping a cursor, with freed pieces kept on lists by size for reuse,
// all freed at once at the end. When the memory or the time runs out the
// allocator jumps back to ParseBounded, past gumbo's frames, which hold
// nothing to destroy.
struct TParseArena {
    // Class k holds pieces of (k + 1) × 8 bytes, header included: 8 to 1024 bytes.
    static constexpr std::size_t SmallClasses = 128;  // 8, 16, ... 1024 bytes
    // The 48 further classes are powers of two from 2 KiB (2^11) up to 2^58 bytes.
    static constexpr std::size_t Classes = SmallClasses + 48;
    // The thread's clock is read once per 4096 allocations, so time is checked only as often as
    // gumbo asks for memory.
    static constexpr unsigned ClockEvery = 4096;

    // Header of each block taken from malloc, chaining them so the destructor can free them all.
    struct Block {
        Block* Next;
    };

    // Bytes of block payload allowed across both parses; set by VerifyPage before the first parse.
    std::size_t Limit = 0;
    // The payload sizes of all blocks taken so far; the Block headers are not counted.
    std::size_t Taken = 0;
    double Deadline = 0;  // in this thread's processor time: a busy machine does not shorten it
    unsigned Countdown = ClockEvery;
    // Why the last parse stopped; VerifyPage reads it once ParseBounded has returned nullptr.
    TParseStop Stop = TParseStop::None;
    Block* Blocks = nullptr;
    // The rest of the current block that pieces are bumped out of; both are null until the first
    // block is opened.
    char* Cursor = nullptr;
    char* End = nullptr;
    // Size of the next shared block: 256 KiB at first, doubled at each new block up to 16 MiB.
    std::size_t NextBlockSize = 256u << 10;
    // For each size class, the last freed piece; each free piece holds the next one in its first
    // pointer-sized bytes.
    std::array<void*, Classes> FreeLists{};
    // Armed by ParseBounded before each parse and jumped to by StopParse.
    std::jmp_buf Jump{};

    TParseArena() = default;
    // Not copyable: it owns its blocks and a jump buffer tied to one call of ParseBounded.
    TParseArena(const TParseArena&) = delete;
    TParseArena& operator=(const TParseArena&) = delete;
    // Frees every block, and with them everything both parses built; a GumboOutput from this arena
    // cannot be used once it is gone.
    ~TParseArena() {
        while (Blocks != nullptr) {
            Block* next = Blocks->Next;
            std::free(Blocks);
            Blocks = next;
        }
    }
};

// Processor time of the calling thread, so the deadline holds only for parses run on the thread
// that set it.
double ThreadSeconds() noexcept {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Only valid while a parse started by ParseBounded is running, since Jump points into that call.
[[noreturn]] void StopParse(TParseArena& arena, TParseStop why) {
    arena.Stop = why;
    std::longjmp(arena.Jump, 1);
}

// The limit is checked before malloc is asked; going over it, or malloc failing, stops the parse
// as out of memory.
void* NewArenaBlock(TParseArena& arena, std::size_t bytes) {
    if (arena.Taken + bytes > arena.Limit) StopParse(arena, TParseStop::Memory);
    auto* block = static_cast<TParseArena::Block*>(std::malloc(sizeof(TParseArena::Block) + bytes));
    if (block == nullptr) StopParse(arena, TParseStop::Memory);
    arena.Taken += bytes;
    block->Next = arena.Blocks;
    arena.Blocks = block;
    // The payload starts right after the Next pointer.
    return block + 1;
}

// Each piece starts with its size class, so a freed piece finds its list.
void* ArenaAllocate(void* userdata, std::size_t size) {
    // userdata is the arena ParseBounded put into gumbo's options.
    auto& arena = *static_cast<TParseArena*>(userdata);
    if (--arena.Countdown == 0) {
        arena.Countdown = TParseArena::ClockEvery;
        if (ThreadSeconds() > arena.Deadline) StopParse(arena, TParseStop::Time);
    }
    // Eight bytes in front of each piece hold its size class.
    const std::size_t need = size + 8;
    std::size_t sizeClass, bytes;
    // Worked sizes: 20 bytes need 28, class (28 + 7) / 8 − 1 = 3, a piece of 32; 1016 bytes need
    // 1024, class 127, a piece of 1024; 1017 bytes need 1025, so shift 11 gives a 2048-byte piece
    // in class 128.
    if (need <= 8 * TParseArena::SmallClasses) {
        sizeClass = (need + 7) / 8 - 1;
        bytes = (sizeClass + 1) * 8;
    } else {
        unsigned shift = 11;
        while ((std::size_t{1} << shift) < need) ++shift;
        sizeClass = TParseArena::SmallClasses + (shift - 11);
        // A need beyond 2^58 bytes has no class and stops the parse as out of memory.
        if (sizeClass >= TParseArena::Classes) StopParse(arena, TParseStop::Memory);
        bytes = std::size_t{1} << shift;
    }
    char* piece;
    // The list holds the pointer handed out earlier, right after its header; the header is still
    // in place, so the piece starts eight bytes before it, and the next free piece is read from
    // its first bytes.
    if (void* reused = arena.FreeLists[sizeClass]) {
        std::memcpy(&arena.FreeLists[sizeClass], reused, sizeof(void*));
        piece = static_cast<char*>(reused) - 8;
    } else if (bytes > arena.NextBlockSize / 4) {
        piece = static_cast<char*>(NewArenaBlock(arena, bytes));
    } else {
        // What is left of the current block is abandoned when the piece does not fit in it.
        if (static_cast<std::size_t>(arena.End - arena.Cursor) < bytes) {
            arena.Cursor = static_cast<char*>(NewArenaBlock(arena, arena.NextBlockSize));
            arena.End = arena.Cursor + arena.NextBlockSize;
            arena.NextBlockSize = std::min<std::size_t>(arena.NextBlockSize * 2, 16u << 20);
        }
        piece = arena.Cursor;
        arena.Cursor += bytes;
    }
    // The header is eight bytes, and every piece size is a multiple of eight, so the returned
    // pointer keeps the alignment of the piece.
    const std::uint64_t header = sizeClass;
    std::memcpy(piece, &header, 8);
    return piece + 8;
}

// Nothing goes back to malloc here: a freed piece, even one with a block of its own, only goes to
// the front of its class's list for the next request of that class.
void ArenaFree(void* userdata, void* pointer) {
    if (pointer == nullptr) return;
    auto& arena = *static_cast<TParseArena*>(userdata);
    std::uint64_t sizeClass;
    std::memcpy(&sizeClass, static_cast<char*>(pointer) - 8, 8);
    std::memcpy(pointer, &arena.FreeLists[sizeClass], sizeof(void*));
    arena.FreeLists[sizeClass] = pointer;
}

// The parse of one page, or nullptr when the arena stopped it.
GumboOutput* ParseBounded(TParseArena& arena, std::string_view text) {
    // Gumbo's defaults with its memory routed through the arena.
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = ArenaAllocate;
    options.deallocator = ArenaFree;
    options.userdata = &arena;
    options.max_errors = 0;  // recorded errors copy the open elements each time
    // setjmp returns nonzero when StopParse jumps back here; the half-built tree stays in the
    // arena until it is destroyed.
    if (setjmp(arena.Jump) != 0) return nullptr;
    return gumbo_parse_with_options(&options, text.data(), text.size());
}

// ---------------------------------------------------------------------------
// How the default rendering treats an element

enum class TRole : std::uint8_t {
    Inline,  // its text joins the block's; marked where it opens and closes
    Solid,   // inline, but shows something of its own (an image, a control)
    Block,   // a box of its own (or none): its text is apart from the text around it
    Exact,   // a block whose text is kept as written
    Script,  // compared by the script comparators
    Style,   // compared by the style-sheet comparator
};

// Elements treated as a boundary of text, including ones that show no box, such as head, meta or
// template, so their text never joins the text around them; br is here too, which is what trims
// whitespace around it.
constexpr std::array<std::string_view, 75> BlockNames{
    "html", "body", "head", "title", "meta", "link", "base", "basefont", "template", "noscript",
    "noembed", "noframes", "param", "rp", "datalist", "area", "address", "article", "aside", "blockquote",
    "center", "dialog", "div", "figure", "figcaption", "footer", "form", "header", "hr", "legend",
    "main", "p", "search", "details", "summary", "dir", "dd", "dl", "dt", "menu",
    "ol", "ul", "li", "h1", "h2", "h3", "h4", "h5", "h6", "hgroup",
    "nav", "section", "fieldset", "optgroup", "option", "table", "caption", "colgroup", "col", "thead",
    "tbody", "tfoot", "tr", "td", "th", "frameset", "frame", "br", "menuitem", "isindex",
    "track", "source", "rtc", "rt", "ruby"};
// Elements whose text is kept byte for byte, nested ones included.
constexpr std::array<std::string_view, 5> ExactNames{"pre", "textarea", "listing", "plaintext", "xmp"};
// Inline elements that show something of their own, so their mark counts as visible content in the
// block's text.
constexpr std::array<std::string_view, 17> SolidNames{
    "img", "image", "input", "iframe", "embed", "object", "video", "audio", "canvas", "select",
    "button", "meter", "progress", "keygen", "applet", "marquee", "wbr"};

// Checked in this order, without case, so an unknown tag written in capitals still finds its list;
// a name in none of them is Inline.
TRole RoleByName(std::string_view name) {
    for (std::string_view n : ExactNames)
        if (EqualsNoCase(n, name)) return TRole::Exact;
    for (std::string_view n : BlockNames)
        if (EqualsNoCase(n, name)) return TRole::Block;
    for (std::string_view n : SolidNames)
        if (EqualsNoCase(n, name)) return TRole::Solid;
    if (EqualsNoCase(name, "script")) return TRole::Script;
    if (EqualsNoCase(name, "style")) return TRole::Style;
    return TRole::Inline;
}

// Built once, on first use, for every tag gumbo knows; the UNKNOWN and LAST entries stay at the
// value-initialized Inline, and unknown tags are looked up by name in RoleOf instead.
const std::array<TRole, GUMBO_TAG_LAST + 1>& RolesByTag() {
    static const std::array<TRole, GUMBO_TAG_LAST + 1> roles = [] {
        std::array<TRole, GUMBO_TAG_LAST + 1> table{};
        for (int tag = 0; tag < GUMBO_TAG_UNKNOWN; ++tag)
            table[static_cast<std::size_t>(tag)] = RoleByName(gumbo_normalized_tagname(static_cast<GumboTag>(tag)));
        return table;
    }();
    return roles;
}

// Void elements have no end tag, so an inline one gets no closing mark in Leave.
bool IsVoid(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

const GumboVector& Children(const GumboNode& node) {
    // The document and an element keep their children in different members of gumbo's union.
    return node.type == GUMBO_NODE_DOCUMENT ? node.v.document.children : node.v.element.children;
}

bool IsElement(const GumboNode& node) {
    // Template contents are walked and compared like any other element.
    return node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE;
}

// The element's name as written for tags gumbo does not know.
std::string_view ElementName(const GumboNode& node) {
    const GumboElement& element = node.v.element;
    // A tag gumbo knows gets gumbo's lowercase name.
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    // For an unknown tag the name is cut out of its source text, such as "<my-tag a=1>"; an
    // element with no source text has an empty name.
    GumboStringPiece piece = element.original_tag;
    if (piece.data == nullptr || piece.length == 0) return {};
    gumbo_tag_from_original_text(&piece);
    return {piece.data, piece.length};
}

// Unknown SVG elements get gumbo's mixed-case SVG name when it has one; every other name is
// lowercased for reports.
std::string DisplayName(const GumboNode& node) {
    std::string_view name = ElementName(node);
    if (node.v.element.tag == GUMBO_TAG_UNKNOWN && node.v.element.tag_namespace == GUMBO_NAMESPACE_SVG) {
        GumboStringPiece piece{name.data(), name.size()};
        if (const char* svgName = gumbo_normalize_svg_tagname(&piece)) return svgName;
    }
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(LowerAscii(static_cast<unsigned char>(c)));
    return lower;
}

TRole RoleOf(const GumboNode& node) {
    const GumboElement& element = node.v.element;
    // Outside HTML only script and style keep their own comparison; svg and math roots show as one
    // solid thing, and anything inside them is inline.
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) {
        if (element.tag == GUMBO_TAG_SCRIPT) return TRole::Script;
        if (element.tag == GUMBO_TAG_STYLE) return TRole::Style;
        if (element.tag == GUMBO_TAG_SVG || element.tag == GUMBO_TAG_MATH) return TRole::Solid;
        return TRole::Inline;
    }
    // Unknown HTML tags are placed by name, so a custom element named like a block one is treated
    // as a block.
    if (element.tag == GUMBO_TAG_UNKNOWN) return RoleByName(ElementName(node));
    return RolesByTag()[element.tag];
}

// True for an empty string.
bool IsBlankText(const char* text) {
    for (; *text != '\0'; ++text)
        if (!IsAsciiSpace(static_cast<unsigned char>(*text))) return false;
    return true;
}

// Case-sensitive and first match only.
const GumboAttribute* FindAttribute(const GumboNode& node, std::string_view name) {
    const GumboVector& attributes = node.v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        if (attribute->name == name) return attribute;
    }
    return nullptr;
}

// ASCII lowercase only; bytes of 0x80 and above stay as they are.
std::string LowerTrimmed(std::string_view s) {
    s = TrimSpace(s);
    std::string lower(s);
    for (char& c : lower) c = static_cast<char>(LowerAscii(static_cast<unsigned char>(c)));
    return lower;
}

enum class TScriptKind { JavaScript, VBScript, Other };

// A type attribute decides over language. "vbscript" anywhere in type gives VBScript; an empty
// type gives JavaScript; otherwise parameters after ';' are dropped, so "text/javascript;
// charset=utf-8" is JavaScript and "text/template" is Other, compared byte for byte. Without type,
// only a language mentioning vbscript changes the default of JavaScript.
TScriptKind ScriptKindOf(const GumboNode& node) {
    const GumboAttribute* type = FindAttribute(node, "type");
    const GumboAttribute* language = FindAttribute(node, "language");
    if (type != nullptr) {
        std::string value = LowerTrimmed(type->value);
        if (value.find("vbscript") != std::string::npos) return TScriptKind::VBScript;
        if (value.empty()) return TScriptKind::JavaScript;
        value = LowerTrimmed(value.substr(0, value.find(';')));
        return value == "module" || IsClassicJavaScriptType(value) ? TScriptKind::JavaScript : TScriptKind::Other;
    }
    if (language != nullptr && LowerTrimmed(language->value).find("vbscript") != std::string::npos)
        return TScriptKind::VBScript;
    return TScriptKind::JavaScript;
}

// Only a type of exactly "module", after trimming and lowercasing; parameters make it classic.
bool IsModuleScript(const GumboNode& node) {
    const GumboAttribute* type = FindAttribute(node, "type");
    return type != nullptr && LowerTrimmed(type->value) == "module";
}

// No type, an empty type or text/css makes a style sheet; anything else is compared byte for byte.
bool IsStyleSheet(const GumboNode& node) {
    const GumboAttribute* type = FindAttribute(node, "type");
    if (type == nullptr) return true;
    const std::string value = LowerTrimmed(type->value);
    return value.empty() || value == "text/css";
}

// An element's attributes, but for a type attribute that only names what
// the element is without it: classic JavaScript on a script (with no
// language attribute), text/css on a style or a style sheet's link.
std::vector<const GumboAttribute*> ComparedAttributes(const GumboNode& node) {
    const GumboVector& attributes = node.v.element.attributes;
    // Only HTML elements lose a type attribute.
    const GumboAttribute* type = node.v.element.tag_namespace == GUMBO_NAMESPACE_HTML ? FindAttribute(node, "type") : nullptr;
    bool defaultType = false;
    if (type != nullptr) {
        const std::string value = LowerTrimmed(type->value);
        switch (node.v.element.tag) {
        case GUMBO_TAG_SCRIPT:
            // type="text/javascript" is dropped; type="text/javascript; charset=x", type="module"
            // or any script that also has a language attribute keeps it.
            defaultType = !value.empty() && value != "module" && value.find(';') == std::string::npos &&
                          FindAttribute(node, "language") == nullptr && ScriptKindOf(node) == TScriptKind::JavaScript;
            break;
        case GUMBO_TAG_STYLE:
            // text/css in any case or with surrounding spaces is dropped.
            defaultType = std::string_view(type->value) == "text/css" || value == "text/css";
            break;
        case GUMBO_TAG_LINK: {
            const GumboAttribute* rel = FindAttribute(node, "rel");
            // Only when rel is exactly the single word stylesheet after trimming and lowercasing;
            // a rel of several words keeps the type.
            defaultType = value == "text/css" && rel != nullptr && LowerTrimmed(rel->value) == "stylesheet";
            break;
        }
        default:
            break;
        }
    }
    std::vector<const GumboAttribute*> kept;
    kept.reserve(attributes.length);
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        // Dropped by address, so only the first type attribute can go; the rest keep their order.
        if (!(defaultType && attribute == type)) kept.push_back(attribute);
    }
    return kept;
}

// Style and event-handler attributes of HTML elements: compared as what
// they hold, not byte for byte.
bool IsInlineCode(const GumboNode& node, const GumboAttribute& attribute) {
    // Namespaced attributes and attributes of SVG or MathML elements are compared as plain values.
    if (node.v.element.tag_namespace != GUMBO_NAMESPACE_HTML || attribute.attr_namespace != GUMBO_ATTR_NAMESPACE_NONE)
        return false;
    const std::string_view name = attribute.name;
    // Any name starting with "on" and longer than it counts, so "onclick" does and "on" alone does
    // not.
    return name == "style" || (name.size() > 2 && name.substr(0, 2) == "on");
}

// Whether two values of such an attribute hold the same; the first difference when not.
std::optional<std::string> CompareInlineCode(const GumboAttribute& x, const GumboAttribute& y) {
    // Equal bytes need no parsing.
    if (std::strcmp(x.value, y.value) == 0) return std::nullopt;
    const std::string_view name = x.name;
    // A style attribute holds a rule's declarations: compared as the body of one.
    const auto asRule = [](const char* declarations) { return std::string("*{") + declarations + "\n}"; };
    // The detail from either comparator is only passed on, prefixed with the attribute's name.
    if (auto detail = name == "style" ? CompareStyleSheets(asRule(x.value), asRule(y.value))
                                      : CompareScripts(x.value, y.value))
        return std::string(name) + " attribute differs: " + *detail;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// A tree as a stream of comparable items

enum class TItemKind : std::uint8_t { Open, Close, Text, Content, End };

struct TItem {
    // End is the default, so a default TItem is the end of the walk.
    TItemKind Kind = TItemKind::End;
    const GumboNode* Node = nullptr;  // the element; for Text the block that holds it
    std::string_view Text;            // Text: the block's text; Content: a script or style
    // Set by Flush for text held inside a PRE or another element of that kind.
    bool Exact = false;
};

// Inline elements sit in their block's text as marks between these bytes,
// which UTF-8 text never holds.
constexpr char MarkByte = '\xFF';

// Walks a tree without recursion and hands out its items one at a time:
// each element opens and closes, and the text between two block boundaries
// comes as one item, whitespace collapsed, with the inline elements in it.
class TTreeWalker {
public:
    // The document is the first frame and the first holder of text, so text that reaches no block
    // still becomes an item and is flushed when the document is left.
    TTreeWalker(const GumboNode* document, std::size_t maxDepth) : maxDepth_(maxDepth) {
        stack_.push_back({document, 0, TRole::Block});
        blocks_.push_back(document);
    }

    bool TooDeep() const { return tooDeep_; }
    // Style and event-handler attributes of inline elements, in page order.
    struct TInlineCode {
        const GumboNode* Node;
        const GumboAttribute* Attribute;
    };
    // Complete only once Next has returned End.
    const std::vector<TInlineCode>& InlineCode() const { return inlineCode_; }

    // The next item; End when the tree is done or nested too deep.
    TItem Next() {
        // Steps until the queue has something to hand out. One step queues at most four items, a
        // Flush's text plus Open, Content and Close of a script or style, which is why the queue
        // holds four.
        while (queued_ == taken_) {
            queued_ = taken_ = 0;
            // Once the tree is done or too deep, every call keeps returning End.
            if (tooDeep_ || stack_.empty()) return {};
            Step();
        }
        // The Text of an item points into the walker's buffers or gumbo's tree, so VerifyPage
        // compares each pair before asking for more.
        return queue_[taken_++];
    }

private:
    struct Frame {
        const GumboNode* Node;
        unsigned NextChild;
        TRole Role;
    };

    // No bounds check: it relies on the count of four per step.
    void Push(const TItem& item) { queue_[queued_++] = item; }

    // One event per call: the next child of the innermost open frame, or leaving that frame when
    // its children are done.
    void Step() {
        Frame& frame = stack_.back();
        const GumboVector& children = Children(*frame.Node);
        if (frame.NextChild >= children.length) {
            Leave(frame);
            stack_.pop_back();
            return;
        }
        // The index moves on before the child is handled, so the frame resumes at the next child
        // when it is back on top.
        const auto& child = *static_cast<const GumboNode*>(children.data[frame.NextChild++]);
        switch (child.type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            // CDATA and whitespace nodes count as text: whitespace still separates words and is
            // kept as written inside exact blocks.
            AddText(child.v.text.text);
            return;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            Enter(child);
            return;
        // Comments, and any other node, are skipped, so removing comments never shows as a
        // difference.
        default:  // comments
            return;
        }
    }

    void Enter(const GumboNode& node) {
        // A blank re-created formatting element is skipped with all it holds: no mark, no text.
        if ((node.parse_flags & GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT) != 0 && IsBlankReconstruction(node))
            return;
        // The stack holds the document and every open element: with MaxDepth 2, html and body
        // enter, and an element inside body sets tooDeep.
        if (stack_.size() > maxDepth_) {
            tooDeep_ = true;
            return;
        }
        const TRole role = RoleOf(node);
        switch (role) {
        case TRole::Inline:
        case TRole::Solid:
            // Inline and solid elements leave no item of their own, only a mark inside the block's
            // text.
            AddMark(node, true, role == TRole::Solid);
            break;
        case TRole::Block:
        case TRole::Exact:
            // Flush ends the text of the enclosing block, so text before and after a block are two
            // items.
            Flush();
            Push({TItemKind::Open, &node, {}, false});
            blocks_.push_back(&node);
            // Counted, not flagged, so an exact element inside another keeps the text exact until
            // both are left.
            if (role == TRole::Exact) ++exact_;
            break;
        case TRole::Script:
        case TRole::Style:
            Flush();
            Push({TItemKind::Open, &node, {}, false});
            Push({TItemKind::Content, &node, ContentOf(node), false});
            Push({TItemKind::Close, &node, {}, false});
            return;  // its children are in the content
        }
        stack_.push_back({&node, 0, role});
    }

    void Leave(const Frame& frame) {
        // The document gets no Close item; its remaining text is flushed.
        if (frame.Node->type == GUMBO_NODE_DOCUMENT) {
            Flush();
            return;
        }
        if (frame.Role == TRole::Inline || frame.Role == TRole::Solid) {
            // An inline element gets a closing mark unless it is void; an img, solid and void,
            // leaves only its opening mark.
            if (!IsVoid(frame.Node->v.element.tag)) AddMark(*frame.Node, false, false);
            return;
        }
        Flush();
        // The block's text is flushed before its Close item, and the enclosing block becomes the
        // holder of text again.
        Push({TItemKind::Close, frame.Node, {}, false});
        blocks_.pop_back();
        if (frame.Role == TRole::Exact) --exact_;
    }

    // Whitespace runs, with any marks in them, become one space followed by
    // the marks; at the edges of the block only the marks are kept.
    void AddText(const char* text) {
        // In an exact block the bytes are kept as they are: no collapsing, no pending space.
        if (exact_ > 0) {
            text_.append(text);
            return;
        }
        // Splits the text into whitespace, which only sets a pending space, and words, each placed
        // by AddVisible.
        for (const char* p = text; *p != '\0';) {
            if (IsAsciiSpace(static_cast<unsigned char>(*p))) {
                pendingSpace_ = true;
                ++p;
                continue;
            }
            const char* start = p;
            while (*p != '\0' && !IsAsciiSpace(static_cast<unsigned char>(*p))) ++p;
            AddVisible();
            text_.append(start, p);
        }
    }

    // A space is written only between two visible things, so whitespace at the start of a block is
    // dropped, and marks met in the whitespace go after the space. "a<b> c" and "a <b>c" both
    // become "a", a space, the mark of b, then "c".
    void AddVisible() {
        if (pendingSpace_ && hasVisible_) text_.push_back(' ');
        text_.append(pendingMarks_);
        pendingMarks_.clear();
        pendingSpace_ = false;
        hasVisible_ = true;
    }

    void AddMark(const GumboNode& node, bool open, bool solid) {
        // Marks of solid elements and marks in exact blocks go straight into the text; other marks
        // wait in pendingMarks_ until the next visible text places them.
        std::string& to = exact_ > 0 || solid ? text_ : pendingMarks_;
        // A solid element counts as visible content, so the pending space and marks are placed
        // before it.
        if (exact_ == 0 && solid) AddVisible();
        to.push_back(MarkByte);
        to.push_back('<');
        if (!open) to.push_back('/');
        // Written with ElementName, the name gumbo gives or the name as written, not the display
        // name.
        to.append(ElementName(node));
        if (open) {
            // Attribute names and values are part of the mark, so a changed attribute of an inline
            // element shows as a change in the block's text.
            for (const GumboAttribute* attribute : ComparedAttributes(node)) {
                to.push_back(' ');
                if (attribute->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE)
                    to.push_back(static_cast<char>('0' + attribute->attr_namespace));
                to.append(attribute->name);
                to.append("=\"");
                // Compared on their own once the walk is over.
                if (IsInlineCode(node, *attribute))
                    inlineCode_.push_back({&node, attribute});
                else
                    to.append(attribute->value);
                to.push_back('"');
            }
        }
        to.push_back('>');
        to.push_back(MarkByte);
    }

    void Flush() {
        if (exact_ == 0) {
            // Outside exact blocks, marks still waiting are kept at the end of the text, while
            // pending whitespace is dropped: that is the trimming at the end of a block; the next
            // block then starts with nothing visible.
            text_.append(pendingMarks_);
            pendingMarks_.clear();
            pendingSpace_ = false;
            hasVisible_ = false;
        }
        // A block with nothing in it yields no Text item, so an empty block and one holding only
        // whitespace compare alike.
        if (text_.empty()) return;
        // The item's view must outlive the next Flush, which the queue may hold.
        std::swap(text_, flushed_[flushIndex_]);
        Push({TItemKind::Text, blocks_.back(), flushed_[flushIndex_], exact_ > 0});
        // The two buffers take turns: the new text takes one and the old contents of that buffer
        // are cleared in text_.
        flushIndex_ ^= 1;
        text_.clear();
    }

    // A single text child is handed out as gumbo's own string; otherwise the text children are
    // joined into content_, which the next script or style overwrites.
    std::string_view ContentOf(const GumboNode& node) {
        const GumboVector& children = node.v.element.children;
        if (children.length == 1) {
            const auto& child = *static_cast<const GumboNode*>(children.data[0]);
            if (!IsElement(child) && child.type != GUMBO_NODE_COMMENT) return child.v.text.text;
        }
        content_.clear();
        for (unsigned i = 0; i < children.length; ++i) {
            const auto& child = *static_cast<const GumboNode*>(children.data[i]);
            if (!IsElement(child) && child.type != GUMBO_NODE_COMMENT) content_.append(child.v.text.text);
        }
        return content_;
    }

    // A formatting element the parser re-created that holds nothing but
    // whitespace (and more of its kind) is there for that whitespace alone.
    bool IsBlankReconstruction(const GumboNode& node) {
        // scan_ is a member so each check reuses its storage; the walk goes through nested
        // re-created elements without recursion.
        scan_.clear();
        scan_.push_back(&node);
        while (!scan_.empty()) {
            const GumboNode* at = scan_.back();
            scan_.pop_back();
            const GumboVector& children = at->v.element.children;
            for (unsigned i = 0; i < children.length; ++i) {
                const auto& child = *static_cast<const GumboNode*>(children.data[i]);
                if (child.type == GUMBO_NODE_COMMENT || child.type == GUMBO_NODE_WHITESPACE) continue;
                // Any visible text, any element not re-created by the parser, or any other node
                // makes it not blank; an empty one is blank.
                if (child.type == GUMBO_NODE_TEXT && IsBlankText(child.v.text.text)) continue;
                if (child.type == GUMBO_NODE_ELEMENT &&
                    (child.parse_flags & GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT) != 0) {
                    scan_.push_back(&child);
                    continue;
                }
                return false;
            }
        }
        return true;
    }

    // Deepest stack allowed, document frame included.
    std::size_t maxDepth_;
    bool tooDeep_ = false;
    std::vector<TInlineCode> inlineCode_;
    // The open document and elements, innermost last, each with its next child to visit.
    std::vector<Frame> stack_;
    // Holders of text, innermost last: the node a Text item is reported at.
    std::vector<const GumboNode*> blocks_;
    std::vector<const GumboNode*> scan_;
    // Items of the current step; taken_ runs up to queued_, and both restart at zero when they
    // meet.
    std::array<TItem, 4> queue_{};
    std::size_t queued_ = 0;
    std::size_t taken_ = 0;
    // Count of open exact elements.
    int exact_ = 0;
    // Text of the current block as far as it is placed.
    std::string text_;
    // The last two flushed texts, which queued Text items point into.
    std::array<std::string, 2> flushed_;
    unsigned flushIndex_ = 0;
    // Marks of inline elements that wait for the next visible text or the block's end.
    std::string pendingMarks_;
    // Whitespace was seen since the last visible text.
    bool pendingSpace_ = false;
    // The current block has visible text or a solid element, so a later space is kept.
    bool hasVisible_ = false;
    std::string content_;
};

// ---------------------------------------------------------------------------
// Reporting a difference

// "html>body>div:2>p": each element's name, and its place among the
// siblings of that name when it is not the first.
std::string PathOf(const GumboNode* node) {
    // Names are gathered from the node up to the document, which is not an element and ends the
    // loop, then joined root first.
    std::vector<std::string> parts;
    for (; node != nullptr && IsElement(*node); node = node->parent) {
        std::string part = DisplayName(*node);
        if (node->parent != nullptr) {
            const std::string_view name = ElementName(*node);
            const GumboVector& siblings = Children(*node->parent);
            std::size_t same = 1;
            // Only earlier siblings with the same tag and name are counted, so the third div among
            // them shows as "div:3" and the first as "div".
            for (unsigned i = 0; i < siblings.length && siblings.data[i] != node; ++i) {
                const auto& sibling = *static_cast<const GumboNode*>(siblings.data[i]);
                if (IsElement(sibling) && sibling.v.element.tag == node->v.element.tag &&
                    EqualsNoCase(ElementName(sibling), name))
                    ++same;
            }
            if (same > 1) part += ':' + std::to_string(same);
        }
        parts.push_back(std::move(part));
    }
    std::string path;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (!path.empty()) path.push_back('>');
        path += *part;
    }
    return path;
}

// Bytes shown of a value in a report, around the first difference.
constexpr std::size_t ShownChars = 60;

// Backs up over UTF-8 continuation bytes so a cut never splits a character; at the very end of the
// text the position is kept.
std::size_t CharStart(std::string_view s, std::size_t at) {
    while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return at;
}

// A value cut to about 60 bytes around where it first differs, in quotes.
std::string Shown(std::string_view value, std::size_t differsAt, bool quoted = true) {
    // The shown part starts 20 bytes before the difference: with differsAt 100 it shows about
    // bytes 80 to 140, with differsAt 15 it starts at 0.
    std::size_t from = differsAt > ShownChars / 3 ? CharStart(value, differsAt - ShownChars / 3) : 0;
    std::size_t to = std::min(value.size(), from + ShownChars);
    if (to < value.size()) to = CharStart(value, to);
    std::string shown = quoted ? "\"" : "";
    // A marker stands for the part that was cut off, at either edge.
    if (from > 0) shown += "\xE2\x80\xA6";
    for (char c : value.substr(from, to - from)) {
        // MarkByte is left out, so a mark shows as a plain tag such as <b>.
        if (c == MarkByte) continue;
        // Line breaks and tabs are escaped so a report stays on one line.
        if (c == '\n') shown += "\\n";
        else if (c == '\t') shown += "\\t";
        else if (c == '\r') shown += "\\r";
        else shown.push_back(c);
    }
    if (to < value.size()) shown += "\xE2\x80\xA6";
    return quoted ? shown + "\"" : shown;
}

// The offset in a where the two first differ; when one is a prefix of the other, its length: "abc"
// and "abd" give 2, "ab" and "abc" give 2.
std::size_t FirstDifference(std::string_view a, std::string_view b) {
    const auto [atA, atB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(atA - a.begin());
}

// Both values are shown around the same offset.
std::string Pair(std::string_view what, std::string_view a, std::string_view b, bool quoted = true) {
    const std::size_t at = FirstDifference(a, b);
    return std::string(what) + ": " + Shown(a, at, quoted) + " / " + Shown(b, at, quoted);
}

std::string AttributeText(const GumboAttribute& attribute) {
    return std::string(attribute.name) + "=\"" + attribute.value + "\"";
}

// A node outside the element tree, such as the document itself, gives an empty path, and the
// report is what differs alone.
VerifyResult Differs(const GumboNode* at, const std::string& what) {
    const std::string path = PathOf(at);
    return {VerifyOutcome::Differs, path.empty() ? what : path + ": " + what};
}

// The name counts as well as the tag, so two unknown tags with different names differ.
bool SameName(const GumboNode& a, const GumboNode& b) {
    return a.v.element.tag == b.v.element.tag && a.v.element.tag_namespace == b.v.element.tag_namespace &&
           EqualsNoCase(ElementName(a), ElementName(b));
}

// Every attribute, type included, byte for byte and in order; used only to recognise the sibling
// that follows.
bool SameAttributes(const GumboNode& a, const GumboNode& b) {
    const GumboVector& x = a.v.element.attributes;
    const GumboVector& y = b.v.element.attributes;
    if (x.length != y.length) return false;
    for (unsigned i = 0; i < x.length; ++i) {
        const auto& p = *static_cast<const GumboAttribute*>(x.data[i]);
        const auto& q = *static_cast<const GumboAttribute*>(y.data[i]);
        if (p.attr_namespace != q.attr_namespace || std::strcmp(p.name, q.name) != 0 || std::strcmp(p.value, q.value) != 0)
            return false;
    }
    return true;
}

// Text and comment siblings are skipped.
const GumboNode* NextElementSibling(const GumboNode& node) {
    if (node.parent == nullptr) return nullptr;
    const GumboVector& siblings = Children(*node.parent);
    for (unsigned i = static_cast<unsigned>(node.index_within_parent) + 1; i < siblings.length; ++i) {
        const auto* sibling = static_cast<const GumboNode*>(siblings.data[i]);
        if (IsElement(*sibling)) return sibling;
    }
    return nullptr;
}

std::optional<VerifyResult> CompareOpen(const GumboNode& a, const GumboNode& b) {
    // When the next element after one side matches the other side, one element is reported missing
    // or added instead: before "<p><div>" and after "<div>" gives "element missing: p".
    if (!SameName(a, b)) {
        // One element more or less reads better than two that differ.
        const GumboNode* afterA = NextElementSibling(a);
        if (afterA != nullptr && SameName(*afterA, b) && SameAttributes(*afterA, b))
            return Differs(&a, "element missing: " + DisplayName(a));
        const GumboNode* afterB = NextElementSibling(b);
        if (afterB != nullptr && SameName(a, *afterB) && SameAttributes(a, *afterB))
            return Differs(&b, "element added: " + DisplayName(b));
        return Differs(&a, "element differs: " + DisplayName(a) + " / " + DisplayName(b));
    }
    // Open items come only for block, exact, script and style elements; attributes of inline
    // elements are compared through their marks. Attributes are compared in order, so reordered
    // attributes differ.
    const std::vector<const GumboAttribute*> xs = ComparedAttributes(a);
    const std::vector<const GumboAttribute*> ys = ComparedAttributes(b);
    const std::size_t common = std::min(xs.size(), ys.size());
    for (std::size_t i = 0; i < common; ++i) {
        const GumboAttribute& x = *xs[i];
        const GumboAttribute& y = *ys[i];
        if (x.attr_namespace != y.attr_namespace || std::strcmp(x.name, y.name) != 0)
            return Differs(&a, Pair("attribute differs", AttributeText(x), AttributeText(y), false));
        if (std::strcmp(x.value, y.value) == 0) continue;
        // Style and event-handler values are compared by what they hold; any other changed value
        // is a difference.
        if (IsInlineCode(a, x)) {
            if (auto detail = CompareInlineCode(x, y)) return Differs(&a, *detail);
            continue;
        }
        return Differs(&a, Pair("attribute differs", AttributeText(x), AttributeText(y), false));
    }
    // An extra attribute is reported only after all the common ones matched.
    if (xs.size() > common) return Differs(&a, "attribute missing: " + AttributeText(*xs[common]));
    if (ys.size() > common) return Differs(&a, "attribute added: " + AttributeText(*ys[common]));
    return std::nullopt;
}

// The kind is read from the page before; the Open item ahead of this one has already matched the
// two elements' compared attributes.
std::optional<VerifyResult> CompareContent(const TItem& a, const TItem& b) {
    if (a.Text == b.Text) return std::nullopt;
    const GumboNode& node = *a.Node;
    if (node.v.element.tag == GUMBO_TAG_STYLE) {
        // A style element with another type is compared byte for byte.
        if (!IsStyleSheet(node)) return Differs(&node, Pair("style differs", a.Text, b.Text));
        if (auto detail = CompareStyleSheets(a.Text, b.Text)) return Differs(&node, "style differs: " + *detail);
        return std::nullopt;
    }
    switch (ScriptKindOf(node)) {
    case TScriptKind::JavaScript:
        // A module script and a classic one are parsed by their own rules.
        if (auto detail = CompareJavaScripts(a.Text, b.Text, IsModuleScript(node) ? ScriptKind::Module : ScriptKind::Script))
            return Differs(&node, "script differs: " + *detail);
        return std::nullopt;
    case TScriptKind::VBScript:
        if (auto detail = CompareVBScripts(a.Text, b.Text)) return Differs(&node, "script differs: " + *detail);
        return std::nullopt;
    case TScriptKind::Other:
        break;
    }
    // A script of any other type is compared byte for byte.
    return Differs(&node, Pair("script differs", a.Text, b.Text));
}

// The inline element's mark that holds the byte at `at`, if one does.
std::string_view MarkAround(std::string_view text, std::size_t at) {
    // Past the end of the text there is no mark, as when the text is a prefix of the other.
    if (at >= text.size()) return {};
    // An odd count of MarkByte before the position means it lies inside a mark. With "x", then
    // MarkByte, "<i>", MarkByte, position 3 has one MarkByte before it and gets the whole mark
    // from position 1 to 5.
    const bool inside = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), MarkByte) % 2 == 1;
    if (!inside && text[at] != MarkByte) return {};
    // The count is odd only with at least one byte before, so at − 1 cannot wrap.
    const std::size_t start = inside ? text.rfind(MarkByte, at - 1) : at;
    const std::size_t end = text.find(MarkByte, start + 1);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start + 1);
}

// A short description of an item, for items of two different kinds.
std::string Described(const TItem& item) {
    switch (item.Kind) {
    case TItemKind::Open:
    case TItemKind::Content:
        return "element " + DisplayName(*item.Node);
    case TItemKind::Text:
        return "text " + Shown(item.Text, 0);
    case TItemKind::Close:
        return "end of " + DisplayName(*item.Node);
    case TItemKind::End:
        break;
    }
    return "end of page";
}

// Close and End carry nothing to compare: element names were matched at Open, and two End items
// end the walk.
std::optional<VerifyResult> CompareItems(const TItem& a, const TItem& b) {
    if (a.Kind == b.Kind) {
        switch (a.Kind) {
        case TItemKind::Open:
            return CompareOpen(*a.Node, *b.Node);
        case TItemKind::Text: {
            if (a.Text == b.Text) return std::nullopt;
            const std::size_t at = FirstDifference(a.Text, b.Text);
            const auto markA = MarkAround(a.Text, at);
            const auto markB = MarkAround(b.Text, at);
            // A difference inside marks on both sides is reported as the inline element that
            // differs, not as text.
            if (!markA.empty() && !markB.empty())
                return Differs(a.Node, Pair("inline element differs", markA, markB));
            return Differs(a.Node, Pair("text differs", a.Text, b.Text));
        }
        case TItemKind::Content:
            return CompareContent(a, b);
        case TItemKind::Close:
        case TItemKind::End:
            return std::nullopt;
        }
    }
    // When the kinds differ, a missing or added element is reported first, then missing or added
    // text, then both items as they are; an End item has no node, so the other item's node gives
    // the path.
    if (a.Kind == TItemKind::Open) return Differs(a.Node, "element missing: " + DisplayName(*a.Node));
    if (b.Kind == TItemKind::Open) return Differs(b.Node, "element added: " + DisplayName(*b.Node));
    if (a.Kind == TItemKind::Text) return Differs(a.Node, "text missing: " + Shown(a.Text, 0));
    if (b.Kind == TItemKind::Text) return Differs(b.Node, "text added: " + Shown(b.Text, 0));
    return Differs(a.Node != nullptr ? a.Node : b.Node, Described(a) + " / " + Described(b));
}

std::string_view ModeName(GumboQuirksModeEnum mode) {
    switch (mode) {
    case GUMBO_DOCTYPE_NO_QUIRKS: return "no-quirks";
    case GUMBO_DOCTYPE_LIMITED_QUIRKS: return "limited-quirks";
    case GUMBO_DOCTYPE_QUIRKS: return "quirks";
    }
    // For a value outside the three modes.
    return "?";
}

std::optional<VerifyResult> CompareDocuments(const GumboDocument& a, const GumboDocument& b) {
    // The document mode is compared before the doctype, so a changed doctype that also changes the
    // mode is reported as the mode.
    if (a.doc_type_quirks_mode != b.doc_type_quirks_mode)
        return VerifyResult{VerifyOutcome::Differs, "document mode differs: " + std::string(ModeName(a.doc_type_quirks_mode)) +
                                                        " / " + std::string(ModeName(b.doc_type_quirks_mode))};
    // The readable doctype is built only for the report; the comparison below uses gumbo's fields
    // byte for byte.
    const auto doctype = [](const GumboDocument& d) {
        if (!d.has_doctype) return std::string("none");
        std::string text = "<!DOCTYPE " + std::string(d.name);
        // Empty identifiers are left out of the shown doctype.
        if (*d.public_identifier != '\0') text += " PUBLIC \"" + std::string(d.public_identifier) + "\"";
        if (*d.system_identifier != '\0') text += " \"" + std::string(d.system_identifier) + "\"";
        return text + ">";
    };
    if (a.has_doctype != b.has_doctype || std::strcmp(a.name, b.name) != 0 ||
        std::strcmp(a.public_identifier, b.public_identifier) != 0 ||
        std::strcmp(a.system_identifier, b.system_identifier) != 0)
        return VerifyResult{VerifyOutcome::Differs, Pair("doctype differs", doctype(a), doctype(b))};
    return std::nullopt;
}

// Every failure to verify starts with the same words.
VerifyResult CannotVerify(std::string why) { return {VerifyOutcome::CannotVerify, "cannot verify: " + std::move(why)}; }

// Rounded to a tenth and printed without trailing zeros: 12.34 shows as 12.3.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::round(value * 10) / 10);
    return text;
}

}  // namespace

// Parameters must be removed first: "text/javascript; charset=utf-8" is not found here, which is
// why ScriptKindOf cuts at ';'.
bool IsClassicJavaScriptType(std::string_view type) {
    static constexpr std::string_view Types[] = {
        "text/javascript", "application/javascript", "application/ecmascript", "application/x-ecmascript",
        "application/x-javascript", "text/ecmascript", "text/x-ecmascript", "text/x-javascript", "text/jscript",
        "text/livescript", "text/javascript1.0", "text/javascript1.1", "text/javascript1.2", "text/javascript1.3",
        "text/javascript1.4", "text/javascript1.5"};
    const std::string value = LowerTrimmed(type);
    return std::find(std::begin(Types), std::end(Types), value) != std::end(Types);
}

// Only sniffs; nothing is decoded.
TPageEncoding PageEncoding(std::string_view page) {
    const TEncoding& encoding = *SniffEncoding(page).Encoding;
    return {encoding.Name, encoding.AsciiCompatible};
}

VerifyResult VerifyPage(std::string_view input, std::string_view output, const PageVerifyLimits& limits) {
    // Identical bytes pass at once, without parsing, even a page that could not be verified.
    if (input == output) return {};
    TDecoded before, after;
    // Decoding fails only when iconv cannot open the set.
    if (!Decode(input, before))
        return CannotVerify("the character set " + std::string(before.Sniffed.Encoding->Name) + " cannot be read");
    if (!Decode(output, after))
        return CannotVerify("the character set " + std::string(after.Sniffed.Encoding->Name) + " cannot be read");
    // An undeclared character set is a guess from the bytes; the text it gives is compared below.
    if ((before.Sniffed.Declared || after.Sniffed.Declared) && before.Sniffed.Encoding != after.Sniffed.Encoding)
        return {VerifyOutcome::Differs, "character set differs: " + std::string(before.Sniffed.Encoding->Name) +
                                            " / " + std::string(after.Sniffed.Encoding->Name)};
    // Pages of 4 GB or more are refused before either is parsed.
    if (before.Text.size() >= UINT32_MAX || after.Text.size() >= UINT32_MAX)
        return CannotVerify("the page is larger than 4 GB");

    const std::size_t totalBytes = before.Text.size() + after.Text.size();
    // The budgets grow with both pages together: with BaseSeconds 2 and SecondsPerMegabyte 1,
    // pages of 3 MB in all get 5 s.
    const double seconds = limits.BaseSeconds + limits.SecondsPerMegabyte * static_cast<double>(totalBytes) / 1e6;
    // One arena for both parses: the two share the memory and the time, and the first tree stays
    // valid while the second is built. Both trees are freed with the arena when VerifyPage
    // returns.
    TParseArena arena;
    arena.Limit = limits.BaseMemory + limits.MemoryPerInputByte * totalBytes;
    arena.Deadline = ThreadSeconds() + seconds;
    GumboOutput* parsedBefore = ParseBounded(arena, before.Text);
    // The second page is parsed only when the first was; a null result means the arena stopped it,
    // and Stop says why.
    GumboOutput* parsedAfter = parsedBefore != nullptr ? ParseBounded(arena, after.Text) : nullptr;
    if (parsedAfter == nullptr) {
        if (arena.Stop == TParseStop::Time) return CannotVerify("the parser took longer than " + Number(seconds) + " s");
        // The limit is shown in whole MiB, rounded down.
        return CannotVerify("the parser needed more memory than " + std::to_string(arena.Limit >> 20) + " MB");
    }

    // The document mode and the doctype are compared before the trees.
    if (auto differs = CompareDocuments(parsedBefore->document->v.document, parsedAfter->document->v.document))
        return *differs;
    // The two walks go in lockstep, one item from each per round.
    TTreeWalker walkBefore(parsedBefore->document, limits.MaxDepth);
    TTreeWalker walkAfter(parsedAfter->document, limits.MaxDepth);
    for (;;) {
        const TItem a = walkBefore.Next();
        const TItem b = walkAfter.Next();
        // Checked before comparing: a walker that is too deep returns End, and two of them would
        // otherwise compare as equal pages.
        if (walkBefore.TooDeep() || walkAfter.TooDeep())
            return CannotVerify("elements nested deeper than " + std::to_string(limits.MaxDepth));
        if (auto differs = CompareItems(a, b)) return *differs;
        // CompareItems returned nothing, so when a is End, b is End as well.
        if (a.Kind == TItemKind::End) break;
    }
    const auto& codeBefore = walkBefore.InlineCode();
    const auto& codeAfter = walkAfter.InlineCode();
    // Once every text item matched, the marks named the same style and event-handler attributes in
    // the same order, so the two lists pair up one by one.
    for (std::size_t i = 0; i < codeBefore.size() && i < codeAfter.size(); ++i) {
        if (auto detail = CompareInlineCode(*codeBefore[i].Attribute, *codeAfter[i].Attribute))
            return Differs(codeBefore[i].Node, *detail);
    }
    // The same result as identical bytes.
    return {};
}

}  // namespace trimora
