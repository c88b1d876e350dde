// What style sheets can do to the layout of a page's elements.
//
// A sheet is read as one walk over its tokens. Statements (a rule's prelude,
// a declaration, an at-rule) are gathered up to the '{', ';' or '}' that
// ends them outside brackets, and the blocks they open are kept on a heap
// stack, never on the call stack. Each style rule's effects are the union of
// its declarations' effects; they go, when its block closes, to every
// element its selectors' subjects may name.
//
// Where a sheet could be read in more than one way, the reading that
// reaches more wins: an unreadable subject reaches every element, an
// unknown value has every effect, and a sheet that ends inside brackets or
// holds a bad string or url is unknown as a whole.

#include "layout_facts.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "char_class.h"
#include "css_tokenizer.h"
#include "utf8.h"

namespace trimora {

namespace {

using namespace css;

std::string LowerCopy(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(LowerAscii(static_cast<std::uint8_t>(c)));
    return lower;
}

using TNameEffects = std::unordered_map<std::string, std::uint8_t, TFoldHash, TFoldEqual>;

// A rule that reaches its subject only inside an element with a class, id or
// type ("div.related li": inside an element of class related).
struct TCondition {
    TAncestorKind Kind;
    std::string Name;
    std::uint8_t Effects;
};
using TNameConditions = std::unordered_map<std::string, std::vector<TCondition>, TFoldHash, TFoldEqual>;


// A name with its escapes resolved ("\31 23" is "123"). An escape of a
// character beyond ASCII sets wide: a page in a legacy encoding writes that
// character in other bytes.
std::string Unescape(std::string_view text, bool& wide) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i++];
            continue;
        }
        ++i;
        if (!IsHex(static_cast<std::uint8_t>(text[i]))) {
            out += text[i++];
            continue;
        }
        std::uint32_t code = 0;
        for (int k = 0; k < 6 && i < text.size() && IsHex(static_cast<std::uint8_t>(text[i])); ++k, ++i) {
            const std::uint8_t c = static_cast<std::uint8_t>(text[i]);
            code = code * 16 + (IsDecimal(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            i += 2;
        else if (i < text.size() && IsCssSpace(static_cast<std::uint8_t>(text[i])))
            ++i;
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
        if (code >= 0x80) wide = true;
        AppendUtf8(out, code);
    }
    return out;
}

// ------------------------------------------------------------ values

// The keywords of a declaration's value, !important left out; Other is set
// when anything but a keyword stands there (var(), a number, a string).
struct TValue {
    std::vector<std::string> Keywords;  // lower case
    bool Other = false;

    [[nodiscard]] bool Is(std::string_view keyword) const { return Keywords.size() == 1 && Keywords[0] == keyword; }
    [[nodiscard]] bool AllIn(std::initializer_list<std::string_view> known) const {
        return std::all_of(Keywords.begin(), Keywords.end(), [&](const std::string& keyword) {
            return std::find(known.begin(), known.end(), keyword) != known.end();
        });
    }
};

constexpr std::string_view BlockDisplays[] = {
    "block", "flow", "flow-root", "table", "flex", "grid", "list-item", "table-row-group", "table-header-group",
    "table-footer-group", "table-row", "table-cell", "table-column-group", "table-column", "table-caption",
    "revert", "revert-layer",
};

// The keyword without a vendor's prefix.
std::string_view Unprefixed(std::string_view keyword) {
    for (std::string_view prefix : {"-webkit-", "-moz-", "-ms-", "-o-"})
        if (keyword.substr(0, prefix.size()) == prefix) return keyword.substr(prefix.size());
    return keyword;
}

std::uint8_t DisplayEffects(const TValue& value) {
    if (value.Other) return leAll;
    if (value.Keywords.empty()) return 0;
    if (value.Keywords.size() == 1) {
        const std::string_view keyword = value.Keywords[0];
        if (keyword == "none") return leOutOfFlow;
        if (std::find(std::begin(BlockDisplays), std::end(BlockDisplays), keyword) != std::end(BlockDisplays)) return 0;
        // The initial value is inline.
        if (keyword.substr(0, 6) == "inline" || keyword == "contents" || keyword.substr(0, 4) == "ruby" ||
            keyword == "run-in" || keyword == "math" || keyword == "initial" || keyword == "unset")
            return leInline;
        const std::string_view bare = Unprefixed(keyword);
        if (bare != keyword) {
            if (bare == "box" || bare == "flex" || bare == "flexbox" || bare == "grid") return 0;
            if (bare.substr(0, 6) == "inline") return leInline;
        }
        return leAll;
    }
    // "inline flow-root", "block flex", "list-item inline": the outer keyword
    // decides; without one, ruby and math are inline and the rest block.
    if (!value.AllIn({"block", "inline", "run-in", "flow", "flow-root", "table", "flex", "grid", "ruby", "math",
                      "list-item"}))
        return leAll;
    const auto has = [&](std::string_view keyword) {
        return std::find(value.Keywords.begin(), value.Keywords.end(), keyword) != value.Keywords.end();
    };
    if (has("inline") || has("run-in")) return leInline;
    if (!has("block") && (has("ruby") || has("math"))) return leInline;
    return 0;
}

std::uint8_t PropertyEffects(std::string_view property, const TValue& value, bool content) {
    if (property == "display") return DisplayEffects(value);
    if (property == "float") {
        if (!value.Other && value.AllIn({"none", "initial", "unset", "revert", "revert-layer"})) return 0;
        return leOutOfFlow;
    }
    if (property == "position") {
        if (value.Other) return leOutOfFlow;
        if (value.AllIn({"static", "relative", "sticky", "-webkit-sticky", "initial", "unset", "revert",
                         "revert-layer"}))
            return 0;
        return leOutOfFlow;
    }
    // Both are inherited: inherit and unset take the parent's value.
    if (property == "white-space") {
        if (!value.Other && value.AllIn({"normal", "nowrap", "collapse", "wrap", "initial", "revert", "revert-layer"}))
            return 0;
        return leKeepsWhitespace;
    }
    if (property == "white-space-collapse" || property == "text-space-collapse") {
        if (!value.Other && value.AllIn({"collapse", "initial", "revert", "revert-layer"})) return 0;
        return leKeepsWhitespace;
    }
    // Every property to its initial value makes the element inline.
    if (property == "all") return !value.Other && value.Is("initial") ? leInline : leAll;
    // Text that ::before or ::after puts next to the element's whitespace.
    if (content && property == "content") {
        if (!value.Other && (value.Is("none") || value.Is("normal"))) return 0;
        return leInline;
    }
    return 0;
}

// ------------------------------------------------------------ selectors

enum class TPseudo : std::uint8_t {
    None,
    BeforeAfter,  // only content counts, as inline text next to the element's own
    Ignored,      // ::first-line, ::marker, ::selection ...: no box of the page's
};

struct TTarget {
    enum TargetKind : std::uint8_t { Any, Type, Class, Id };
    TargetKind Kind = Any;
    std::string Name;
    TPseudo Pseudo = TPseudo::None;
    // The element it must stand inside, when the selector names one before a
    // descendant or child combinator; Any when none is known.
    TargetKind ContextKind = Any;
    std::string ContextName;
};

// More targets than this in one rule (deep nesting on '&') read as any.
constexpr std::size_t MostTargets = 64;

// A token of a statement, with whether whitespace came before it.
struct TItem {
    std::uint8_t Kind = CssEnd;
    std::size_t Start = 0, End = 0;
    bool SpaceBefore = false;
};

class TSubjects {
public:
    TSubjects(std::string_view text, const std::vector<TItem>& items) : text_(text), items_(items) {}

    // The targets of a selector list: the subject compound of each selector,
    // after its last combinator; '&' stands for the parent's targets.
    std::vector<TTarget> Read(const std::vector<TTarget>* parent) {
        std::vector<TTarget> targets;
        std::size_t begin = 0;
        int depth = 0;
        for (std::size_t i = 0; i <= items_.size(); ++i) {
            if (i < items_.size()) {
                const std::uint8_t kind = items_[i].Kind;
                if (kind == CssOpenParen || kind == CssOpenSquare || kind == CssFunction) ++depth;
                if ((kind == CssCloseParen || kind == CssCloseSquare) && depth > 0) --depth;
                if (kind != CssComma || depth != 0) continue;
            }
            Selector(begin, i, parent, targets);
            begin = i + 1;
        }
        if (targets.size() > MostTargets) targets.assign(1, TTarget{});
        return targets;
    }

private:
    [[nodiscard]] bool IsDelim(std::size_t i, char c) const {
        return i < items_.size() && items_[i].Kind == CssDelim && text_[items_[i].Start] == c;
    }
    [[nodiscard]] bool IsCombinator(std::size_t i) const {
        return IsDelim(i, '>') || IsDelim(i, '+') || IsDelim(i, '~') || (IsDelim(i, '|') && IsDelim(i + 1, '|'));
    }
    [[nodiscard]] std::string_view Text(std::size_t i, std::size_t skip = 0) const {
        return text_.substr(items_[i].Start + skip, items_[i].End - items_[i].Start - skip);
    }
    // The item after the bracket or function opened at i closes.
    [[nodiscard]] std::size_t AfterClose(std::size_t i, std::size_t end) const {
        int depth = 0;
        for (; i < end; ++i) {
            const std::uint8_t kind = items_[i].Kind;
            if (kind == CssOpenParen || kind == CssOpenSquare || kind == CssFunction) ++depth;
            if ((kind == CssCloseParen || kind == CssCloseSquare) && --depth == 0) return i + 1;
        }
        return end;
    }

    void Selector(std::size_t begin, std::size_t end, const std::vector<TTarget>* parent,
                  std::vector<TTarget>& targets) {
        // The subject begins after the last combinator outside brackets:
        // ">", "+", "~", "||", or whitespace between two compounds.
        std::size_t subject = begin;
        std::size_t context = end;  // the compound before the subject, across a descendant or child combinator
        for (std::size_t i = begin; i < end;) {
            if (IsCombinator(i)) {
                context = IsDelim(i, '>') ? subject : end;
                i += IsDelim(i, '|') ? 2 : 1;
                subject = i;
                continue;
            }
            if (i > begin && items_[i].SpaceBefore && !IsCombinator(i - 1) && !IsDelim(i - 1, '|')) {
                context = subject;
                subject = i;
            }
            const std::uint8_t kind = items_[i].Kind;
            i = kind == CssOpenParen || kind == CssOpenSquare || kind == CssFunction ? AfterClose(i, end) : i + 1;
        }
        const std::size_t first = targets.size();
        Compound(subject, end, parent, targets);
        if (context >= subject) return;
        // The element around it: the context compound's id, else a class, else its type.
        TTarget around;
        bool wide = false;
        for (std::size_t i = context; i < subject; ++i) {
            if (IsCombinator(i) || (i > context && items_[i].SpaceBefore)) break;
            if (items_[i].Kind == CssHash) {
                around = {TTarget::Id, Unescape(Text(i, 1), wide)};
                break;
            }
            if (IsDelim(i, '.') && i + 1 < subject && items_[i + 1].Kind == CssIdent && !items_[i + 1].SpaceBefore) {
                if (around.Kind != TTarget::Class) around = {TTarget::Class, Unescape(Text(i + 1), wide)};
                ++i;
                continue;
            }
            if (i == context && items_[i].Kind == CssIdent) around = {TTarget::Type, LowerCopy(Unescape(Text(i), wide))};
            if (IsDelim(i, '&') || IsDelim(i, '|')) {
                around = {};
                break;
            }
        }
        if (wide || around.Kind == TTarget::Any) return;
        for (std::size_t k = first; k < targets.size(); ++k) {
            if (targets[k].Kind == TTarget::Any) continue;
            targets[k].ContextKind = around.Kind;
            targets[k].ContextName = around.Name;
        }
    }

    void Compound(std::size_t i, std::size_t end, const std::vector<TTarget>* parent, std::vector<TTarget>& targets) {
        std::string type;
        std::vector<TTarget> named;
        bool nesting = false;
        bool unreadable = i >= end;
        bool wide = false;
        TPseudo pseudo = TPseudo::None;
        while (i < end && !unreadable) {
            const TItem& item = items_[i];
            if (item.Kind == CssIdent && type.empty() && named.empty() && !nesting) {
                type = LowerCopy(Unescape(Text(i), wide));
                ++i;
            } else if (IsDelim(i, '*')) {
                ++i;
            } else if (IsDelim(i, '|')) {
                type.clear();  // what stood before it was a namespace
                ++i;
            } else if (IsDelim(i, '&')) {
                nesting = true;
                ++i;
            } else if (IsDelim(i, '.') && i + 1 < end && items_[i + 1].Kind == CssIdent &&
                       !items_[i + 1].SpaceBefore) {
                named.push_back({TTarget::Class, Unescape(Text(i + 1), wide)});
                i += 2;
            } else if (item.Kind == CssHash) {
                named.push_back({TTarget::Id, Unescape(Text(i, 1), wide)});
                ++i;
            } else if (item.Kind == CssOpenSquare) {
                i = AfterClose(i, end);
            } else if (item.Kind == CssColon) {
                const bool element = i + 1 < end && items_[i + 1].Kind == CssColon;
                const std::size_t at = element ? i + 2 : i + 1;
                if (at >= end || (items_[at].Kind != CssIdent && items_[at].Kind != CssFunction)) {
                    unreadable = true;
                    break;
                }
                std::string_view name = Text(at);
                if (items_[at].Kind == CssFunction) name.remove_suffix(1);
                const bool legacy = EqualsNoCase(name, "before") || EqualsNoCase(name, "after") ||
                                    EqualsNoCase(name, "first-line") || EqualsNoCase(name, "first-letter");
                if (element || legacy) {
                    // ::slotted() and ::part() style elements of the page's
                    // own markup (a declarative shadow root).
                    if (EqualsNoCase(name, "slotted") || EqualsNoCase(name, "part")) unreadable = true;
                    pseudo = EqualsNoCase(name, "before") || EqualsNoCase(name, "after") ? TPseudo::BeforeAfter
                                                                                      : TPseudo::Ignored;
                }
                i = items_[at].Kind == CssFunction ? AfterClose(at, end) : at + 1;
            } else {
                unreadable = true;
            }
        }
        if (unreadable || wide) {
            targets.push_back(TTarget{TTarget::Any, {}, pseudo});
            return;
        }
        if (nesting) {
            if (parent == nullptr || parent->empty()) {
                targets.push_back(TTarget{TTarget::Any, {}, pseudo});
            } else {
                for (TTarget target : *parent) {
                    if (pseudo != TPseudo::None) target.Pseudo = pseudo;
                    targets.push_back(std::move(target));
                }
            }
        } else if (named.empty()) {
            targets.push_back(TTarget{type.empty() ? TTarget::Any : TTarget::Type, type, pseudo});
        }
        for (TTarget& target : named) {
            target.Pseudo = pseudo;
            targets.push_back(std::move(target));
        }
    }

    std::string_view text_;
    const std::vector<TItem>& items_;
};

}  // namespace

