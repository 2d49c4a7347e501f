#pragma once
// A text component's rich text as a list of blocks (paragraphs and list items), each a
// sequence of formatted runs. The shared document keeps the same blocks as an XML fragment;
// these records are what the world and its elements see of them.
#include <cstdint>
#include <string>
#include <vector>

#include <varkel_base/json.hpp>

namespace varkel_core::text {

using varkel_base::json::Json;

enum class BlockKind : std::uint8_t { Paragraph = 0, Bullet = 1, Numbered = 2 };

struct TextRun {
  std::string text;
  Json attributes = Json::object();  // style keys
};

struct StructuralBlock {
  std::vector<TextRun> runs;          // never empty when read or parsed
  Json extra = Json::object();        // the block's keys without structural meaning
  Json group_extra = Json::object();  // the list's such keys, on a list's first block only
  BlockKind kind = BlockKind::Paragraph;
  std::uint8_t indent = 0;
};

// Exact equality: texts by their bytes, JSON strictly (1 differs from 1.0).
[[nodiscard]] bool operator==(const TextRun& a, const TextRun& b);
[[nodiscard]] bool operator==(const StructuralBlock& a, const StructuralBlock& b);

}  // namespace varkel_core::text
