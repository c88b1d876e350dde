#pragma once

// What a page's style sheets may do to the layout of its elements, as far as
// whitespace between them is concerned. Whitespace next to a block-level
// element shows nowhere, unless a rule can make that element (or its
// neighbour) inline-level, take it out of the line, or make it keep
// whitespace. These facts say which elements a rule can reach: by type, by
// class, by id, or any element at all.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trimora {

// Bits of what rules may do to an element.
inline constexpr std::uint8_t leInline = 1;           // display: inline…, contents, ruby…
inline constexpr std::uint8_t leOutOfFlow = 2;        // display: none, float, position: absolute|fixed
inline constexpr std::uint8_t leKeepsWhitespace = 4;  // white-space other than normal or nowrap
inline constexpr std::uint8_t leAll = leInline | leOutOfFlow | leKeepsWhitespace;

// What a rule may require of an element around the one it reaches.
enum class TAncestorKind : std::uint8_t { Type, Class, Id };

// The elements around the one asked about, as the caller knows them.
class TAncestry {
public:
    virtual ~TAncestry() = default;
    // Whether an element around it has (or may come to have) this type
    // (lower case), class or id.
    [[nodiscard]] virtual bool MayBeInside(TAncestorKind kind, std::string_view name) const = 0;
};

class TLayoutFacts {
public:
    // A sheet that could not be found or read: any element may be reached.
    void MarkUnknown() noexcept { unknown_ = true; }
    [[nodiscard]] bool Unknown() const noexcept { return unknown_; }

    // Adds what the rules of a style sheet (a file, or a page's style block)
    // can do. A sheet that cannot be read to its end marks the facts unknown.
    // Its @import rules are not followed: the caller reads those sheets
    // (StyleSheetImports) and adds them.
    void AddStyleSheet(std::string_view css);
    // Adds other's sheets; they are shared, not copied.
    void Merge(const TLayoutFacts& other);

    // The effects rules may give an element with this tag name (any case),
    // class attribute and id attribute (as written, entities not decoded).
    // Classes and ids are compared without regard to ASCII case, as a page
    // in quirks mode compares them. A rule that names an element around its
    // subject ("div.related li") counts only where ancestry says one may be
    // around; without ancestry it always counts.
    [[nodiscard]] std::uint8_t Reach(std::string_view tagName, std::string_view classAttribute, std::string_view id,
                                     const TAncestry* ancestry = nullptr) const;

    // What one sheet's rules reach; read only once made, and shared by
    // every copy of the facts that holds it.
    struct TRuleSet;

private:
    bool unknown_ = false;
    std::uint8_t any_ = 0;  // effects of rules that reach every element, over all sheets
    std::vector<std::shared_ptr<const TRuleSet>> sheets_;
};

// The effects a style attribute's declarations give the element they stand on.
std::uint8_t DeclarationEffects(std::string_view declarations);

// The addresses of the style sheets a page links (<link rel=stylesheet
// href=…>, any case and attribute order, entities decoded; also a preloaded
// style sheet, which a script commonly turns into one) and those its style
// blocks @import, in the order they appear. With a <base href>, each
// address is joined to it as a browser would.
std::vector<std::string> LinkedStyleSheets(std::span<const std::uint8_t> page);

// Adds the page's own style blocks to facts.
void AddPageStyleBlocks(TLayoutFacts& facts, std::span<const std::uint8_t> page);

// The addresses a style sheet @imports, in order (strings and url( ) alike,
// as written apart from escapes).
std::vector<std::string> StyleSheetImports(std::string_view css);

// Reads the facts of the style sheets at these addresses (as the page gives
// them, in order, joined to its base).
using TLinkedSheetsReader = std::function<TLayoutFacts(const std::vector<std::string>& addresses)>;

// The facts a page's whitespace is decided on: those of the sheets it links,
// read by the caller (linkedSheets, or readLinked asked once with the
// addresses the page's one scan found; neither: a page that links any sheet
// has unknown facts), and those of its own style blocks.
TLayoutFacts PageLayoutFacts(std::span<const std::uint8_t> page, const TLayoutFacts* linkedSheets,
                             const TLinkedSheetsReader& readLinked = {});

}  // namespace trimora