// ------------------------------------------------------------ a sheet's rules

struct TLayoutFacts::TRuleSet {
    std::uint8_t Any = 0;
    // Of every class and of every id: for a class or id attribute that holds
    // a character reference, which could spell any name.
    std::uint8_t AllClasses = 0, AllIds = 0;
    TNameEffects Types, Classes, Ids;
    TNameConditions ConditionalTypes, ConditionalClasses, ConditionalIds;
    bool Unknown = false;

    [[nodiscard]] bool Empty() const noexcept {
        return Types.empty() && Classes.empty() && Ids.empty() && ConditionalTypes.empty() &&
               ConditionalClasses.empty() && ConditionalIds.empty();
    }

    void Add(const TTarget& target, std::uint8_t effects) {
        if (effects == 0) return;
        if (target.ContextKind != TTarget::Any && target.Kind != TTarget::Any) {
            const TAncestorKind kind = target.ContextKind == TTarget::Type    ? TAncestorKind::Type
                                       : target.ContextKind == TTarget::Class ? TAncestorKind::Class
                                                                              : TAncestorKind::Id;
            TNameConditions& conditions = target.Kind == TTarget::Type    ? ConditionalTypes
                                          : target.Kind == TTarget::Class ? ConditionalClasses
                                                                          : ConditionalIds;
            conditions[target.Name].push_back({kind, target.ContextName, effects});
            if (target.Kind == TTarget::Class) AllClasses |= effects;
            if (target.Kind == TTarget::Id) AllIds |= effects;
            return;
        }
        switch (target.Kind) {
            case TTarget::Any: Any |= effects; break;
            case TTarget::Type: Types[target.Name] |= effects; break;
            case TTarget::Class:
                Classes[target.Name] |= effects;
                AllClasses |= effects;
                break;
            case TTarget::Id:
                Ids[target.Name] |= effects;
                AllIds |= effects;
                break;
        }
    }
};

