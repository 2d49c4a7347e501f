#pragma once
// What an element in text editing offers the document's text authority: its text as
// structural blocks, the selection as positions within them, and how typed text is styled.
#include <cstdint>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/text/structural_block.hpp>

namespace varkel_core::text {

// A position in structural text.
struct TextPoint {
  std::uint32_t block = 0;         // index of the block
  std::uint32_t utf16_offset = 0;  // UTF-16 units from the start of the block's text
  bool assoc_after = true;         // anchored to the character after the position
  friend bool operator==(const TextPoint&, const TextPoint&) = default;
};

struct CanonicalTextEditContext {
  std::vector<StructuralBlock> blocks;
  TextPoint anchor;
  TextPoint focus;
  Json typing_attributes = Json::object();  // the run attributes text typed at the caret takes
  bool single_line = false;
};

}  // namespace varkel_core::text
