/*
 * Translates a text box's editing state to structural blocks and back. Reading yields the blocks,
 * the selection as block and UTF-16 positions, and the attributes that newly typed text would get;
 * writing turns such positions into byte offsets in the plain text. The block conversion goes
 * through JSON and can fail, in which case the caller gets no context at all rather than a partial
 * one.
 */
#include <varkel_plugin_text/canonical.hpp>

#include <varkel_core/yrs_map/text/legacy_blocks.hpp>
#include <varkel_plugin_text/blocks_json.hpp>
#include <varkel_plugin_text/positions.hpp>

namespace varkel_plugin_text::canonical {

namespace {

using text_box::ContentBlock;
using text_box::RichContent;
using text_box::TextSpan;
using varkel_core::text::StructuralBlock;

std::optional<std::vector<StructuralBlock>> structural(const std::vector<ContentBlock>& blocks) {
  const auto json = blocks_json::serialize_blocks(blocks);
  auto parsed = varkel_core::yrs_map::text::parse_legacy_blocks(&json);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::optional<varkel_base::json::Json> typing_attributes(const TextBoxContent& box) {
  // A pending style, chosen but not yet typed with, wins over the style at the focus. It is put on
  // a one-letter probe paragraph and converted like real content, so the attributes match what the
  // blocks would hold; the letter itself is dropped.
  const text_box::SpanStyle style =
      box.pendingStyle ? *box.pendingStyle : box.content.get_style_at_position(box.selection.focus.index);
  const auto probe = structural({ContentBlock::paragraph_of({TextSpan::with_style("x", style)})});
  if (!probe || probe->empty() || probe->front().runs.empty()) return std::nullopt;
  return probe->front().runs.front().attributes;
}

// Counts UTF-16 units, not bytes: the letter a followed by an emoji outside the basic plane gives
// 1 + 2 = 3, though it takes 5 bytes in UTF-8.
std::uint32_t units_of(const StructuralBlock& block) {
  std::size_t units = 0;
  for (const auto& run : block.runs) units += positions::utf16_offset(run.text, run.text.size());
  return static_cast<std::uint32_t>(units);
}

}  // namespace

std::optional<CanonicalTextEditContext> canonical_text_edit_context(const TextBoxContent& box) {
  if (box.jsEditing) return std::nullopt;
  auto blocks = structural(box.content.blocks);
  if (!blocks) return std::nullopt;
  auto attributes = typing_attributes(box);
  if (!attributes) return std::nullopt;
  CanonicalTextEditContext context;
  if (box.isEditing) {
    // A caret is one position: each lookup reads the whole text.
    context.anchor = positions::local_point(box.content, box.selection.anchor.index);
    context.focus = box.selection.focus.index == box.selection.anchor.index
                        ? context.anchor
                        : positions::local_point(box.content, box.selection.focus.index);
  } else if (!blocks->empty()) {
    // Outside editing the focus goes to the end of the last block and the anchor keeps its
    // default. With two blocks, the second being "abc", the focus is block 1, offset 3.
    context.focus = {static_cast<std::uint32_t>(blocks->size() - 1), units_of(blocks->back()), true};
  }
  // Moved last, since the focus above still reads the size and the final block.
  context.blocks = std::move(*blocks);
  context.typing_attributes = std::move(*attributes);
  context.single_line = box.singleLine;
  return context;
}

bool set_canonical_text_selection(TextBoxContent& box, TextPoint anchor, TextPoint focus, double now_ms) {
  if (!box.isEditing) return false;
  const std::size_t from = positions::plain_byte(box.content, anchor.block, anchor.utf16_offset);
  const std::size_t to = focus.block == anchor.block && focus.utf16_offset == anchor.utf16_offset
                             ? from
                             : positions::plain_byte(box.content, focus.block, focus.utf16_offset);
  box.selection = {{from, true}, {to, true}};
  // Only the overlay is flagged, as a new selection does not change the layout. The blink restarts
  // at now_ms so that its phase counts from this move.
  box.overlayDirty = true;
  box.caretBlinkStart = now_ms;
  return true;
}

}  // namespace varkel_plugin_text::canonical