namespace {

using TRuleSet = TLayoutFacts::TRuleSet;

// Blocks whose contents are no rules of the page's elements.
bool IgnoredAtRule(std::string_view name) {
    for (std::string_view ignored : {"font-face", "page", "counter-style", "property", "font-feature-values",
                                     "font-palette-values", "view-transition", "color-profile", "position-try"})
        if (EqualsNoCase(name, ignored)) return true;
    return false;
}

bool KeyframesAtRule(std::string_view name) {
    return EqualsNoCase(Unprefixed(LowerCopy(name)), "keyframes");
}

// The value of a declaration whose items are [begin, end) after its ':'.
TValue ReadValue(std::string_view text, const std::vector<TItem>& items, std::size_t begin, std::size_t end) {
    TValue value;
    // "!important" (or any "!word") at the end is no part of it.
    if (end - begin >= 2 && items[end - 2].Kind == CssDelim && text[items[end - 2].Start] == '!' &&
        items[end - 1].Kind == CssIdent)
        end -= 2;
    for (std::size_t i = begin; i < end; ++i) {
        if (items[i].Kind == CssIdent) {
            bool wide = false;
            value.Keywords.push_back(LowerCopy(Unescape(text.substr(items[i].Start, items[i].End - items[i].Start), wide)));
        } else {
            value.Other = true;
        }
    }
    return value;
}

// The effects of one declaration ("name : value"), 0 for anything else.
std::uint8_t ReadDeclaration(std::string_view text, const std::vector<TItem>& items, bool content) {
    if (items.size() < 2 || items[0].Kind != CssIdent || items[1].Kind != CssColon) return 0;
    bool wide = false;
    const std::string property =
        LowerCopy(Unescape(text.substr(items[0].Start, items[0].End - items[0].Start), wide));
    if (property.substr(0, 2) == "--") return 0;
    return PropertyEffects(property, ReadValue(text, items, 2, items.size()), content);
}

// The walk over one sheet (see the comment at the top).
class TSheetWalk {
public:
    TSheetWalk(std::string_view text, TRuleSet& rules) : text_(text), tokens_(text), rules_(rules) {}

