#pragma once
// The legacy blocks form: a text box record's "blocks" array as world components and
// whole-record writers exchange it, converted to and from structural blocks.
//
//   paragraph: {"type": "paragraph", "spans": [span, ...] | "text": "...", other keys}
//   list:      {"type": "bulletList" | "numberedList", "items": [item, ...], other keys}
//   item:      {"spans" | "text", "indentLevel": 0..8, other keys}
//   span:      {"text": "...", style keys}
//
// A list becomes one block per item; the list's other keys ride on its first block. A
// parse followed by a projection normalises: "text" comes back as "spans", and adjacent
// lists of one kind come back as one list carrying the first list's keys.
#include <span>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>

namespace varkel_core::yrs_map::text {

// Missing blocks, or none at all, give one empty paragraph.
[[nodiscard]] ModelResult<std::vector<StructuralBlock>> parse_legacy_blocks(const Json* blocks);

// The runs of a paragraph or list item; never empty.
[[nodiscard]] ModelResult<std::vector<TextRun>> parse_runs(const Json& object);

[[nodiscard]] Json project_legacy_blocks(std::span<const StructuralBlock> blocks);
[[nodiscard]] Json runs_to_json(std::span<const TextRun> runs);

// The value with every object's keys in byte order, the form in which blocks are compared
// (with strict equality).
[[nodiscard]] Json canonical_json(const Json& value);

}  // namespace varkel_core::yrs_map::text
