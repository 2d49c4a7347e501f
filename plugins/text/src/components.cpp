/*
 * Changes a text box's content or font, carries editing state over to a rebuilt box, and decides
 * whether a box still matches its last layout. That decision rests on a signature of two hashes,
 * one over the content blocks and one over the settings. The signature stored on the entity is
 * compared with one computed afresh, so a new field that affects layout has to be hashed here too,
 * or a change to it goes unnoticed.
 */
#include <varkel_plugin_text/components.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

#include <varkel_plugin_text/blocks_json.hpp>

#include "numeric.hpp"

namespace varkel_plugin_text::components {
namespace {

// 64-bit FNV-1a; the signature is only ever compared within one program.
class Hasher {
 public:
  void bytes(std::string_view data) {
    for (const char c : data) {
      state_ ^= static_cast<unsigned char>(c);
      state_ *= 0x100000001b3ULL;
    }
  }
  void string(std::string_view text) {
    bytes(text);
    // The byte 0xFF never occurs in UTF-8, so it marks the end of the string and keeps "ab" then
    // "c" apart from "a" then "bc".
    bytes("\xFF");
  }
  void f32(float value) {
    // Hashes the bit pattern, low byte first, so the result does not depend on the host's byte
    // order. 0.0 and -0.0 hash differently.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const char raw[4] = {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
                         static_cast<char>(bits >> 24)};
    bytes({raw, 4});
  }
  void u64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      const char c = static_cast<char>(value >> (8 * i));
      bytes({&c, 1});
    }
  }
  [[nodiscard]] std::uint64_t value() const { return state_; }

 private:
  std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

// Byte offset clamped into the text and moved back onto the start of its character.
std::size_t clamp_to_boundary(const std::string& text, std::size_t index) {
  // An index at the very end of the text is kept. In a text of one two-byte character, index 1
  // moves back to 0.
  index = std::min(index, text.size());
  while (index > 0 && index < text.size() && (static_cast<unsigned char>(text[index]) & 0xC0U) == 0x80U) --index;
  return index;
}

// A single-line, left-aligned, unturned box that was laid out is measured by how many
// glyphs of its first line fit, so that widening it within the same glyphs keeps it.
float width_value(const TextBoxContent& box) {
  if (!box.singleLine || box.alignment != TextAlignment::Left || std::fabs(box.textRotation) >= 0.001f ||
      !box.layoutCache || box.layoutCache->lines.empty()) {
    return box.width;
  }
  // With width 100 and padding 8 the bound is 84. If the glyphs end at 80 and 90, one fits; width
  // 104 gives 88 and still one, so the signature stays the same.
  const float bound = numeric::max_of(box.width - 2.0f * box.padding, 0.0f);
  const auto& glyphs = box.layoutCache->lines.front().glyphs;
  const auto fitting = std::ranges::count_if(glyphs, [bound](const layout::PositionedGlyph& g) {
    return g.x + g.advance <= bound;
  });
  return static_cast<float>(fitting);
}

std::uint64_t blocks_hash(const std::vector<text_box::ContentBlock>& blocks) {
  Hasher content;
  content.string(varkel_base::json::dump(blocks_json::serialize_blocks(blocks)));
  return content.value();
}

}  // namespace

// Callable only on an rvalue box, whose contents are moved into the result.
TextBoxContent TextBoxContent::with_font(std::string font_id) && {
  fontId = std::move(font_id);
  needsLayout = true;
  return std::move(*this);
}

TextBoxContent TextBoxContent::with_text(std::string_view text) && {
  set_text(text);
  return std::move(*this);
}

void TextBoxContent::set_text(std::string_view text) {
  content = RichContent::from_plain(text);
  needsLayout = true;
}

std::optional<float> TextBoxContent::content_height() const {
  if (!height) return std::nullopt;
  // A height of 100 with padding 8 and 10 reserved at the bottom leaves 74. The result is held at
  // 0 when the insets exceed the height.
  return numeric::max_of(0.0f, *height - 2.0f * padding - reservedBottom);
}