    void Run() {
        if (text_.find('\0') != std::string_view::npos) rules_.Unknown = true;  // UTF-16, or no text at all
        stack_.emplace_back();
        for (;;) {
            const std::uint8_t end = Gather();
            if (rules_.Unknown) return;
            TBlock& block = stack_.back();
            switch (end) {
                case CssOpenCurly: Open(); break;
                case CssSemicolon: Statement(block); break;
                case CssCloseCurly:
                    Statement(block);
                    Close();
                    break;
                default:
                    Statement(block);
                    while (stack_.size() > 1) Close();
                    if (depth_ != 0) rules_.Unknown = true;  // ended inside brackets
                    return;
            }
        }
    }

private:
    struct TBlock {
        enum Kind : std::uint8_t { RuleList, Keyframes, Style, Skip } Kind = RuleList;
        std::vector<TTarget> Targets;  // of a style rule
        std::uint8_t Effects = 0;      // of its declarations
        std::uint8_t ContentEffects = 0;
    };

    // The items of the next statement, up to the '{', ';' or '}' outside
    // brackets that ends it (the answer), or the end of the text.
    std::uint8_t Gather() {
        items_.clear();
        for (;;) {
            const bool space = tokens_.SkipSpaceAndComments();
            const TToken token = tokens_.Scan();
            switch (token.Kind) {
                case CssEnd: return CssEnd;
                case CssBadString:
                case CssBadUrl: rules_.Unknown = true; return CssEnd;
                case CssCdo:
                case CssCdc:
                    if (stack_.size() == 1) continue;
                    break;
                case CssOpenParen:
                case CssOpenSquare:
                case CssFunction: ++depth_; break;
                case CssCloseParen:
                case CssCloseSquare:
                    if (depth_ > 0) --depth_;
                    break;
                case CssOpenCurly:
                case CssSemicolon:
                case CssCloseCurly:
                    if (depth_ == 0) return token.Kind;
                    break;
                default: break;
            }
            items_.push_back(TItem{token.Kind, token.Start, token.End, space});
        }
    }

    [[nodiscard]] std::string_view Text(const TItem& item) const {
        return text_.substr(item.Start, item.End - item.Start);
    }

    // A '{' opens the block of the statement gathered.
    void Open() {
        const TBlock& parent = stack_.back();
        TBlock block;
        const bool atRule = !items_.empty() && items_[0].Kind == CssAtKeyword;
        const std::string_view atName = atRule ? Text(items_[0]).substr(1) : std::string_view();
        switch (parent.Kind) {
            case TBlock::Skip: block.Kind = TBlock::Skip; break;
            case TBlock::Keyframes:
                // A keyframe's display or position shows on whatever element runs the animation.
                block.Kind = TBlock::Style;
                block.Targets.assign(1, TTarget{});
                break;
            case TBlock::RuleList:
                if (atRule) {
                    block.Kind = IgnoredAtRule(atName)     ? TBlock::Skip
                                 : KeyframesAtRule(atName) ? TBlock::Keyframes
                                                           : TBlock::RuleList;
                } else {
                    block.Kind = TBlock::Style;
                    block.Targets = TSubjects(text_, items_).Read(nullptr);
                }
                break;
            case TBlock::Style:
                if (atRule) {
                    // @media and the like inside a rule hold declarations of the same elements.
                    block.Kind = IgnoredAtRule(atName) || KeyframesAtRule(atName) ? TBlock::Skip : TBlock::Style;
                    block.Targets = parent.Targets;
                } else if (items_.size() >= 2 && items_[0].Kind == CssIdent && Text(items_[0]).substr(0, 2) == "--" &&
                           items_[1].Kind == CssColon) {
                    block.Kind = TBlock::Skip;  // a custom property's value in braces
                } else {
                    block.Kind = TBlock::Style;
                    block.Targets = TSubjects(text_, items_).Read(&parent.Targets);
                }
                break;
        }
        stack_.push_back(std::move(block));
    }

