#pragma once

// The page pass: runs over what the markup pass wrote for a page when the
// rules ask for any of the flags below, and writes the page shorter where an
// HTML parser builds the same document from it:
//  - tfOptionalTags: end tags (and a few start tags) the parser implies at
//    that very point are left out;
//  - tfLayoutWhitespace: whitespace next to a block-level element that no
//    style rule can make show is removed;
//  - tfCharRefs: character references are written as their characters;
//  - tfAttributeValues: values lose needless quotes or take the quote that
//    needs no escaping, void elements lose " /", default type attributes go;
//  - tfInlineAttributes: style attributes go through the style-sheet
//    compressor, on… attributes through the script compressor.
// Each flag counts where the rule in force has it: a tag's own rule for its
// tag and attributes, the rule of the last tag before it for text.

#include <cstdint>
#include <span>

#include "byte_buffer.h"
#include "layout_facts.h"
#include "rule_tree.h"

namespace trimora {

inline constexpr std::uint32_t PagePassFlags =
    tfOptionalTags | tfLayoutWhitespace | tfCharRefs | tfAttributeValues | tfInlineAttributes;

// Whether the format or any rule under it has one of the page pass's flags.
bool PagePassWanted(const TagProp& format);

// Writes the page pass's result for input (a page as the markup pass left
// it) to output. facts tells which elements style rules can reach.
void RunPagePass(const TRuleTree& rules, std::int32_t formatIndex, std::span<const std::uint8_t> input,
                 TByteBuffer& output, const TLayoutFacts& facts);

}  // namespace trimora
