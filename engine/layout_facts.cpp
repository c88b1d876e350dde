#include "layout_facts.h"

namespace trimora {

// Until the sheets are read, every element may be reached by everything.
void TLayoutFacts::AddStyleSheet(std::string_view) { unknown_ = true; }

void TLayoutFacts::Merge(const TLayoutFacts& other) {
    unknown_ = unknown_ || other.unknown_;
    any_ |= other.any_;
    types_.insert(types_.end(), other.types_.begin(), other.types_.end());
    classes_.insert(classes_.end(), other.classes_.begin(), other.classes_.end());
    ids_.insert(ids_.end(), other.ids_.begin(), other.ids_.end());
}

std::uint8_t TLayoutFacts::Reach(std::string_view, std::string_view, std::string_view) const { return leAll; }

std::uint8_t DeclarationEffects(std::string_view) { return leAll; }

std::vector<std::string> LinkedStyleSheets(std::span<const std::uint8_t>) { return {}; }

void AddPageStyleBlocks(TLayoutFacts& facts, std::span<const std::uint8_t>) { facts.MarkUnknown(); }

}  // namespace trimora

namespace trimora {
TLayoutFacts PageLayoutFacts(std::span<const std::uint8_t> page, const TLayoutFacts* linkedSheets) {
    TLayoutFacts facts;
    if (linkedSheets != nullptr)
        facts.Merge(*linkedSheets);
    else if (!LinkedStyleSheets(page).empty())
        facts.MarkUnknown();
    AddPageStyleBlocks(facts, page);
    return facts;
}
}  // namespace trimora