    void Statement(TBlock& block) {
        if (block.Kind != TBlock::Style || items_.empty()) return;
        block.Effects |= ReadDeclaration(text_, items_, false);
        block.ContentEffects |= ReadDeclaration(text_, items_, true);
    }

    void Close() {
        if (stack_.size() == 1) return;  // a '}' that closes nothing
        const TBlock& block = stack_.back();
        if (block.Kind == TBlock::Style) {
            for (const TTarget& target : block.Targets) {
                switch (target.Pseudo) {
                    case TPseudo::None: rules_.Add(target, block.Effects); break;
                    case TPseudo::BeforeAfter: rules_.Add(target, block.ContentEffects & leInline); break;
                    case TPseudo::Ignored: break;
                }
            }
        }
        stack_.pop_back();
    }

    std::string_view text_;
    TTokenizer tokens_;
    TRuleSet& rules_;
    std::vector<TBlock> stack_;
    std::vector<TItem> items_;
    std::size_t depth_ = 0;  // of brackets and functions open
};

}  // namespace

void TLayoutFacts::AddStyleSheet(std::string_view css) {
    auto rules = std::make_shared<TRuleSet>();
    TSheetWalk(css, *rules).Run();
    if (rules->Unknown) {
        unknown_ = true;
        return;
    }
    any_ |= rules->Any;
    if (rules->Empty()) return;
    sheets_.push_back(std::move(rules));
}

void TLayoutFacts::Merge(const TLayoutFacts& other) {
    unknown_ = unknown_ || other.unknown_;
    any_ |= other.any_;
    for (const auto& sheet : other.sheets_)
        if (std::find(sheets_.begin(), sheets_.end(), sheet) == sheets_.end()) sheets_.push_back(sheet);
}

std::uint8_t TLayoutFacts::Reach(std::string_view tagName, std::string_view classAttribute, std::string_view id,
                                 const TAncestry* ancestry) const {
    if (unknown_) return leAll;
    std::uint8_t effects = any_;
    if (effects == leAll || sheets_.empty()) return effects;
    const bool referenceInClass = classAttribute.find('&') != std::string_view::npos;
    const bool referenceInId = id.find('&') != std::string_view::npos;
    const auto lookUpOnly = [](const TNameEffects& names, std::string_view name) -> std::uint8_t {
        if (names.empty()) return 0;
        const auto found = names.find(name);
        return found == names.end() ? 0 : found->second;
    };
    // A rule with an element around its subject counts where one may be around.
    const auto conditional = [ancestry](const TNameConditions& conditions, std::string_view name) -> std::uint8_t {
        if (conditions.empty()) return 0;
        const auto found = conditions.find(name);
        if (found == conditions.end()) return 0;
        std::uint8_t effects = 0;
        for (const TCondition& condition : found->second)
            if ((effects | condition.Effects) != effects &&
                (ancestry == nullptr || ancestry->MayBeInside(condition.Kind, condition.Name)))
                effects |= condition.Effects;
        return effects;
    };
    for (const auto& sheet : sheets_) {
        const auto lookUp = [&](const TNameEffects& names, std::string_view name) -> std::uint8_t {
            const TNameConditions& conditions = &names == &sheet->Types   ? sheet->ConditionalTypes
                                                : &names == &sheet->Ids   ? sheet->ConditionalIds
                                                                          : sheet->ConditionalClasses;
            return lookUpOnly(names, name) | conditional(conditions, name);
        };
        effects |= lookUp(sheet->Types, tagName);
        if (!id.empty()) effects |= referenceInId ? sheet->AllIds : lookUp(sheet->Ids, id);
        if (sheet->Classes.empty() && sheet->ConditionalClasses.empty()) continue;
        if (referenceInClass) {
            effects |= sheet->AllClasses;
            continue;
        }
        for (std::size_t i = 0; i < classAttribute.size();) {
            while (i < classAttribute.size() && IsCssSpace(static_cast<std::uint8_t>(classAttribute[i]))) ++i;
            const std::size_t start = i;
            while (i < classAttribute.size() && !IsCssSpace(static_cast<std::uint8_t>(classAttribute[i]))) ++i;
            if (i > start) effects |= lookUp(sheet->Classes, classAttribute.substr(start, i - start));
        }
    }
    return effects;
}

std::uint8_t DeclarationEffects(std::string_view declarations) {
    TTokenizer tokens(declarations);
    std::vector<TItem> items;
    std::uint8_t effects = 0;
    std::size_t depth = 0;  // of brackets, functions and blocks
    for (;;) {
        const bool space = tokens.SkipSpaceAndComments();
        const TToken token = tokens.Scan();
        if (token.Kind == CssBadString || token.Kind == CssBadUrl) return leAll;
        const bool last = token.Kind == CssEnd;
        if (last || (token.Kind == CssSemicolon && depth == 0)) {
            effects |= ReadDeclaration(declarations, items, false);
            items.clear();
            if (last) return depth == 0 ? effects : leAll;
            continue;
        }
        if (token.Kind == CssOpenParen || token.Kind == CssOpenSquare || token.Kind == CssFunction ||
            token.Kind == CssOpenCurly)
            ++depth;
        if ((token.Kind == CssCloseParen || token.Kind == CssCloseSquare || token.Kind == CssCloseCurly) && depth > 0)
            --depth;
        items.push_back(TItem{token.Kind, token.Start, token.End, space});
    }
}

