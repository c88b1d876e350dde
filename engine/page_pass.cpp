// The page pass reads the page as an HTML parser's tokenizer does (text, tags
// with their attributes, comments, raw text of script, style and the like),
// follows the open elements as the parser's tree builder would for the
// elements whose end it implies, and then writes every token again, leaving
// out what the parser supplies on its own.
//
// Wherever the page leaves the parts it models (an HTML element inside SVG
// or MathML, an end tag whose element the parser would not close the plain
// way, a formatting element closed out of order, a page larger than 4 GB)
// the rest of the page is written as it stands.

#include "page_pass.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "char_class.h"
#include "byte_scan.h"
#include "char_refs.h"
#include "markup_pass.h"
#include "page_verify.h"
#include "style_minify.h"
#include "utf8.h"

namespace trimora {

namespace {

// ---------------------------------------------------------------------------
// Elements

enum : std::uint32_t {
    pVoid = 1u << 0,          // no content and no end tag
    pBlock = 1u << 1,         // block-level (or table part) in the default rendering
    pHidden = 1u << 2,        // not rendered by default
    pKeepsSpace = 1u << 3,    // keeps whitespace by default
    pRawText = 1u << 4,       // content is raw text up to its end tag
    pClosesP = 1u << 5,       // its start tag closes an open p
    pSpecial = 1u << 6,       // the parser's "special" category
    pFormatting = 1u << 7,    // closed by the adoption agency
    pForeign = 1u << 8,       // svg, math
    pImpliedEnd = 1u << 9,    // closed by "generate implied end tags"
    pHeadContent = 1u << 10,  // belongs in head
    pPOmitAtParentEnd = 1u << 11,  // a p's end tag may go before this parent's end tag
};

enum TElem : std::uint8_t {
#define TRIMORA_ELEMENTS(X)                                                                                          \
    X(a, pFormatting) X(address, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(applet, pSpecial)              \
    X(area, pVoid | pSpecial | pHidden) X(article, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd)                \
    X(aside, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(audio, 0) X(b, pFormatting)                        \
    X(base, pVoid | pSpecial | pHidden | pHeadContent) X(basefont, pVoid | pSpecial | pHidden)                      \
    X(bgsound, pVoid | pSpecial | pHidden) X(big, pFormatting)                                                       \
    X(blockquote, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(body, pBlock | pSpecial) X(br, pVoid | pSpecial) \
    X(button, pSpecial) X(caption, pBlock | pSpecial | pPOmitAtParentEnd) X(center, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) \
    X(code, pFormatting) X(col, pVoid | pSpecial | pBlock) X(colgroup, pSpecial | pBlock)                           \
    X(datalist, pHidden) X(dd, pBlock | pClosesP | pSpecial | pImpliedEnd | pPOmitAtParentEnd) X(del, 0)             \
    X(details, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(dialog, pHidden | pClosesP | pPOmitAtParentEnd)  \
    X(dir, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(div, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) \
    X(dl, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd)                                                           \
    X(dt, pBlock | pClosesP | pSpecial | pImpliedEnd | pPOmitAtParentEnd) X(em, pFormatting)                         \
    X(embed, pVoid | pSpecial) X(fieldset, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd)                        \
    X(figcaption, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd)                                                  \
    X(figure, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(font, pFormatting)                                \
    X(footer, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(form, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) \
    X(frame, pVoid | pSpecial) X(frameset, pSpecial) X(h1, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd)         \
    X(h2, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(h3, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd)  \
    X(h4, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(h5, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd)  \
    X(h6, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(head, pHidden | pSpecial)                              \
    X(header, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(hgroup, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) \
    X(hr, pVoid | pBlock | pClosesP | pSpecial) X(html, pBlock | pSpecial) X(i, pFormatting)                        \
    X(iframe, pRawText | pSpecial) X(img, pVoid | pSpecial) X(input, pVoid | pSpecial) X(ins, 0)                     \
    X(keygen, pVoid | pSpecial) X(li, pBlock | pClosesP | pSpecial | pImpliedEnd | pPOmitAtParentEnd)               \
    X(link, pVoid | pSpecial | pHidden | pHeadContent) X(listing, pBlock | pClosesP | pSpecial | pKeepsSpace)       \
    X(main, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(map, 0) X(marquee, pSpecial) X(math, pForeign)       \
    X(menu, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(meta, pVoid | pSpecial | pHidden | pHeadContent)    \
    X(nav, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(nobr, pFormatting)                                    \
    X(noembed, pRawText | pSpecial | pHidden) X(noframes, pRawText | pSpecial | pHidden)                             \
    X(noscript, pRawText | pSpecial | pHidden | pHeadContent) X(object, pSpecial)                                    \
    X(ol, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(optgroup, pSpecial | pImpliedEnd)                      \
    X(option, pImpliedEnd) X(p, pBlock | pClosesP | pSpecial | pImpliedEnd) X(param, pVoid | pSpecial | pHidden)    \
    X(plaintext, pBlock | pClosesP | pSpecial | pRawText | pKeepsSpace) X(pre, pBlock | pClosesP | pSpecial | pKeepsSpace) \
    X(rb, pImpliedEnd) X(rp, pImpliedEnd | pHidden) X(rt, pImpliedEnd) X(rtc, pImpliedEnd) X(ruby, 0) X(s, pFormatting) \
    X(script, pRawText | pSpecial | pHidden | pHeadContent) X(search, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) \
    X(section, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(select, pSpecial) X(small, pFormatting)          \
    X(source, pVoid | pSpecial | pHidden) X(strike, pFormatting) X(strong, pFormatting)                             \
    X(style, pRawText | pSpecial | pHidden | pHeadContent)                                                           \
    X(summary, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd) X(svg, pForeign) X(table, pBlock | pClosesP | pSpecial) \
    X(tbody, pBlock | pSpecial) X(td, pBlock | pSpecial | pPOmitAtParentEnd)                                          \
    X(template, pSpecial | pHidden | pHeadContent) X(textarea, pRawText | pSpecial | pKeepsSpace)                    \
    X(tfoot, pBlock | pSpecial) X(th, pBlock | pSpecial | pPOmitAtParentEnd) X(thead, pBlock | pSpecial)             \
    X(title, pRawText | pSpecial | pHidden | pHeadContent) X(tr, pBlock | pSpecial) X(track, pVoid | pSpecial | pHidden) \
    X(tt, pFormatting) X(u, pFormatting) X(ul, pBlock | pClosesP | pSpecial | pPOmitAtParentEnd)                     \
    X(wbr, pVoid | pSpecial) X(xmp, pBlock | pClosesP | pSpecial | pRawText | pKeepsSpace)
#define TRIMORA_ELEMENT_ID(name, props) e_##name,
    TRIMORA_ELEMENTS(TRIMORA_ELEMENT_ID)
#undef TRIMORA_ELEMENT_ID
    eCount,
    eUnknown = 0xFF,
};

struct TElementRow {
    std::string_view Name;
    std::uint32_t Props;
};
constexpr TElementRow ElementRows[] = {
#define TRIMORA_ELEMENT_ROW(name, props) {#name, props},
    TRIMORA_ELEMENTS(TRIMORA_ELEMENT_ROW)
#undef TRIMORA_ELEMENT_ROW
};
#undef TRIMORA_ELEMENTS

constexpr std::uint32_t Props(std::uint8_t element) noexcept {
    return element < eCount ? ElementRows[element].Props : 0;
}

constexpr bool IsAsciiAlpha(std::uint8_t c) noexcept { return (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'z'); }
constexpr bool IsAsciiAlnum(std::uint8_t c) noexcept { return IsAsciiAlpha(c) || (c >= '0' && c <= '9'); }
// The tokenizer's whitespace: TAB, LF, FF, CR, SPACE.
constexpr bool IsHtmlSpace(std::uint8_t c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Where a tag's parts end, by byte: bit 1 ends a tag's name, 2 an
// attribute's name, 4 an unquoted value, 8 is whitespace.
constexpr std::array<std::uint8_t, 256> TagStops = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned char c : std::string_view(" \t\n\f\r")) table[c] = 1 | 2 | 4 | 8;
    table['/'] = 1 | 2;
    table['>'] = 1 | 2 | 4;
    table['='] = 2;
    return table;
}();
constexpr std::uint8_t sTagName = 1, sAttributeName = 2, sValue = 4, sSpace = 8;

std::uint8_t ElementOf(std::string_view name) noexcept {
    if (name.empty() || name.size() > 10) return eUnknown;
    char lower[10];
    for (std::size_t i = 0; i < name.size(); ++i) lower[i] = static_cast<char>(LowerAscii(static_cast<std::uint8_t>(name[i])));
    const std::string_view key(lower, name.size());
    const auto* end = std::end(ElementRows);
    const auto* found = std::lower_bound(std::begin(ElementRows), end, key,
                                         [](const TElementRow& row, std::string_view k) { return row.Name < k; });
    return found != end && found->Name == key ? static_cast<std::uint8_t>(found - std::begin(ElementRows)) : std::uint8_t{eUnknown};
}


// Whether any node under tags (however deep) has one of flags; without
// recursion, since a rules file may nest sub tags deeply.
bool AnyNodeHas(const TTagInfo& tags, std::uint32_t flags) {
    std::vector<const TTagInfo*> pending{&tags};
    while (!pending.empty()) {
        const TTagInfo& nodes = *pending.back();
        pending.pop_back();
        for (std::size_t i = 0; i < nodes.Size(); ++i) {
            if ((nodes[i].Flags & flags) != 0) return true;
            if (!nodes[i].Children.Empty()) pending.push_back(&nodes[i].Children);
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Tokens

enum class TKind : std::uint8_t { Text, StartTag, EndTag, Comment, Other, RawText };

struct TAttribute {
    std::uint32_t NameBegin = 0, NameEnd = 0;
    std::uint32_t ValueBegin = 0, ValueEnd = 0;
    std::uint8_t Quote = 0;  // '"', '\'' or 0 when unquoted
    bool HasValue = false;
};

// Pages have a token every few bytes, and the decisions walk them over and
// over: kept to 32 bytes.
struct TToken {
    std::uint32_t Begin = 0, End = 0;
    std::uint32_t FirstAttribute = 0;
    // An end tag: its element's start tag, when there is one. A start tag:
    // the nearest element around it that has a start tag. Text: the current
    // element. -1 for none, -2 for one the parser implied.
    std::int32_t Link = -1;
    std::uint32_t Flags = 0;        // the flags of the rule in force from this token on
    std::uint16_t NameLength = 0;   // a tag's name, after "<" or "</"
    std::uint16_t AttributeCount = 0;
    TKind Kind = TKind::Text;
    std::uint8_t Element = eUnknown;
    std::uint8_t Parent = eUnknown;  // an end tag: the element below its own on the stack
    std::uint8_t Effects = 0;        // start tag: what style rules may do to its element
    bool SelfClosing : 1 = false;
    bool Foreign : 1 = false;        // inside svg or math (or a tag of those)
    bool MayOmit : 1 = false;        // an end tag the parser closes in order; a start tag without attributes
    bool Omit : 1 = false;           // left out of the output
    bool AllBlocks : 1 = false;      // text, start tag: every open element is a block no rule can reach
    bool ImpliedBlocks : 1 = true;   // start tag: the elements the parser implied between it and Link are such blocks
    bool Unseen : 1 = false;         // text: where the parser drops whitespace or nothing renders it
    bool Blank : 1 = false;          // text: whitespace only
    bool NeedsEffects : 1 = false;   // start tag: its element or its end tag stands next to whitespace
    bool Ignored : 1 = false;        // a tag the parser drops: it makes no element and ends none
    bool SpaceOmit : 1 = false;      // text: whitespace that goes whatever becomes of the tags
    bool KeepTag : 1 = false;        // a tag that must stay for what it stands between

    [[nodiscard]] std::uint32_t NameBegin() const noexcept { return Begin + (Kind == TKind::EndTag ? 2 : 1); }
    [[nodiscard]] std::uint32_t NameEnd() const noexcept { return NameBegin() + NameLength; }
};
static_assert(sizeof(TToken) <= 32);

class TPagePass {
public:
    TPagePass(const TRuleTree& rules, std::int32_t formatIndex, std::span<const std::uint8_t> input,
              TByteBuffer& output, const TLayoutFacts& facts)
        : rules_(rules),
          format_(rules.Formats[static_cast<std::size_t>(formatIndex)]),
          in_(reinterpret_cast<const char*>(input.data()), input.size()),
          output_(output),
          facts_(facts) {}

    void Run();

private:
    // Reading
    void Tokenize();
    std::uint32_t ReadTag(std::uint32_t at, TToken& token);
    std::uint32_t RawTextEnd(std::uint32_t from, std::uint8_t element, std::string_view name) const;
    std::uint32_t ScriptDataEnd(std::uint32_t from) const;
    const TagProp* RuleOf(const TToken& token) noexcept;
    std::uint8_t CachedElementOf(std::string_view name) noexcept;
    std::string_view Name(const TToken& token) const { return in_.substr(token.NameBegin(), token.NameLength); }
    std::string_view AttributeValue(const TToken& token, std::string_view name) const;
    bool HasAttribute(const TToken& token, std::string_view name) const;
    std::uint8_t Effects(const TToken& start, const TAncestry& ancestry) const;
    void DecideLayout();
    bool AnyRuleHas(std::uint32_t flag) const;

    // The open elements
    struct TOpen {
        std::uint8_t Element;
        std::int32_t Token;      // its start tag, -1 when implied
    };
    void StartElement(std::int32_t index);
    void StartElementSteps(std::int32_t index);
    void EndElement(std::int32_t index);
    void Push(std::uint8_t element, std::int32_t token);
    bool InScope(std::uint8_t element, bool buttonScope) const;
    void PopThrough(std::size_t position) { stack_.resize(position); }
    // Pops what the parser closes without an end tag; a formatting element
    // among them is one it opens again later on its own: followed no further.
    void PopImplied(std::size_t position, std::uint32_t at) {
        for (std::size_t k = position; k < stack_.size(); ++k)
            if ((Props(stack_[k].Element) & pFormatting) != 0) Confused(at);
        stack_.resize(position);
    }
    void ClosePIfInButtonScope(std::uint32_t at);
    // Whether the current node is a table or a part of one that holds rows
    // or cells, not content.
    [[nodiscard]] bool InTableContext() const noexcept {
        if (stack_.empty()) return false;
        const std::uint8_t top = stack_.back().Element;
        return top == e_table || top == e_tbody || top == e_thead || top == e_tfoot || top == e_tr || top == e_colgroup;
    }
    static bool BelongsInTable(std::uint8_t element) noexcept {
        switch (element) {
        case e_caption: case e_colgroup: case e_col: case e_tbody: case e_thead: case e_tfoot: case e_tr:
        case e_td: case e_th: case e_script: case e_style: case e_template:
            return true;
        default:
            return false;
        }
    }
    void Confused(std::uint32_t at);

    // Deciding
    void DecideWhitespace();
    void DecideOmissions();
    std::size_t DecideOmissionsBefore(std::size_t end, const TToken* next, const TToken* nextNonBlank, bool settle);
    void KeepTagsBetween(std::size_t from, std::size_t to, std::vector<std::size_t>& kept);
    bool EndMayGo(const TToken& end, const TToken* next) const;

    // Writing
    void Write();
    void WriteText(const TToken& token, std::uint32_t flags);
    void WriteStartTag(const TToken& token, std::uint32_t flags);
    void AppendValue(std::string& out, std::string_view raw, bool decode) const;
    // Appends to the output, which is built in place in output_.
    void Emit(std::string_view bytes) {
        if (outSize_ + bytes.size() > output_.size())
            output_.resize_uninitialized(std::max(output_.size() * 2, outSize_ + bytes.size()));
        std::memcpy(output_.data() + outSize_, bytes.data(), bytes.size());
        outSize_ += bytes.size();
    }
    [[nodiscard]] char LastWritten() const noexcept {
        return outSize_ == 0 ? '\0' : static_cast<char>(output_[outSize_ - 1]);
    }

    const TRuleTree& rules_;
    const TagProp& format_;
    std::string_view in_;
    TByteBuffer& output_;
    const TLayoutFacts& facts_;
    std::vector<TToken, TLargeAllocator<TToken>> tokens_;
    std::vector<TAttribute, TLargeAllocator<TAttribute>> attributes_;
    std::vector<TOpen> stack_;
    static constexpr std::size_t MaxDepth = 500;
    std::size_t outSize_ = 0;
    // Names up to eight bytes, lower-cased and packed, and what they were
    // found to be: pages use a few dozen names over and over.
    struct TNameSlot {
        std::uint64_t Key = 0;
        std::uint8_t Element = eUnknown;
        const TagProp* Entry = nullptr;  // the format's tag of that name, or null
        bool Looked = false;
    };
    std::array<TNameSlot, 128> names_{};
    // Sub tags' patterns, upper-cased, by the sub tag they belong to.
    struct TPatternSlot {
        const TagProp* Rule = nullptr;
        char Text[256];
        TWildPattern Pattern;
    };
    std::array<TPatternSlot, 16> patterns_{};
    // Reused from tag to tag.
    std::string scratch_, value_, decoded_;
    TStyleMinifier styleMinifier_;
    static constexpr std::uint32_t NoVerbatim = 0xFFFFFFFFu;
    std::uint32_t verbatimFrom_ = NoVerbatim;  // input offset from which everything is copied
    bool quirksMaybe_ = true;
    bool bodySeen_ = false;
    bool headBegun_ = false;  // a head element was opened or implied
    bool htmlBegun_ = false;  // the html element was opened or implied  // body has begun: whitespace from here on may render
    bool trimEnd_ = false;  // the page ends in </body> or </html> left out: whitespace before them goes too
    bool utf8_ = false;
    int foreignDepth_ = 0;
    int templateDepth_ = 0;
};

// ---------------------------------------------------------------------------
// Reading the page

void TPagePass::Run() {
    const TPageEncoding encoding = PageEncoding(in_);
    if (!encoding.AsciiCompatible) {
        output_.assign(reinterpret_cast<const std::uint8_t*>(in_.data()), in_.size());
        return;
    }
    utf8_ = encoding.Name == "UTF-8";
    Tokenize();
    DecideLayout();
    DecideWhitespace();
    DecideOmissions();
    Write();
    output_.resize_uninitialized(outSize_);
}

void TPagePass::Confused(std::uint32_t at) { verbatimFrom_ = std::min(verbatimFrom_, at); }

void TPagePass::Tokenize() {
    const std::uint32_t size = static_cast<std::uint32_t>(in_.size());
    // At most a tag and a text for each '<' (and one more text): reserved
    // once, the memory is touched only as far as tokens fill it.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(in_.data());
    const std::size_t tags = CountByte(bytes, bytes + in_.size(), '<');
    tokens_.reserve(2 * tags + 2);
    attributes_.reserve(2 * tags + 2);
    const TagProp* rule = &format_;
    std::uint32_t at = 0;
    bool seenContent = false;
    while (at < size) {
        TToken token;
        token.Begin = at;
        if (in_[at] != '<') {
            const void* found = std::memchr(in_.data() + at, '<', size - at);
            token.End = found != nullptr ? static_cast<std::uint32_t>(static_cast<const char*>(found) - in_.data()) : size;
        } else if (in_.compare(at, 4, "<!--") == 0) {
            token.Kind = TKind::Comment;
            std::uint32_t end = at + 4;
            if (end < size && in_[end] == '>') {
                token.End = end + 1;
            } else if (end + 1 < size && in_[end] == '-' && in_[end + 1] == '>') {
                token.End = end + 2;
            } else {
                token.End = size;
                for (std::size_t dash = in_.find("--", end); dash != std::string_view::npos; dash = in_.find("--", dash + 1)) {
                    if (dash + 2 < size && in_[dash + 2] == '>') {
                        token.End = static_cast<std::uint32_t>(dash + 3);
                        break;
                    }
                    if (dash + 3 < size && in_[dash + 2] == '!' && in_[dash + 3] == '>') {
                        token.End = static_cast<std::uint32_t>(dash + 4);
                        break;
                    }
                }
            }
        } else if (foreignDepth_ > 0 && in_.compare(at, 9, "<![CDATA[") == 0) {
            // In SVG and MathML a CDATA section runs to "]]>", '<' and '>' and all.
            token.Kind = TKind::Other;
            const std::size_t close = in_.find("]]>", at + 9);
            token.End = close == std::string_view::npos ? size : static_cast<std::uint32_t>(close + 3);
        } else if (at + 1 < size && (in_[at + 1] == '!' || in_[at + 1] == '?' ||
                                     (in_[at + 1] == '/' && at + 2 < size && !IsAsciiAlpha(in_[at + 2])))) {
            // A doctype, a bogus comment, or "</>" (which the parser drops).
            token.Kind = TKind::Other;
            const std::size_t close = in_.find('>', at + 2);
            token.End = close == std::string_view::npos ? size : static_cast<std::uint32_t>(close + 1);
            if (!seenContent && in_[at + 1] == '!') {
                // Only <!DOCTYPE html> (or the legacy-compat form) is sure to leave quirks mode.
                std::string doctype;
                for (std::uint32_t k = at + 2; k < token.End - 1; ++k)
                    if (!IsHtmlSpace(in_[k])) doctype.push_back(static_cast<char>(LowerAscii(in_[k])));
                quirksMaybe_ = !(doctype == "doctypehtml" || doctype == "doctypehtmlsystem\"about:legacy-compat\"" ||
                                 doctype == "doctypehtmlsystem'about:legacy-compat'");
            }
        } else if (at + 1 < size && (IsAsciiAlpha(in_[at + 1]) || (in_[at + 1] == '/' && at + 2 < size))) {
            token.End = ReadTag(at, token);
            if (token.End > size) {  // a tag cut off by the end of the page: the parser drops it
                Confused(at);
                token.End = size;
            }
        } else {
            // A '<' that opens nothing: text.
            const void* found = at + 1 < size ? std::memchr(in_.data() + at + 1, '<', size - at - 1) : nullptr;
            token.End = found != nullptr ? static_cast<std::uint32_t>(static_cast<const char*>(found) - in_.data()) : size;
        }
        if (token.Kind == TKind::Text) token.Blank = in_.find_first_not_of(" \t\n\f\r", token.Begin) >= token.End;
        if (token.Kind != TKind::Text || !token.Blank) {
            if (token.Kind != TKind::Comment && token.Kind != TKind::Other) seenContent = true;
        }
        // Consecutive text is one token.
        if (token.Kind == TKind::Text && !tokens_.empty() && tokens_.back().Kind == TKind::Text) {
            TToken& text = tokens_.back();
            text.End = token.End;
            if (!token.Blank) {
                text.Blank = false;
                text.Unseen = false;
                bodySeen_ = true;
                htmlBegun_ = true;
            }
            at = token.End;
            continue;
        }
        const auto index = static_cast<std::int32_t>(tokens_.size());
        if (token.Kind == TKind::StartTag || token.Kind == TKind::EndTag) {
            rule = RuleOf(token);
        }
        token.Flags = rule->Flags;
        token.Foreign = foreignDepth_ > 0;
        if (token.Kind == TKind::Text && !token.Blank && foreignDepth_ == 0 && InTableContext()) Confused(token.Begin);
        if ((token.Kind == TKind::Text && !token.Blank) || token.Kind == TKind::EndTag) htmlBegun_ = true;
        if (token.Kind == TKind::Text) {
            token.Link = foreignDepth_ > 0 ? -2 : stack_.empty() ? -1 : stack_.back().Token >= 0 ? stack_.back().Token : -2;
            // Before html and head the parser drops whitespace; in head it shows nowhere.
            const bool blank = token.Blank;
            token.Unseen = blank && !bodySeen_ && foreignDepth_ == 0 &&
                           (stack_.empty() || stack_.back().Element == e_html || stack_.back().Element == e_head);
            if (!blank) bodySeen_ = true;
        }
        tokens_.push_back(token);
        at = token.End;
        if (token.Kind == TKind::StartTag) {
            StartElement(index);
            const TToken& started = tokens_[static_cast<std::size_t>(index)];
            const std::uint32_t props = Props(started.Element);
            if ((props & pRawText) != 0 && !started.Foreign && at < size) {
                TToken raw;
                raw.Kind = TKind::RawText;
                raw.Begin = at;
                raw.End = started.Element == e_plaintext ? size : RawTextEnd(at, started.Element, Name(started));
                raw.Flags = rule->Flags;
                raw.Element = started.Element;
                tokens_.push_back(raw);
                at = raw.End;
            }
        } else if (token.Kind == TKind::EndTag) {
            EndElement(index);
        }
        // From a point the pass does not follow, the rest is copied: no need to read it.
        if (verbatimFrom_ != NoVerbatim) break;
    }
}

// Reads the tag at `at` into token; answers the offset after its '>', or
// more than the page's size when the page ends inside it.
std::uint32_t TPagePass::ReadTag(std::uint32_t at, TToken& token) {
    const std::uint32_t size = static_cast<std::uint32_t>(in_.size());
    const bool end = in_[at + 1] == '/';
    token.Kind = end ? TKind::EndTag : TKind::StartTag;
    std::uint32_t i = at + (end ? 2 : 1);
    while (i < size && (TagStops[static_cast<std::uint8_t>(in_[i])] & sTagName) == 0) ++i;
    // A name or attribute list beyond what a token holds: not followed, like a tag cut off.
    if (i - at > 0xFFFF) return size + 1;
    token.NameLength = static_cast<std::uint16_t>(i - token.NameBegin());
    token.Element = CachedElementOf(Name(token));
    token.FirstAttribute = static_cast<std::uint32_t>(attributes_.size());
    for (;;) {
        // Before an attribute's name.
        while (i < size && (IsHtmlSpace(in_[i]) || in_[i] == '/')) {
            if (in_[i] == '/' && i + 1 < size && in_[i + 1] == '>') {
                token.SelfClosing = true;
                ++i;
                break;
            }
            ++i;
        }
        if (i >= size) return size + 1;
        if (in_[i] == '>') break;
        TAttribute attribute;
        attribute.NameBegin = i;
        ++i;  // the first byte, '=' included, belongs to the name
        while (i < size && (TagStops[static_cast<std::uint8_t>(in_[i])] & sAttributeName) == 0) ++i;
        attribute.NameEnd = i;
        std::uint32_t afterName = i;
        while (afterName < size && (TagStops[static_cast<std::uint8_t>(in_[afterName])] & sSpace) != 0) ++afterName;
        if (afterName < size && in_[afterName] == '=') {
            i = afterName + 1;
            while (i < size && IsHtmlSpace(in_[i])) ++i;
            if (i >= size) return size + 1;
            attribute.HasValue = true;
            if (in_[i] == '"' || in_[i] == '\'') {
                attribute.Quote = static_cast<std::uint8_t>(in_[i]);
                const std::size_t close = in_.find(in_[i], i + 1);
                if (close == std::string_view::npos) return size + 1;
                attribute.ValueBegin = i + 1;
                attribute.ValueEnd = static_cast<std::uint32_t>(close);
                i = static_cast<std::uint32_t>(close + 1);
            } else if (in_[i] == '>') {
                attribute.ValueBegin = attribute.ValueEnd = i;  // "a=>": an empty value
            } else {
                attribute.ValueBegin = i;
                while (i < size && (TagStops[static_cast<std::uint8_t>(in_[i])] & sValue) == 0) ++i;
                attribute.ValueEnd = i;
            }
        }
        if (!end) attributes_.push_back(attribute);
    }
    if (i >= size) return size + 1;
    if (attributes_.size() - token.FirstAttribute > 0xFFFF) return size + 1;
    token.AttributeCount = static_cast<std::uint16_t>(attributes_.size() - token.FirstAttribute);
    return i + 1;
}

// Where the raw text after a start tag ends: at "</name" followed by
// whitespace, '/' or '>', case-blind; a script's as its escapes have it.
std::uint32_t TPagePass::RawTextEnd(std::uint32_t from, std::uint8_t element, std::string_view name) const {
    if (element == e_script) return ScriptDataEnd(from);
    const std::size_t size = in_.size();
    for (std::size_t at = in_.find("</", from); at != std::string_view::npos; at = in_.find("</", at + 1)) {
        const std::size_t after = at + 2 + name.size();
        if (after < size && EqualsNoCase(in_.substr(at + 2, name.size()), name) &&
            (IsHtmlSpace(in_[after]) || in_[after] == '/' || in_[after] == '>'))
            return static_cast<std::uint32_t>(at);
    }
    return static_cast<std::uint32_t>(size);
}

std::uint32_t TPagePass::ScriptDataEnd(std::uint32_t from) const {
    const std::size_t size = in_.size();
    const auto tagNamed = [&](std::size_t at, std::string_view name) {
        const std::size_t after = at + name.size();
        return after < size && EqualsNoCase(in_.substr(at, name.size()), name) &&
               (IsHtmlSpace(in_[after]) || in_[after] == '/' || in_[after] == '>');
    };
    enum { Data, Escaped, DoubleEscaped } state = Data;
    for (std::size_t at = from; at < size; ++at) {
        const char c = in_[at];
        if (c == '<') {
            if (state != DoubleEscaped && at + 1 < size && in_[at + 1] == '/' && tagNamed(at + 2, "script"))
                return static_cast<std::uint32_t>(at);
            if (state == Data && in_.compare(at, 4, "<!--") == 0) {
                state = Escaped;
                ++at;  // the dashes of "<!-->" may end it at once
            } else if (state == Escaped && tagNamed(at + 1, "script")) {
                state = DoubleEscaped;
            } else if (state == DoubleEscaped && at + 1 < size && in_[at + 1] == '/' && tagNamed(at + 2, "script")) {
                state = Escaped;
            }
        } else if (c == '-' && state != Data && in_.compare(at, 3, "-->") == 0) {
            state = Data;
            at += 2;
        }
    }
    return static_cast<std::uint32_t>(size);
}

namespace {
// A name of 1 to 8 bytes lower-cased and packed with its length; 0 for others.
std::uint64_t PackedName(std::string_view name) noexcept {
    if (name.empty() || name.size() > 7) return 0;
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < name.size(); ++i) key |= std::uint64_t{LowerAscii(static_cast<std::uint8_t>(name[i]))} << (8 * i);
    return key | (std::uint64_t{name.size()} << 56);
}
std::size_t SlotOf(std::uint64_t key, std::size_t slots) noexcept {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 57) % slots;
}
}  // namespace

std::uint8_t TPagePass::CachedElementOf(std::string_view name) noexcept {
    const std::uint64_t key = PackedName(name);
    if (key == 0) return ElementOf(name);
    TNameSlot& slot = names_[SlotOf(key, names_.size())];
    if (slot.Key != key) {
        slot = TNameSlot{};
        slot.Key = key;
        slot.Element = ElementOf(name);
    }
    return slot.Element;
}

const TagProp* TPagePass::RuleOf(const TToken& token) noexcept {
    // A name whose tag has no sub tags needs no look at the attributes.
    const std::string_view bare = Name(token);
    const std::uint64_t key = PackedName(bare);
    TNameSlot* slot = nullptr;
    if (key != 0) {
        slot = &names_[SlotOf(key, names_.size())];
        if (slot->Key != key) {
            *slot = TNameSlot{};
            slot->Key = key;
            slot->Element = ElementOf(bare);
        }
        if (!slot->Looked) {
            slot->Entry = FindTagEntry(format_.Children, NormalizeTagName(bare).View());
            slot->Looked = true;
        }
        if (slot->Entry == nullptr) return &format_;
        if (slot->Entry->Children.Empty()) return slot->Entry;
    }
    const std::string_view name = in_.substr(token.NameBegin() - (token.Kind == TKind::EndTag ? 1 : 0),
                                             token.NameLength + (token.Kind == TKind::EndTag ? 1u : 0u));
    std::uint32_t from = token.NameEnd();
    while (from < token.End && IsHtmlSpace(static_cast<std::uint8_t>(in_[from]))) ++from;
    const std::string_view attributes = in_.substr(from, token.End > from + 1 ? token.End - 1 - from : 0);
    if (slot != nullptr) {
        char text[256];
        const std::string_view upperText = UpperSubTagText(attributes.substr(0, 255), text);
        const TagProp* sub = FindSubTagWith(slot->Entry->Children, upperText, [this](const TagProp& subTag) -> const TWildPattern& {
            TPatternSlot& cached = patterns_[(reinterpret_cast<std::uintptr_t>(&subTag) >> 4) % patterns_.size()];
            if (cached.Rule != &subTag) {
                cached.Rule = &subTag;
                cached.Pattern = TWildPattern(UpperSubTagText(subTag.Pattern.View(), cached.Text));
            }
            return cached.Pattern;
        });
        return sub != nullptr ? sub : slot->Entry;
    }
    const TagProp* rule = FindTag(format_.Children, NormalizeTagName(name), attributes.substr(0, 255));
    return rule != nullptr ? rule : &format_;
}

std::string_view TPagePass::AttributeValue(const TToken& token, std::string_view name) const {
    for (std::uint32_t k = 0; k < token.AttributeCount; ++k) {
        const TAttribute& a = attributes_[token.FirstAttribute + k];
        if (EqualsNoCase(in_.substr(a.NameBegin, a.NameEnd - a.NameBegin), name))
            return in_.substr(a.ValueBegin, a.ValueEnd - a.ValueBegin);
    }
    return {};
}

bool TPagePass::HasAttribute(const TToken& token, std::string_view name) const {
    for (std::uint32_t k = 0; k < token.AttributeCount; ++k) {
        const TAttribute& a = attributes_[token.FirstAttribute + k];
        if (EqualsNoCase(in_.substr(a.NameBegin, a.NameEnd - a.NameBegin), name)) return true;
    }
    return false;
}

// What style rules may do to the element of a start tag.
std::uint8_t TPagePass::Effects(const TToken& start, const TAncestry& ancestry) const {
    std::uint8_t effects =
        facts_.Reach(Name(start), AttributeValue(start, "class"), AttributeValue(start, "id"), &ancestry);
    if (HasAttribute(start, "style")) effects |= DeclarationEffects(AttributeValue(start, "style"));
    if (HasAttribute(start, "hidden")) effects |= leOutOfFlow;
    return effects;
}

// ---------------------------------------------------------------------------
// The open elements, as the tree builder keeps them for what matters here

void TPagePass::Push(std::uint8_t element, std::int32_t token) {
    // Browsers build no deeper trees than this (elements further in become
    // siblings); followed no further.
    if (stack_.size() >= MaxDepth) Confused(token >= 0 ? tokens_[static_cast<std::size_t>(token)].Begin : tokens_.back().Begin);
    stack_.push_back({element, token});
}

bool TPagePass::InScope(std::uint8_t element, bool buttonScope) const {
    for (std::size_t k = stack_.size(); k-- > 0;) {
        const std::uint8_t open = stack_[k].Element;
        if (open == element) return true;
        switch (open) {
        case e_applet: case e_caption: case e_html: case e_table: case e_td: case e_th: case e_marquee:
        case e_object: case e_template: case e_svg: case e_math:
            return false;
        case e_button:
            if (buttonScope) return false;
            break;
        default:
            break;
        }
    }
    return false;
}

void TPagePass::ClosePIfInButtonScope(std::uint32_t at) {
    if (!InScope(e_p, true)) return;
    std::size_t k = stack_.size();
    while (k > 0 && stack_[k - 1].Element != e_p) --k;
    if (k > 0) PopImplied(k - 1, at);
}

void TPagePass::StartElement(std::int32_t index) {
    StartElementSteps(index);
    // Where it stands: the nearest element around it with a start tag, and
    // whether the parser implied others in between.
    TToken& token = tokens_[static_cast<std::size_t>(index)];
    std::size_t k = stack_.size();
    if (k > 0 && stack_[k - 1].Token == index) --k;
    while (k > 0 && stack_[k - 1].Token < 0) {
        token.ImpliedBlocks = token.ImpliedBlocks && (facts_.Reach(ElementRows[stack_[k - 1].Element].Name, {}, {}) &
                                                      (leInline | leKeepsWhitespace)) == 0;
        --k;
    }
    token.Link = k > 0 ? stack_[k - 1].Token : -1;
}

void TPagePass::StartElementSteps(std::int32_t index) {
    TToken& token = tokens_[static_cast<std::size_t>(index)];
    const bool bodyBegun = bodySeen_;
    // Anything but a comment, doctype or whitespace before it began the html element.
    const bool htmlBegun = htmlBegun_;
    htmlBegun_ = true;
    const std::uint8_t element = token.Element;
    const std::uint32_t props = Props(element);
    token.MayOmit = token.AttributeCount == 0 && foreignDepth_ == 0 && templateDepth_ == 0;
    // Content a table holds outside its cells is moved before the table by
    // the parser: followed no further.
    if (foreignDepth_ == 0 && InTableContext() && !BelongsInTable(element)) Confused(token.Begin);
    // Inside a select parsers differ on what other tags do: followed no further.
    if (foreignDepth_ == 0 && element != e_option && element != e_optgroup && element != e_script &&
        element != e_template && std::any_of(stack_.begin(), stack_.end(), [](const TOpen& open) { return open.Element == e_select; }))
        Confused(token.Begin);
    if (foreignDepth_ > 0) {
        // An HTML element inside SVG or MathML ends foreign content in ways not followed here.
        if (element != eUnknown && (props & (pBlock | pFormatting)) != 0 && element != e_table) Confused(token.Begin);
        if (element == e_font || element == e_br || element == e_img || element == e_meta) Confused(token.Begin);
        if (!token.SelfClosing) {
            Push(element, index);
            ++foreignDepth_;
        }
        return;
    }
    // Elements the parser closes on its own before this one opens.
    switch (element) {
    case e_li:
    case e_dd:
    case e_dt:
        for (std::size_t k = stack_.size(); k-- > 0;) {
            const std::uint8_t open = stack_[k].Element;
            const bool same = element == e_li ? open == e_li : (open == e_dd || open == e_dt);
            if (same) {
                PopImplied(k, token.Begin);
                break;
            }
            if ((Props(open) & pSpecial) != 0 && open != e_address && open != e_div && open != e_p) break;
        }
        break;
    case e_option:
        if (!stack_.empty() && stack_.back().Element == e_option) stack_.pop_back();
        break;
    case e_optgroup:
        if (!stack_.empty() && stack_.back().Element == e_option) stack_.pop_back();
        if (!stack_.empty() && stack_.back().Element == e_optgroup) stack_.pop_back();
        break;
    case e_rb:
    case e_rtc:
    case e_rt:
    case e_rp:
        while (!stack_.empty() && (stack_.back().Element == e_rb || stack_.back().Element == e_rt ||
                                   stack_.back().Element == e_rp ||
                                   ((element == e_rb || element == e_rtc) && stack_.back().Element == e_rtc)))
            stack_.pop_back();
        break;
    case e_td:
    case e_th:
    case e_tr:
    case e_tbody:
    case e_thead:
    case e_tfoot:
    case e_caption:
    case e_colgroup:
    case e_col: {
        // Table parts close what is open down to their own context.
        const auto stopsAt = [&](std::uint8_t open) {
            switch (element) {
            case e_td: case e_th: return open == e_tr || open == e_table || open == e_template || open == e_html;
            case e_tr: return open == e_tbody || open == e_thead || open == e_tfoot || open == e_table ||
                              open == e_template || open == e_html;
            case e_col: return open == e_colgroup || open == e_table || open == e_template || open == e_html;
            default: return open == e_table || open == e_template || open == e_html;
            }
        };
        bool inTable = false;
        for (const TOpen& open : stack_)
            if (open.Element == e_table) inTable = true;
        if (!inTable) {  // outside a table the parser ignores these start tags
            token.Ignored = true;
            return;
        }
        std::size_t keep = stack_.size();
        while (keep > 0 && !stopsAt(stack_[keep - 1].Element)) --keep;
        PopImplied(keep, token.Begin);
        if ((element == e_td || element == e_th) && !stack_.empty() && stack_.back().Element != e_tr) {
            if (stack_.back().Element == e_table) Push(e_tbody, -1);
            Push(e_tr, -1);
        } else if (element == e_tr && !stack_.empty() && stack_.back().Element == e_table) {
            Push(e_tbody, -1);
        } else if (element == e_col && !stack_.empty() && stack_.back().Element == e_table) {
            Push(e_colgroup, -1);
        }
        break;
    }
    case e_table:
        if (!quirksMaybe_) ClosePIfInButtonScope(token.Begin);
        else if (InScope(e_p, true)) Confused(token.Begin);
        break;
    case e_body:
    case e_html:
    case e_head:
        break;
    default:
        break;
    }
    if ((props & pClosesP) != 0 && element != e_table) ClosePIfInButtonScope(token.Begin);
    // A heading closes a heading that is the current node.
    if (element >= e_h1 && element <= e_h6 && !stack_.empty() && stack_.back().Element >= e_h1 &&
        stack_.back().Element <= e_h6)
        stack_.pop_back();
    // Head content before the body goes into head; anything else closes head.
    if (!stack_.empty() && stack_.back().Element == e_head && (props & pHeadContent) == 0 && element != e_head)
        stack_.pop_back();
    if (element == e_a) {
        for (std::size_t k = stack_.size(); k-- > 0;)
            if (stack_[k].Element == e_a) Confused(token.Begin);  // the adoption agency rearranges
    }
    if (element == e_template) ++templateDepth_;
    if (element != e_html && element != e_head && (props & pHeadContent) == 0) bodySeen_ = true;
    if ((props & pForeign) != 0) {
        token.Foreign = true;
        if (!token.SelfClosing) {
            Push(element, index);
            foreignDepth_ = 1;
        }
        return;
    }
    if ((props & pVoid) != 0) return;
    if (element == e_html && htmlBegun) {  // its attributes go to the first; it makes no element
        token.Ignored = true;
        return;
    }
    // Once the body has begun, head is ignored and body merged into the one there is.
    if ((element == e_body || element == e_head) && bodyBegun) {
        token.Ignored = true;
        return;
    }
    // A second head, after one was opened or implied, is ignored too.
    if (element == e_head && headBegun_) {
        token.Ignored = true;
        return;
    }
    if (element == e_head || (props & pHeadContent) != 0) headBegun_ = true;
    Push(element, index);
}

void TPagePass::EndElement(std::int32_t index) {
    TToken& token = tokens_[static_cast<std::size_t>(index)];
    const std::uint8_t element = token.Element;
    const std::string_view name = Name(token);
    // The nearest open element of that name; in SVG or MathML, among the
    // foreign elements only (past them the parser goes on by the HTML rules,
    // followed no further here).
    std::size_t found = stack_.size();
    const std::size_t lowest = foreignDepth_ > 0 ? stack_.size() - std::min<std::size_t>(foreignDepth_, stack_.size()) : 0;
    for (std::size_t k = stack_.size(); k-- > lowest;) {
        const TOpen& open = stack_[k];
        const bool same = open.Element == eUnknown || element == eUnknown
                              ? open.Token >= 0 && EqualsNoCase(Name(tokens_[static_cast<std::size_t>(open.Token)]), name)
                              : open.Element == element;
        if (same) {
            found = k;
            break;
        }
        if (foreignDepth_ == 0 && (Props(open.Element) & pSpecial) != 0 && (Props(element) & pSpecial) == 0 &&
            element != e_a && (Props(element) & pFormatting) == 0)
            break;  // "any other end tag" stops at a special element
    }
    if (found == stack_.size() && foreignDepth_ > 0) {
        Confused(token.Begin);
        return;
    }
    if (found == stack_.size()) {
        // A stray end tag: written as it stands, and it ends nothing here.
        token.Ignored = true;
        // "</p>" and "</br>" make elements; a stray end tag of a table
        // part or body, html, head changes modes: followed no further.
        if (element == e_p || element == e_br) Confused(token.Begin);
        return;
    }
    if (element == e_body || element == e_html) {
        // They close nothing; what follows still goes into body.
        // With body the current node, whitespace after them goes into body either way.
        const std::uint8_t top = stack_.back().Element;
        token.MayOmit = foreignDepth_ == 0 && templateDepth_ == 0 &&
                        (top == e_body || (element == e_html && top == e_html));
        token.Link = stack_[found].Token;
        return;
    }
    const bool current = found == stack_.size() - 1;
    if (!current && foreignDepth_ == 0) {
        // The elements above it must be ones the parser closes without a
        // fuss: those it implies the end of, and a table's parts at the end
        // of their table, section or row.
        const bool tablePart = element == e_table || element == e_tbody || element == e_thead || element == e_tfoot ||
                               element == e_tr;
        for (std::size_t k = found + 1; k < stack_.size(); ++k) {
            const std::uint8_t open = stack_[k].Element;
            const bool implied = (Props(open) & pImpliedEnd) != 0;
            const bool part = tablePart && (open == e_tbody || open == e_thead || open == e_tfoot || open == e_tr ||
                                            open == e_td || open == e_th || open == e_caption || open == e_colgroup);
            if ((!implied && !part) || (Props(element) & pFormatting) != 0) {
                Confused(token.Begin);
                break;
            }
        }
    }
    token.MayOmit = current && foreignDepth_ == 0 && templateDepth_ == 0;
    token.Link = stack_[found].Token;
    // At the bottom of the stack the parent is the body the parser implied.
    token.Parent = found > 0 ? stack_[found - 1].Element : bodySeen_ ? std::uint8_t{e_body} : std::uint8_t{eUnknown};
    if (found > 0 && stack_[found - 1].Element == eUnknown) token.Parent = eUnknown;
    if (element == e_template && templateDepth_ > 0) --templateDepth_;
    if (foreignDepth_ > 0) {
        foreignDepth_ -= static_cast<int>(stack_.size() - found);
        if (foreignDepth_ < 0) foreignDepth_ = 0;
        token.Foreign = true;
    }
    PopThrough(found);
}

// ---------------------------------------------------------------------------
// Deciding what goes

// Whitespace-only text next to a block-level element no rule can reach,
// with only such blocks open around it, goes.
namespace {
// Splits a class attribute into its names.
template <typename Each>
void ForEachClass(std::string_view classes, Each&& each) {
    for (std::size_t i = 0; i < classes.size();) {
        while (i < classes.size() && IsHtmlSpace(static_cast<std::uint8_t>(classes[i]))) ++i;
        const std::size_t start = i;
        while (i < classes.size() && !IsHtmlSpace(static_cast<std::uint8_t>(classes[i]))) ++i;
        if (i > start && each(classes.substr(start, i - start))) return;
    }
}
}  // namespace

// What style rules may do to each element, judged with the elements around
// it, and which text stands among blocks only.
void TPagePass::DecideLayout() {
    if ((format_.Flags & tfLayoutWhitespace) == 0 && !AnyRuleHas(tfLayoutWhitespace)) return;
    // Classes and ids the markup holds; one it does not hold may be given
    // by a script, and a rule that needs it around an element then counts.
    // Gathered the first time a rule asks.
    std::unordered_set<std::string_view, TFoldHash, TFoldEqual> classNames, idNames;
    bool gathered = false;
    const auto gather = [&] {
        gathered = true;
        for (const TToken& token : tokens_) {
            if (token.Kind != TKind::StartTag || token.AttributeCount == 0) continue;
            ForEachClass(AttributeValue(token, "class"), [&](std::string_view name) {
                classNames.insert(name);
                return false;
            });
            if (HasAttribute(token, "id")) idNames.insert(AttributeValue(token, "id"));
        }
    };

    class TAround final : public TAncestry {
    public:
        TAround(const TPagePass& pass, std::int32_t parent, const std::function<bool(TAncestorKind, std::string_view)>& unheld)
            : pass_(pass), parent_(parent), unheld_(unheld) {}
        bool MayBeInside(TAncestorKind kind, std::string_view name) const override {
            // html, head and body are around every element, written or not.
            if (kind == TAncestorKind::Type && (EqualsNoCase(name, "html") || EqualsNoCase(name, "body")))
                return true;
            if (kind != TAncestorKind::Type && unheld_(kind, name)) return true;
            std::size_t depth = 0;
            for (std::int32_t at = parent_; at >= 0; at = pass_.tokens_[static_cast<std::size_t>(at)].Link) {
                if (++depth > MaxDepth) return true;
                const TToken& open = pass_.tokens_[static_cast<std::size_t>(at)];
                switch (kind) {
                case TAncestorKind::Type:
                    if (EqualsNoCase(pass_.Name(open), name)) return true;
                    break;
                case TAncestorKind::Id:
                    if (EqualsNoCase(pass_.AttributeValue(open, "id"), name)) return true;
                    break;
                case TAncestorKind::Class: {
                    bool found = false;
                    ForEachClass(pass_.AttributeValue(open, "class"), [&](std::string_view held) {
                        return found = EqualsNoCase(held, name);
                    });
                    if (found) return true;
                    break;
                }
                }
            }
            // An element the parser implied (a table's tbody or tr) matches by type only, and is not followed.
            return false;
        }

    private:
        const TPagePass& pass_;
        std::int32_t parent_;
        const std::function<bool(TAncestorKind, std::string_view)>& unheld_;
    };
    const std::function<bool(TAncestorKind, std::string_view)> unheld = [&](TAncestorKind kind, std::string_view name) {
        if (!gathered) gather();
        const auto& names = kind == TAncestorKind::Class ? classNames : idNames;
        return names.find(name) == names.end();
    };
    const std::uint8_t rootEffects = facts_.Reach("html", {}, {}) | facts_.Reach("body", {}, {});
    const bool rootBlocks = (rootEffects & (leInline | leKeepsWhitespace)) == 0;
    // Effects matter for blocks (they decide the text inside) and for tags
    // next to whitespace; an inline element elsewhere needs no look at the rules.
    for (std::size_t k = 0; k < tokens_.size(); ++k) {
        if (tokens_[k].Kind != TKind::Text || !tokens_[k].Blank) continue;
        for (const std::size_t side : {k - 1, k + 1}) {
            if (side >= tokens_.size()) continue;
            TToken& tag = tokens_[side];
            if (tag.Kind == TKind::StartTag) tag.NeedsEffects = true;
            if (tag.Kind == TKind::EndTag && tag.Link >= 0) tokens_[static_cast<std::size_t>(tag.Link)].NeedsEffects = true;
        }
    }
    for (TToken& token : tokens_) {
        if (token.Begin >= verbatimFrom_) break;
        if (token.Kind == TKind::StartTag) {
            const std::uint32_t props = Props(token.Element);
            const bool block = (props & pBlock) != 0 && (props & pKeepsSpace) == 0 && !token.Foreign;
            if (block || token.NeedsEffects) {
                const TAround around(*this, token.Link, unheld);
                token.Effects = Effects(token, around);
            }
            const bool outer = token.Link >= 0 ? tokens_[static_cast<std::size_t>(token.Link)].AllBlocks
                                                     : rootBlocks;
            token.AllBlocks = outer && token.ImpliedBlocks && block &&
                              (token.Effects & (leInline | leKeepsWhitespace)) == 0;
        } else if (token.Kind == TKind::Text) {
            token.AllBlocks = token.Link >= 0    ? tokens_[static_cast<std::size_t>(token.Link)].AllBlocks
                              : token.Link == -1 ? rootBlocks && bodySeen_
                                                       : false;
        }
    }
}

bool TPagePass::AnyRuleHas(std::uint32_t flags) const { return AnyNodeHas(format_.Children, flags); }

void TPagePass::DecideWhitespace() {
    const std::size_t count = tokens_.size();
    // A tag next to the whitespace: usable when no rule reaches its element
    // and it is not hidden by default; block says whether it is a block.
    const auto tagOk = [&](const TToken& tag, bool& block) {
        if (tag.Kind != TKind::StartTag && tag.Kind != TKind::EndTag) return false;
        if ((tag.Flags & tfLayoutWhitespace) == 0 || tag.Foreign || tag.Ignored || tag.Element == eUnknown)
            return false;
        // </body> and </html> end nothing: what follows them still goes into body.
        if (tag.Kind == TKind::EndTag && (tag.Element == e_body || tag.Element == e_html)) return false;
        const std::uint32_t props = Props(tag.Element);
        if ((props & pHidden) != 0) return false;
        const TToken* start = tag.Kind == TKind::StartTag ? &tag
                              : tag.Link >= 0            ? &tokens_[static_cast<std::size_t>(tag.Link)]
                                                          : nullptr;
        if (start == nullptr || start->Effects != 0) return false;
        block = (props & pBlock) != 0 && (props & pKeepsSpace) == 0;
        return true;
    };
    for (std::size_t k = 0; k < count; ++k) {
        TToken& token = tokens_[k];
        if (token.Begin >= verbatimFrom_) break;
        if (token.Kind != TKind::Text || (token.Flags & tfLayoutWhitespace) == 0) continue;
        if (!token.Blank) continue;
        if (token.Unseen) {
            token.Omit = token.SpaceOmit = true;
            continue;
        }
        if (!token.AllBlocks || k == 0 || k + 1 == count) continue;
        bool blockBefore = false, blockAfter = false;
        if (!tagOk(tokens_[k - 1], blockBefore) || !tagOk(tokens_[k + 1], blockAfter)) continue;
        // What a table moves out of itself lands right before it, next to this whitespace.
        if (tokens_[k + 1].Kind == TKind::StartTag && tokens_[k + 1].Element == e_table) continue;
        token.Omit = token.SpaceOmit = blockBefore || blockAfter;
    }
}

bool TPagePass::EndMayGo(const TToken& end, const TToken* next) const {
    const auto startOf = [&](std::initializer_list<std::uint8_t> names) {
        if (next == nullptr || next->Kind != TKind::StartTag || next->Foreign) return false;
        return std::find(names.begin(), names.end(), next->Element) != names.end();
    };
    const auto endOf = [&](std::initializer_list<std::uint8_t> names) {
        if (next == nullptr || next->Kind != TKind::EndTag || next->Ignored) return false;
        return std::find(names.begin(), names.end(), next->Element) != names.end();
    };
    // The parent's end tag, or the end of the page, where every element ends.
    const auto parentEnd = [&](std::initializer_list<std::uint8_t> parents) {
        if (next == nullptr) return true;
        if (!endOf(parents)) return false;
        return next->Element == end.Parent;
    };
    switch (end.Element) {
    case e_li:
        return startOf({e_li}) || parentEnd({e_ul, e_ol, e_menu});
    case e_dt:
        return startOf({e_dt, e_dd});
    case e_dd:
        return startOf({e_dt, e_dd}) || parentEnd({e_dl, e_div});
    case e_p:
        if (next != nullptr && next->Kind == TKind::StartTag && !next->Foreign &&
            (Props(next->Element) & pClosesP) != 0) {
            switch (next->Element) {
            case e_address: case e_article: case e_aside: case e_blockquote: case e_details: case e_dialog:
            case e_div: case e_dl: case e_fieldset: case e_figcaption: case e_figure: case e_footer: case e_form:
            case e_h1: case e_h2: case e_h3: case e_h4: case e_h5: case e_h6: case e_header: case e_hgroup:
            case e_hr: case e_main: case e_menu: case e_nav: case e_ol: case e_p: case e_pre: case e_search:
            case e_section: case e_ul:
                return true;
            case e_table:
                return !quirksMaybe_;
            default:
                return false;
            }
        }
        if (end.Parent == eUnknown || ((Props(end.Parent) & pPOmitAtParentEnd) == 0 && end.Parent != e_body))
            return false;
        if (next == nullptr) return true;
        return next->Kind == TKind::EndTag && next->Element == end.Parent && end.Parent != e_body;
    case e_rt:
    case e_rp:
        return startOf({e_rt, e_rp}) || parentEnd({e_ruby});
    case e_optgroup:
        return startOf({e_optgroup}) || parentEnd({e_select});
    case e_option:
        // </select> closes whatever is open inside the select.
        return startOf({e_option, e_optgroup}) || endOf({e_select}) || parentEnd({e_datalist, e_optgroup});
    case e_colgroup:
        return startOf({e_thead, e_tbody, e_tfoot, e_tr}) || parentEnd({e_table});
    case e_caption:
        return startOf({e_col, e_colgroup, e_thead, e_tbody, e_tfoot, e_tr}) || parentEnd({e_table});
    case e_thead:
        return startOf({e_tbody, e_tfoot});
    case e_tbody:
        return startOf({e_tbody, e_tfoot}) || parentEnd({e_table});
    case e_tfoot:
        return startOf({e_tbody}) || parentEnd({e_table});
    case e_tr:
        return next == nullptr || startOf({e_tr, e_tbody, e_thead, e_tfoot}) || endOf({e_tbody, e_thead, e_tfoot, e_table});
    case e_td:
    case e_th:
        return next == nullptr || startOf({e_td, e_th, e_tr, e_tbody, e_thead, e_tfoot}) ||
               endOf({e_tr, e_tbody, e_thead, e_tfoot, e_table});
    case e_head:
        // Head ends where body content begins: an element, or text that is not whitespace.
        // (noscript after </head> goes into body, but into head without it)
        return next == nullptr || (next->Kind == TKind::StartTag && next->Element != e_noscript) ||
               (next->Kind == TKind::Text && !IsHtmlSpace(static_cast<std::uint8_t>(in_[next->Begin])));
    case e_body:
        return next == nullptr || (next->Kind == TKind::EndTag && next->Element == e_html);
    case e_html:
        return next == nullptr;
    default:
        return false;
    }
}

// Decides which tags go; then, reading forward, keeps each tag whose going
// would join a '<' or '&' to what follows, or leave a space right before a
// tag whose rule removes the space before it (which a second run would
// take), and decides again until nothing more must stay. A round after the
// first decides again only before each tag that now stays, back to where
// the decisions come out as they were.
void TPagePass::DecideOmissions() {
    trimEnd_ = false;
    DecideOmissionsBefore(tokens_.size(), nullptr, nullptr, false);
    std::vector<std::size_t> kept;
    std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, tokens_.size()}};
    for (int round = 0; round < 16; ++round) {
        kept.clear();
        for (const auto& [from, to] : ranges) KeepTagsBetween(from, to, kept);
        if (kept.empty()) return;
        ranges.clear();
        for (std::size_t n = kept.size(); n-- > 0;) {
            const std::size_t k = kept[n];
            // The decisions after a tag do not depend on it: they stand.
            const TToken* next = nullptr;
            const TToken* nextNonBlank = nullptr;
            std::size_t after = k + 1;
            for (; after < tokens_.size() && next == nullptr; ++after)
                if (!tokens_[after].Omit) next = &tokens_[after];
            for (std::size_t m = after - 1; m < tokens_.size() && nextNonBlank == nullptr; ++m)
                if (!tokens_[m].Omit && !(tokens_[m].Kind == TKind::Text && tokens_[m].Blank)) nextNonBlank = &tokens_[m];
            if (nextNonBlank == nullptr) {
                // Near the page's end, where the trimming of its last space is decided: all again.
                trimEnd_ = false;
                DecideOmissionsBefore(tokens_.size(), nullptr, nullptr, false);
                ranges.assign(1, {0, tokens_.size()});
                break;
            }
            const std::size_t settled = DecideOmissionsBefore(k + 1, next, nextNonBlank, true);
            // Read forward again from the settled token to the first one written after the tag.
            ranges.emplace_back(settled, std::min(after, tokens_.size()));
        }
        if (ranges.size() > 1) {
            std::sort(ranges.begin(), ranges.end());
            std::size_t out = 0;
            for (std::size_t r = 1; r < ranges.size(); ++r) {
                if (ranges[r].first <= ranges[out].second)
                    ranges[out].second = std::max(ranges[out].second, ranges[r].second);
                else
                    ranges[++out] = ranges[r];
            }
            ranges.resize(out + 1);
        }
    }
    // Not settled: every tag stays.
    for (TToken& token : tokens_) token.Omit = token.SpaceOmit;
    trimEnd_ = false;
}

// Reads forward over [from, to), from must be a token written or 0, and
// marks each tag to keep (adding it to kept).
void TPagePass::KeepTagsBetween(std::size_t from, std::size_t to, std::vector<std::size_t>& kept) {
    char last = 0;
    for (std::size_t k = from; k < to; ++k) {
        TToken& token = tokens_[k];
        if (token.Begin >= verbatimFrom_) break;
        const bool tag = token.Kind == TKind::StartTag || token.Kind == TKind::EndTag;
        if (!token.Omit) {
            last = token.Kind == TKind::Text ? in_[token.End - 1] : '>';
            continue;
        }
        if (!tag || token.KeepTag) continue;
        const TToken* next = nullptr;
        for (std::size_t n = k + 1; n < tokens_.size() && next == nullptr; ++n)
            if (!tokens_[n].Omit) next = &tokens_[n];
        const bool spaceGoesNext = last == ' ' && next != nullptr &&
                                   (next->Kind == TKind::StartTag || next->Kind == TKind::EndTag) &&
                                   (next->Flags & tfRemoveWhitespace) != 0;
        if (last == '<' || last == '&' || spaceGoesNext) {
            token.KeepTag = true;
            kept.push_back(k);
        }
    }
}

// Decides, from the token before end back, which tokens go, given the next
// token written after them and the next such that is not whitespace. With
// settle, stops at the first token that is written and not whitespace, both
// as decided before and now (from there back nothing can come out
// otherwise), and answers its index; else goes to the start and answers 0.
std::size_t TPagePass::DecideOmissionsBefore(std::size_t end, const TToken* next, const TToken* nextNonBlank,
                                             bool settle) {
    for (std::size_t k = end; k-- > 0;) {
        TToken& token = tokens_[k];
        const bool wasWritten = !token.Omit;
        // What an earlier round decided is decided afresh (a table's start
        // tag, which the look back below reads, never goes).
        token.Omit = token.SpaceOmit;
        const bool blank = token.Kind == TKind::Text && token.Blank;
        // Whitespace at the very end of a page whose </body> or </html> was left out.
        if (blank && trimEnd_ && nextNonBlank == nullptr && token.Begin < verbatimFrom_)
            token.Omit = true;
        if (token.Begin < verbatimFrom_ && !token.Omit && token.MayOmit && !token.KeepTag &&
            (token.Flags & tfOptionalTags) != 0) {
            if (token.Kind == TKind::EndTag) {
                // Whitespace after </body> or </html> ends up in body either way.
                const bool end = token.Element == e_body || token.Element == e_html;
                const TToken* following = end ? nextNonBlank : next;
                token.Omit = EndMayGo(token, following) && (following == nullptr || following->Begin < verbatimFrom_);
                if (token.Omit && end && nextNonBlank == nullptr) trimEnd_ = true;
            } else if (token.Kind == TKind::StartTag) {
                const auto afterTable = [&] {
                    for (std::size_t p = k; p-- > 0;) {
                        const TToken& before = tokens_[p];
                        if (before.Kind == TKind::Text && before.Blank)
                            continue;
                        return before.Kind == TKind::StartTag && before.Element == e_table && !before.Omit;
                    }
                    return false;
                };
                switch (token.Element) {
                case e_html:
                    // Not before a comment, nor before a doctype (which would then come first).
                    token.Omit = nextNonBlank == nullptr ||
                                 (nextNonBlank->Kind != TKind::Comment && nextNonBlank->Kind != TKind::Other);
                    break;
                case e_head:
                    token.Omit = next != nullptr && next->Kind == TKind::StartTag &&
                                 (Props(next->Element) & pHeadContent) != 0 && next->Element != e_noscript &&
                                 next->Element != e_template;
                    break;
                case e_body:
                    // Before an element that is no head content, or text that does not begin
                    // with whitespace; an end tag there would be dropped without <body>.
                    token.Omit = next != nullptr &&
                                 ((next->Kind == TKind::StartTag && (Props(next->Element) & pHeadContent) == 0 &&
                                   next->Element != e_head && next->Element != e_html && next->Element != e_body &&
                                   next->Element != e_frameset) ||
                                  (next->Kind == TKind::Text && !IsHtmlSpace(static_cast<std::uint8_t>(in_[next->Begin]))));
                    break;
                case e_tbody:
                    token.Omit = next != nullptr && next->Kind == TKind::StartTag && next->Element == e_tr && afterTable();
                    break;
                case e_colgroup:
                    token.Omit = next != nullptr && next->Kind == TKind::StartTag && next->Element == e_col && afterTable();
                    break;
                default:
                    break;
                }
                // Nothing is judged on what follows a point the pass does not follow.
                if ((next != nullptr && next->Begin >= verbatimFrom_) ||
                    (nextNonBlank != nullptr && nextNonBlank->Begin >= verbatimFrom_))
                    token.Omit = false;
            }

        }
        if (!token.Omit) {
            if (settle && wasWritten && !blank && k + 1 < end) return k;
            next = &token;
            if (!blank) nextNonBlank = &token;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Writing


// Whether a character may stand for its reference: it has no meaning of
// its own there, the page's encoding holds it, and nothing reads it
// another way (controls, whitespace the pass would treat as layout, a byte
// order mark, noncharacters).
bool MayWriteAsCharacter(std::uint32_t code, bool utf8, bool inAttribute) {
    if (code < 0x21 || code == 0x7F || (code >= 0x80 && code < 0xA0)) return false;
    if (code == '<' || code == '&') return false;
    // Quotes mean nothing in text; in a value the writer chooses its quote by them.
    if ((code == '"' || code == '\'') && inAttribute) return false;
    // Nor what could join a neighbouring '&' into a reference.
    if (code < 0x80 && (IsAsciiAlnum(static_cast<std::uint8_t>(code)) || code == ';' || code == '#' || code == '='))
        return false;
    if (!utf8 && code >= 0x80) return false;
    if (code == 0xFEFF || code == 0xFFFD || (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE) return false;
    if (code >= 0x2028 && code <= 0x2029) return false;
    return code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// A reference at text's '&' written as its characters, or nothing when it stays.
bool ReferenceAsCharacters(std::string_view afterAmp, bool inAttribute, bool utf8, std::string& out, std::size_t& length) {
    const TCharRef ref = ReadCharRef(afterAmp, inAttribute);
    if (ref.Length == 0 || !ref.Exact) return false;
    if (!MayWriteAsCharacter(ref.First, utf8, inAttribute) ||
        (ref.Second != 0 && !MayWriteAsCharacter(ref.Second, utf8, inAttribute)))
        return false;
    AppendUtf8(out, ref.First);
    if (ref.Second != 0) AppendUtf8(out, ref.Second);
    length = ref.Length;
    return true;
}

void TPagePass::WriteText(const TToken& token, std::uint32_t flags) {
    const std::string_view text = in_.substr(token.Begin, token.End - token.Begin);
    if ((flags & tfCharRefs) == 0 || text.find('&') == std::string_view::npos) {
        Emit(text);
        return;
    }
    std::string& out = scratch_;
    out.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, amp - at));
        std::size_t length = 0;
        const std::string_view rest = text.substr(amp + 1);
        const TCharRef ref = ReadCharRef(rest, false);
        // "&amp;" as '&' where what follows it in the output cannot make it a reference.
        const auto followerIsSafe = [&](std::size_t after) {
            if (after >= text.size()) return false;
            const auto next = static_cast<std::uint8_t>(text[after]);
            // Letters, digits and '#' after it are safe when they make no reference.
            if (next != '&') return ReadCharRef(text.substr(after), false).Length == 0;
            const TCharRef following = ReadCharRef(text.substr(after + 1), false);
            return following.Length != 0 && following.Exact && following.First != '&' &&
                   MayWriteAsCharacter(following.First, utf8_, false) &&
                   (following.Second == 0 || MayWriteAsCharacter(following.Second, utf8_, false));
        };
        if (ref.Length != 0 && ref.Exact && ref.First == '&' && ref.Second == 0 && followerIsSafe(amp + 1 + ref.Length)) {
            out.push_back('&');
            at = amp + 1 + ref.Length;
        } else if (ReferenceAsCharacters(rest, false, utf8_, out, length)) {
            at = amp + 1 + length;
        } else {
            out.push_back('&');
            at = amp + 1;
        }
    }
    Emit(out);
}

// The value as its characters (when decode) and the references kept, for
// choosing how to write it: raw bytes, each kept reference as written.
void TPagePass::AppendValue(std::string& out, std::string_view raw, bool decode) const {
    std::size_t at = 0;
    while (at < raw.size()) {
        const std::size_t amp = decode ? raw.find('&', at) : std::string_view::npos;
        if (amp == std::string_view::npos) {
            out.append(raw.substr(at));
            return;
        }
        out.append(raw.substr(at, amp - at));
        std::size_t length = 0;
        const TCharRef ref = ReadCharRef(raw.substr(amp + 1), true);
        if (ref.Length != 0 && ref.Exact && ref.Second == 0 && (ref.First == '&' || ref.First == '"' || ref.First == '\'')) {
            // Kept apart from raw bytes with a marker byte the writer turns back.
            out.push_back('\x01');
            out.push_back(static_cast<char>(ref.First));
            at = amp + 1 + ref.Length;
        } else if (ReferenceAsCharacters(raw.substr(amp + 1), true, utf8_, out, length)) {
            at = amp + 1 + length;
        } else {
            out.push_back('\x01');
            out.push_back('R');  // a reference kept as written: copy up to it
            out.push_back('&');
            at = amp + 1;
        }
    }
}

// Bytes that make a value need more than being copied without quotes.
constexpr std::array<bool, 256> PlainValueStops = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view(" \t\n\f\r>\"'&\x01")) table[c] = true;
    return table;
}();

bool IsCssType(std::string_view value) {
    return EqualsNoCase(value, "text/css");
}

// A compressor's rules for an attribute's content.
const TRuleTree& InlineRules() {
    static const TRuleTree rules = [] {
        TTagInfo formats;
        TagRule style;
        style.Name.Assign("0");
        style.Pattern.Assign("*.css");
        style.Flags = tfStyleSheet | tfStyleComments;
        formats.Add(style);
        TagRule script;
        script.Name.Assign("0");
        script.Pattern.Assign("*.js");
        script.Flags = tfJavaScript;
        formats.Add(script);
        return TRuleTree(std::move(formats));
    }();
    return rules;
}

// Compressed until a further run changes nothing (a few runs at most), so
// that compressing the page again leaves the value as it is.
std::string CompressInline(std::string_view text, bool style) {
    std::string current(text);
    TByteBuffer output;
    for (int run = 0; run < 4; ++run) {
        TMarkupPass pass(InlineRules(), style ? 0 : 1,
                         {reinterpret_cast<const std::uint8_t*>(current.data()), current.size()}, output, true);
        pass.Run();
        const std::string_view result(reinterpret_cast<const char*>(output.data()), output.size());
        if (result == current) break;
        current.assign(result);
    }
    return current;
}

void TPagePass::WriteStartTag(const TToken& token, std::uint32_t flags) {
    const bool values = (flags & tfAttributeValues) != 0;
    const bool decode = (flags & tfCharRefs) != 0;
    const bool inline_ = (flags & tfInlineAttributes) != 0 && !token.Foreign;
    std::string& out = scratch_;
    out.assign(1, '<');
    out.append(Name(token));
    bool dropType = false;
    if (values && !token.Foreign) {
        const std::string_view type = AttributeValue(token, "type");
        if (HasAttribute(token, "type")) {
            if (token.Element == e_script)
                dropType = IsClassicJavaScriptType(type) && !HasAttribute(token, "language");
            else if (token.Element == e_style)
                dropType = IsCssType(type);
            else if (token.Element == e_link) {
                const std::string_view rel = AttributeValue(token, "rel");
                dropType = IsCssType(type) && EqualsNoCase(rel, "stylesheet");
            }
        }
    }
    std::string& value = value_;
    for (std::uint32_t k = 0; k < token.AttributeCount; ++k) {
        const TAttribute& a = attributes_[token.FirstAttribute + k];
        const std::string_view name = in_.substr(a.NameBegin, a.NameEnd - a.NameBegin);
        if (dropType && EqualsNoCase(name, "type")) continue;
        out.push_back(' ');
        out.append(name);
        if (!a.HasValue) continue;
        const std::string_view raw = in_.substr(a.ValueBegin, a.ValueEnd - a.ValueBegin);
        const bool last = k + 1 == token.AttributeCount;
        if (raw.find('\x01') != std::string_view::npos) {
            // The byte the writer marks references with: the value stays as written.
            out.push_back('=');
            out.append(in_.substr(a.ValueBegin - (a.Quote != 0 ? 1 : 0),
                                  a.ValueEnd - a.ValueBegin + (a.Quote != 0 ? 2 : 0)));
            continue;
        }
        value.clear();
        const bool isStyle = EqualsNoCase(name, "style");
        const bool isEvent = name.size() > 2 && LowerAscii(name[0]) == 'o' && LowerAscii(name[1]) == 'n';
        // Most values hold nothing to decode, quote or escape: written without quotes as they are.
        if (values && !(inline_ && (isStyle || isEvent)) && !raw.empty() &&
            !(token.SelfClosing && last && (token.Foreign || (Props(token.Element) & pVoid) == 0)) &&
            std::none_of(raw.begin(), raw.end(), [](char c) { return PlainValueStops[static_cast<std::uint8_t>(c)]; })) {
            out.push_back('=');
            out.append(raw);
            continue;
        }
        if (inline_ && (isStyle || isEvent)) {
            // Compressed on its characters; a value with a reference that stays is left alone.
            std::string& decoded = decoded_;
            decoded.clear();
            AppendValue(decoded, raw, true);
            bool plain = true;
            for (std::size_t i = 0; i < decoded.size(); ++i)
                if (decoded[i] == '\x01') {
                    if (decoded[i + 1] == 'R') plain = false;
                    decoded.erase(i, 1);
                }
            if (plain) {
                std::string compressed;
                // A style attribute is minified on tokens where the rule asks for it, else compressed.
                bool minified = false;
                if (isStyle && (flags & tfStyleMinify) != 0) {
                    minified = styleMinifier_.MinifyDeclarations(decoded, StyleMinifyOptionsFrom(flags, false), compressed)
                                   .Ok();
                    if (!minified) compressed.clear();
                }
                if (!minified) compressed = CompressInline(decoded, isStyle);
                if (compressed.find('\x01') != std::string::npos) plain = false;
                // Its '&' are all characters now: each is written so that it reads as one.
                for (const char c : compressed) {
                    if (c == '&') value.push_back('\x01');
                    value.push_back(c);
                }
            }
            if (!plain) {
                value.clear();
                AppendValue(value, raw, false);
            }
        } else if (values || decode) {
            AppendValue(value, raw, decode);
        } else {
            value.assign(raw);
        }
        if (!values && !decode && !(inline_ && (isStyle || isEvent))) {
            out.push_back('=');
            if (a.Quote != 0) out.push_back(static_cast<char>(a.Quote));
            out.append(raw);
            if (a.Quote != 0) out.push_back(static_cast<char>(a.Quote));
            continue;
        }
        // How to write it: without quotes when nothing in it ends or opens
        // a value, else in the quote it holds fewer of.
        std::size_t doubles = 0, singles = 0;
        bool needsQuotes = value.empty();
        for (std::size_t i = 0; i < value.size(); ++i) {
            char c = value[i];
            if (c == '\x01') {
                c = value[++i];
                if (c == 'R') c = value[++i];
            }
            if (c == '"') ++doubles;
            if (c == '\'') ++singles;
            // What ends an unquoted value or would open a quoted one; '=', '<'
            // and '`' read the same either way, as the markup pass has it.
            if (IsHtmlSpace(static_cast<std::uint8_t>(c)) || c == '>' || c == '"' || c == '\'')
                needsQuotes = true;
        }
        if (!values) needsQuotes = needsQuotes || a.Quote != 0;
        const bool keepsSlash = token.SelfClosing && last && token.Foreign;
        if (keepsSlash || (token.SelfClosing && last && (Props(token.Element) & pVoid) == 0)) needsQuotes = true;
        char quote = 0;
        if (needsQuotes) quote = !values ? static_cast<char>(a.Quote != 0 ? a.Quote : '"') : (doubles > singles ? '\'' : '"');
        out.push_back('=');
        if (quote != 0) out.push_back(quote);
        for (std::size_t i = 0; i < value.size(); ++i) {
            char c = value[i];
            bool fromReference = false;
            if (c == '\x01') {
                c = value[++i];
                if (c == 'R') {
                    out.push_back(value[++i]);  // '&' of a reference kept as written
                    continue;
                }
                fromReference = true;
            }
            if (c == quote) {
                out.append(c == '"' ? "&#34;" : "&#39;");
            } else if (c == '&') {
                // A '&' that was a reference stays one where what follows would read as a reference.
                std::size_t end = i + 1;
                while (end < value.size() && end - i <= 40 && value[end] != '\x01') ++end;
                const bool formsReference =
                    (i + 1 < value.size() && value[i + 1] == '\x01') ||
                    ReadCharRef(std::string_view(value).substr(i + 1, end - i - 1), true).Length != 0;
                if (fromReference && formsReference) out.append("&amp;");
                else out.push_back('&');
            } else {
                out.push_back(c);
            }
        }
        if (quote != 0) out.push_back(quote);
    }
    // " /" means nothing on an HTML element; on a void one it goes.
    if (token.SelfClosing && !(values && !token.Foreign && (Props(token.Element) & pVoid) != 0)) out.push_back('/');
    out.push_back('>');
    Emit(out);
}

void TPagePass::Write() {
    output_.clear();
    output_.resize_uninitialized(in_.size());
    outSize_ = 0;
    for (const TToken& token : tokens_) {
        if (token.Begin >= verbatimFrom_) {
            Emit(in_.substr(token.Begin));
            return;
        }
        if (token.Omit) continue;
        const std::uint32_t flags = token.Flags;
        switch (token.Kind) {
        case TKind::Text:
            WriteText(token, flags);
            break;
        case TKind::RawText:
            // Title and textarea text reads references as text does; script and style text does not.
            if (token.Element == e_title || token.Element == e_textarea)
                WriteText(token, flags);
            else
                Emit(in_.substr(token.Begin, token.End - token.Begin));
            break;
        case TKind::StartTag:
            // A tag with no attributes and no "/" has nothing to shorten.
            if ((flags & (tfAttributeValues | tfCharRefs | tfInlineAttributes)) != 0 && token.End < verbatimFrom_ &&
                (token.AttributeCount != 0 || token.SelfClosing))
                WriteStartTag(token, flags);
            else
                Emit(in_.substr(token.Begin, token.End - token.Begin));
            break;
        default:
            Emit(in_.substr(token.Begin, token.End - token.Begin));
            break;
        }
    }
    // As the markup pass drops the page's last space: whitespace that ends
    // the body once its end tags are gone.
    while (trimEnd_ && outSize_ > 0 && IsHtmlSpace(static_cast<std::uint8_t>(LastWritten()))) --outSize_;
}



}  // namespace

bool PagePassWanted(const TagProp& format) {
    if ((format.Flags & (tfJavaScript | tfStyleSheet | tfVBScript)) != 0) return false;
    return (format.Flags & PagePassFlags) != 0 || AnyNodeHas(format.Children, PagePassFlags);
}

void RunPagePass(const TRuleTree& rules, std::int32_t formatIndex, std::span<const std::uint8_t> input,
                 TByteBuffer& output, const TLayoutFacts& facts) {
    if (input.size() >= 0xFFFFFFF0u) {
        output.assign(input.data(), input.size());
        return;
    }
    TPagePass pass(rules, formatIndex, input, output, facts);
    pass.Run();
}

}  // namespace trimora