// Call this once the new content is in place, because the selection is clamped against it.
void TextBoxContent::preserve_runtime_editing_state_from(const TextBoxContent& previous) {
  isEditing = previous.isEditing;
  jsEditing = previous.jsEditing;
  hostContentChanged = previous.hostContentChanged;
  selection = previous.selection;
  caretBlinkStart = previous.caretBlinkStart;
  editingJustEntered = previous.editingJustEntered;
  pendingClick = previous.pendingClick;
  pendingVerticalMove = previous.pendingVerticalMove;
  extendSelection = previous.extendSelection;
  pendingDoubleClick = previous.pendingDoubleClick;
  dragStart = previous.dragStart;
  dragCurrent = previous.dragCurrent;
  pendingStyle = previous.pendingStyle;
  selectionStyle = previous.selectionStyle;
  selectionStyleChanged = previous.selectionStyleChanged;
  scrollOffset = previous.scrollOffset;
  // A box that was being edited gets a dirty overlay even if the previous one was up to date.
  overlayDirty = previous.overlayDirty || previous.isEditing || previous.jsEditing;
  // The copied offsets were made for the previous text, so in the new one they may lie past the
  // end or inside a character.
  const std::string text = content.to_plain_text();
  selection.anchor.index = clamp_to_boundary(text, selection.anchor.index);
  selection.focus.index = clamp_to_boundary(text, selection.focus.index);
}

TextLayoutSignature content_layout_signature(const TextBoxContent& box) {
  // The two forms of an empty text (every plain shape holds one) are hashed once: their
  // blocks' text cost a board's load more than the rest of the signature.
  static const text_box::RichContent kEmptyParagraph = text_box::RichContent::from_plain("");
  static const std::uint64_t kNoBlocksHash = blocks_hash({});
  // Reads kEmptyParagraph, so it must stay below that definition.
  static const std::uint64_t kEmptyParagraphHash = blocks_hash(kEmptyParagraph.blocks);
  const std::uint64_t content = box.content.blocks.empty()       ? kNoBlocksHash
                                : box.content == kEmptyParagraph ? kEmptyParagraphHash
                                                                 : blocks_hash(box.content.blocks);

  Hasher settings;
  for (const float v : {width_value(box), box.padding, box.reservedBottom, box.fontSize, box.lineHeight,
                        box.minFontSize, box.maxFontSize, box.textRotation, box.contentOffset.first,
                        box.contentOffset.second, box.scrollOffset}) {
    settings.f32(v);
  }
  // The presence flag keeps a box without a height apart from one whose height is 0.
  settings.u64(box.height ? 1 : 0);
  if (box.height) settings.f32(*box.height);
  settings.string(box.fontId);
  for (const float c : box.color) settings.f32(c);
  // Hashed as numbers: text formatted for each box cost a board's load more than its hash.
  for (const auto v : {static_cast<std::uint64_t>(box.alignment), static_cast<std::uint64_t>(box.verticalAlign),
                       static_cast<std::uint64_t>(box.autoFit), static_cast<std::uint64_t>(box.resizeMode)}) {
    settings.u64(v);
  }
  for (const bool flag : {box.fillColor.has_value(), box.narrowWrap, box.singleLine, box.singleLineFit,
                          box.overflowClip, box.centered, box.fixedScreenSize}) {
    settings.u64(flag ? 1 : 0);
  }
  if (box.fillColor) {
    for (const float c : *box.fillColor) settings.f32(c);
  }
  return {content, settings.value()};
}

// A missing box or signature counts as changed, which leads the caller to request a new layout.
bool text_unchanged_since_layout(const varkel_core::world::VoskWorld& world, EntityId entity) {
  const auto* box = world.get<TextBoxContent>(entity);
  const auto* signature = world.get<TextLayoutSignature>(entity);
  return box != nullptr && signature != nullptr && content_layout_signature(*box) == *signature;
}

}  // namespace varkel_plugin_text::components