std::vector<std::string> StyleSheetImports(std::string_view css) {
    std::vector<std::string> imports;
    TTokenizer tokens(css);
    std::size_t depth = 0;
    for (;;) {
        tokens.SkipSpaceAndComments();
        const TToken token = tokens.Scan();
        if (token.Kind == CssEnd) return imports;
        switch (token.Kind) {
            case CssOpenParen:
            case CssOpenSquare:
            case CssFunction:
            case CssOpenCurly: ++depth; break;
            case CssCloseParen:
            case CssCloseSquare:
            case CssCloseCurly:
                if (depth > 0) --depth;
                break;
            default: break;
        }
        if (depth != 0 || token.Kind != CssAtKeyword ||
            !EqualsNoCase(css.substr(token.Start + 1, token.End - token.Start - 1), "import"))
            continue;
        tokens.SkipSpaceAndComments();
        TToken address = tokens.Scan();
        std::string_view text = css.substr(address.Start, address.End - address.Start);
        if (address.Kind == CssFunction && EqualsNoCase(text, "url(")) {
            ++depth;  // closed by the ')' after the string
            tokens.SkipSpaceAndComments();
            address = tokens.Scan();
            text = css.substr(address.Start, address.End - address.Start);
            if (address.Kind != CssString) continue;
        }
        bool wide = false;
        if (address.Kind == CssString) {
            const char quote = text.front();
            text.remove_prefix(1);
            if (!text.empty() && text.back() == quote) text.remove_suffix(1);
            imports.push_back(Unescape(text, wide));
        } else if (address.Kind == CssUrl) {
            text = text.substr(text.find('(') + 1);
            if (!text.empty() && text.back() == ')') text.remove_suffix(1);
            while (!text.empty() && IsCssSpace(static_cast<std::uint8_t>(text.front()))) text.remove_prefix(1);
            while (!text.empty() && IsCssSpace(static_cast<std::uint8_t>(text.back()))) text.remove_suffix(1);
            imports.push_back(Unescape(text, wide));
        }
    }
}

// ------------------------------------------------------------ the page's markup

namespace {

constexpr bool IsMarkupSpace(std::uint8_t c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

struct TNamedReference {
    std::string_view Name;
    std::uint32_t Code;
};
// The references an address is likely to hold; any other stays as written
// (and the address then leads nowhere: the facts are unknown).
constexpr TNamedReference NamedReferences[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
    {"sol", '/'}, {"period", '.'}, {"colon", ':'}, {"quest", '?'}, {"num", '#'}, {"equals", '='},
    {"lowbar", '_'}, {"percnt", '%'},
};

// An attribute value with its character references resolved.
std::string DecodeReferences(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] != '&') {
            out += value[i++];
            continue;
        }
        std::size_t at = i + 1;
        if (at < value.size() && value[at] == '#') {
            ++at;
            const bool hex = at < value.size() && (value[at] | 0x20) == 'x';
            if (hex) ++at;
            const std::size_t digits = at;
            std::uint32_t code = 0;
            while (at < value.size() && (hex ? IsHex(static_cast<std::uint8_t>(value[at]))
                                             : IsDecimal(static_cast<std::uint8_t>(value[at])))) {
                const std::uint8_t c = static_cast<std::uint8_t>(value[at]);
                if (code < 0x110000) code = code * (hex ? 16 : 10) + (IsDecimal(c) ? c - '0' : (c | 0x20) - 'a' + 10);
                ++at;
            }
            if (at == digits) {
                out += value[i++];
                continue;
            }
            if (at < value.size() && value[at] == ';') ++at;
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
            AppendUtf8(out, code);
            i = at;
            continue;
        }
        bool decoded = false;
        for (const TNamedReference& reference : NamedReferences) {
            if (value.substr(at, reference.Name.size()) != reference.Name) continue;
            std::size_t after = at + reference.Name.size();
            if (after < value.size() && value[after] == ';') {
                ++after;
            } else {
                // Without ';' only the old few, and not before a letter, digit or '='.
                const bool old = reference.Name == "amp" || reference.Name == "lt" || reference.Name == "gt" ||
                                 reference.Name == "quot" || reference.Name == "nbsp";
                const std::uint8_t next = after < value.size() ? static_cast<std::uint8_t>(value[after]) : 0;
                if (!old || IsLetter(next) || IsDecimal(next) || next == '=') continue;
            }
            AppendUtf8(out, reference.Code);
            i = after;
            decoded = true;
            break;
        }
        if (!decoded) out += value[i++];
    }
    return out;
}

bool HasToken(std::string_view list, std::string_view token) {
    for (std::size_t i = 0; i < list.size();) {
        while (i < list.size() && IsMarkupSpace(static_cast<std::uint8_t>(list[i]))) ++i;
        const std::size_t start = i;
        while (i < list.size() && !IsMarkupSpace(static_cast<std::uint8_t>(list[i]))) ++i;
        if (i > start && EqualsNoCase(list.substr(start, i - start), token)) return true;
    }
    return false;
}

std::string_view TrimSpace(std::string_view text) {
    while (!text.empty() && static_cast<std::uint8_t>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<std::uint8_t>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

bool HasScheme(std::string_view address) {
    if (address.empty() || !IsLetter(static_cast<std::uint8_t>(address[0]))) return false;
    for (std::size_t i = 1; i < address.size(); ++i) {
        const std::uint8_t c = static_cast<std::uint8_t>(address[i]);
        if (c == ':') return true;
        if (!IsLetter(c) && !IsDecimal(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// An address joined to the page's <base href>: relative to the base's folder.
std::string JoinBase(std::string_view base, std::string_view address) {
    address = TrimSpace(address);
    if (base.empty() || HasScheme(address) || address.substr(0, 2) == "//" || address.substr(0, 2) == "\\\\")
        return std::string(address);
    base = TrimSpace(base);
    base = base.substr(0, base.find_first_of("?#"));
    const bool remote = HasScheme(base) || base.substr(0, 2) == "//";
    if (!remote && !address.empty() && (address[0] == '/' || address[0] == '\\')) return std::string(address);
    const std::size_t slash = base.find_last_of("/\\");
    std::string joined(slash == std::string_view::npos ? std::string_view() : base.substr(0, slash + 1));
    if (remote && joined.empty()) joined = std::string(base) + "/";
    return joined + std::string(address);
}

// What a page's markup says of its style: the sheets it links and its style
// blocks, in order, read as a browser's tokenizer reads the markup.
struct TPageStyle {
    std::vector<std::string> Sheets;  // addresses as written, entities decoded
    std::vector<std::string_view> Blocks;
    std::string Base;
    bool HasBase = false;
    // A raw-text element written as "<style/>": empty inside <svg>, open to
    // its end tag elsewhere; such a page is not read either way.
    bool Odd = false;
};

class TMarkupScan {
public:
    explicit TMarkupScan(std::span<const std::uint8_t> page)
        : text_(reinterpret_cast<const char*>(page.data()), page.size()) {}

    TPageStyle Run() {
        while (pos_ < text_.size()) {
            const std::size_t open = text_.find('<', pos_);
            if (open == std::string_view::npos) break;
            pos_ = open + 1;
            const std::uint8_t c = ByteAt(text_, pos_);
            if (text_.substr(pos_, 3) == "!--") {
                Comment();
            } else if (c == '!' || c == '?') {
                SkipPast('>');  // a doctype or another bogus comment
            } else if (c == '/') {
                ++pos_;
                if (IsLetter(ByteAt(text_, pos_))) {
                    char buffer[16];
                    Name(buffer);
                    Attributes(nullptr);
                } else {
                    SkipPast('>');
                }
            } else if (IsLetter(c)) {
                StartTag();
            }
        }
        return std::move(result_);
    }

private:
    struct TAttributes {
        std::string_view Rel, Href, As;
        bool HasRel = false, HasHref = false, HasAs = false;
        bool SelfClosing = false;
    };

    void SkipPast(char c) {
        const std::size_t at = text_.find(c, pos_);
        pos_ = at == std::string_view::npos ? text_.size() : at + 1;
    }

    // '<!--' ... '-->' (or '--!>'); '<!-->' and '<!--->' are empty comments.
    void Comment() {
        pos_ += 3;
        if (ByteAt(text_, pos_) == '>') {
            ++pos_;
            return;
        }
        if (text_.substr(pos_, 2) == "->") {
            pos_ += 2;
            return;
        }
        for (std::size_t at = text_.find("--", pos_); at != std::string_view::npos; at = text_.find("--", at + 1)) {
            if (ByteAt(text_, at + 2) == '>') {
                pos_ = at + 3;
                return;
            }
            if (ByteAt(text_, at + 2) == '!' && ByteAt(text_, at + 3) == '>') {
                pos_ = at + 4;
                return;
            }
        }
        pos_ = text_.size();
    }

    // The tag's name in lower case, in buffer; names longer than it holds
    // (no element this scan looks for) come back empty.
    std::string_view Name(char (&buffer)[16]) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsMarkupSpace(ByteAt(text_, pos_)) && text_[pos_] != '/' && text_[pos_] != '>')
            ++pos_;
        const std::size_t length = pos_ - start;
        if (length > sizeof buffer) return {};
        for (std::size_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(LowerAscii(ByteAt(text_, start + i)));
        return {buffer, length};
    }

    // Attributes up to the tag's '>'; the first of each name counts.
    void Attributes(TAttributes* found) {
        for (;;) {
            while (pos_ < text_.size() && (IsMarkupSpace(ByteAt(text_, pos_)) || text_[pos_] == '/')) {
                if (found != nullptr) found->SelfClosing = text_[pos_] == '/' && ByteAt(text_, pos_ + 1) == '>';
                ++pos_;
            }
            if (pos_ >= text_.size()) return;
            if (text_[pos_] == '>') {
                ++pos_;
                return;
            }
            const std::size_t nameStart = pos_++;  // a first '=' belongs to the name
            while (pos_ < text_.size() && !IsMarkupSpace(ByteAt(text_, pos_)) && text_[pos_] != '/' &&
                   text_[pos_] != '>' && text_[pos_] != '=')
                ++pos_;
            const std::string_view name = text_.substr(nameStart, pos_ - nameStart);
            std::size_t at = pos_;
            while (at < text_.size() && IsMarkupSpace(ByteAt(text_, at))) ++at;
            std::string_view value;
            if (ByteAt(text_, at) == '=' && at < text_.size()) {
                pos_ = at + 1;
                while (pos_ < text_.size() && IsMarkupSpace(ByteAt(text_, pos_))) ++pos_;
                const std::uint8_t quote = ByteAt(text_, pos_);
                if (quote == '"' || quote == '\'') {
                    const std::size_t close = text_.find(static_cast<char>(quote), pos_ + 1);
                    const std::size_t end = close == std::string_view::npos ? text_.size() : close;
                    value = text_.substr(pos_ + 1, end - pos_ - 1);
                    pos_ = close == std::string_view::npos ? text_.size() : close + 1;
                } else {
                    const std::size_t start = pos_;
                    while (pos_ < text_.size() && !IsMarkupSpace(ByteAt(text_, pos_)) && text_[pos_] != '>') ++pos_;
                    value = text_.substr(start, pos_ - start);
                }
            }
            if (found == nullptr) continue;
            const auto keep = [&](bool& has, std::string_view& field) {
                if (!has) field = value;
                has = true;
            };
            if (EqualsNoCase(name, "rel")) keep(found->HasRel, found->Rel);
            if (EqualsNoCase(name, "href")) keep(found->HasHref, found->Href);
            if (EqualsNoCase(name, "as")) keep(found->HasAs, found->As);
        }
    }

    // The text of a raw-text element, up to "</name" followed by whitespace,
    // '/' or '>' (any case); the whole rest when there is none.
    std::string_view RawText(std::string_view name) {
        const std::size_t start = pos_;
        for (std::size_t at = text_.find("</", pos_); at != std::string_view::npos; at = text_.find("</", at + 1)) {
            const std::uint8_t after = ByteAt(text_, at + 2 + name.size());
            if (EqualsNoCase(text_.substr(at + 2, name.size()), name) &&
                (IsMarkupSpace(after) || after == '/' || after == '>')) {
                pos_ = at;
                return text_.substr(start, at - start);
            }
        }
        pos_ = text_.size();
        return text_.substr(start);
    }

    void StartTag() {
        char buffer[16];
        const std::string_view name = Name(buffer);
        static constexpr std::string_view RawTextElements[] = {"style", "script",  "textarea", "title",
                                                              "xmp",   "iframe",  "noembed",  "noframes"};
        const bool raw = std::find(std::begin(RawTextElements), std::end(RawTextElements), name) != std::end(RawTextElements);
        // Only these need their attributes read; other tags are passed over.
        TAttributes attributes;
        Attributes(raw || name == "link" || name == "base" ? &attributes : nullptr);
        if (name == "link") return Link(attributes);
        if (name == "base") {
            if (!result_.HasBase && attributes.HasHref) {
                result_.HasBase = true;
                result_.Base = DecodeReferences(attributes.Href);
            }
            return;
        }
        if (!raw) return;
        if (attributes.SelfClosing) result_.Odd = true;
        const std::string_view text = RawText(name);
        if (name == "style") {
            result_.Blocks.push_back(text);
            for (std::string& address : StyleSheetImports(text))
                result_.Sheets.push_back(std::move(address));
        }
    }

    void Link(const TAttributes& attributes) {
        if (!attributes.HasHref || attributes.Href.empty()) return;  // an empty href fetches nothing
        const bool sheet = HasToken(attributes.Rel, "stylesheet") ||
                           (HasToken(attributes.Rel, "preload") && EqualsNoCase(TrimSpace(attributes.As), "style"));
        if (sheet) result_.Sheets.push_back(DecodeReferences(attributes.Href));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    TPageStyle result_;
};

TPageStyle ReadPageStyle(std::span<const std::uint8_t> page) {
    TPageStyle style = TMarkupScan(page).Run();
    if (style.HasBase)
        for (std::string& address : style.Sheets) address = JoinBase(style.Base, address);
    return style;
}

// A page in UTF-16 shows its markup to no byte scan.
bool LooksWide(std::span<const std::uint8_t> page) {
    if (page.size() >= 2 && ((page[0] == 0xFF && page[1] == 0xFE) || (page[0] == 0xFE && page[1] == 0xFF)))
        return true;
    return std::memchr(page.data(), 0, std::min<std::size_t>(page.size(), 512)) != nullptr;
}

// A style block inside <svg> may wrap its text in "<![CDATA[" ... "]]>".
void AddBlock(TLayoutFacts& facts, std::string_view block) {
    if (block.find("<![CDATA[") == std::string_view::npos) return facts.AddStyleSheet(block);
    std::string text(block);
    for (std::string_view marker : {std::string_view("<![CDATA["), std::string_view("]]>")})
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
            text.replace(at, marker.size(), marker.size(), ' ');
    facts.AddStyleSheet(text);
}

}  // namespace

std::vector<std::string> LinkedStyleSheets(std::span<const std::uint8_t> page) {
    return ReadPageStyle(page).Sheets;
}

void AddPageStyleBlocks(TLayoutFacts& facts, std::span<const std::uint8_t> page) {
    if (LooksWide(page)) return facts.MarkUnknown();
    const TPageStyle style = ReadPageStyle(page);
    if (style.Odd) facts.MarkUnknown();
    for (std::string_view block : style.Blocks) AddBlock(facts, block);
}

TLayoutFacts PageLayoutFacts(std::span<const std::uint8_t> page, const TLayoutFacts* linkedSheets,
                             const TLinkedSheetsReader& readLinked) {
    TLayoutFacts facts;
    if (LooksWide(page)) {
        facts.MarkUnknown();
        return facts;
    }
    const TPageStyle style = ReadPageStyle(page);
    if (linkedSheets != nullptr)
        facts = *linkedSheets;
    else if (!style.Sheets.empty() && readLinked)
        facts = readLinked(style.Sheets);
    else if (!style.Sheets.empty())
        facts.MarkUnknown();
    if (style.Odd) facts.MarkUnknown();
    for (std::string_view block : style.Blocks) AddBlock(facts, block);
    return facts;
}

}  // namespace trimora
