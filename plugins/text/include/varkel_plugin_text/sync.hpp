#pragma once
// Keeping one text box laid out: deciding whether anything must be done, baking a scaled
// transform into the text, skipping a layout whose inputs did not change, and laying the
// box out into lines, runs and the children that draw them. The layout itself is made from
// values alone and may be made on another thread; everything else runs on the thread that
// owns the board, and the caller holds no borrow of the font manager.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_text/auto_fit.hpp>
#include <varkel_plugin_text/children.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/emoji.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>

namespace varkel_plugin_text::system {

using components::TextBoxContent;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_text_element::font_manager::FontManager;

// Layouts skipped on this thread because the box's signature matched; the text plugin
// resets and reports it.
[[nodiscard]] std::uint64_t& text_layout_skips();

// Takes the record of a box whose layout is to be made elsewhere, its font ready.
using LayoutElsewhere = std::function<void(EntityId, TextBoxContent)>;

// False only while the box waits for a font whose load was requested. Given `elsewhere`, a
// box that holds text, needs a fresh layout and is not being edited is handed to it instead
// of laid out here; a box being edited, clicked or moved through is always laid out at once.
bool sync_textbox(EntityId entity, VoskWorld& world, FontManager& fonts, const LayoutElsewhere* elsewhere = nullptr);

// Lays the box out from the caller's copy of its component. False when its font is still
// loading (a load is requested and nothing changes).
bool sync_textbox_inner(EntityId entity, VoskWorld& world, FontManager& fonts, TextBoxContent content);

// A box laid out from values alone: its lines, runs and marks, made from a copy of its record,
// the font manager read only and the emoji names.
struct TextBoxLayout {
  // The record as laid out: measured with the font that gives it a face, at its fitted size.
  TextBoxContent content;
  std::optional<AutoFit> fitted;
  bool rotated = false;
  std::string text;
  layout::LayoutResult result;
  // Their lines are the result's, set once the layout is applied.
  LayoutPieces pieces;
};

// None while the box's font, or the default that stands in for it, has faces on their way.
[[nodiscard]] std::optional<TextBoxLayout> lay_out_text_box(TextBoxContent content, const FontManager& fonts,
                                                            const emoji::EmojiGlyphMap* emoji);

// Brings the box's record, bounds, frame and children up to date with a layout of its
// current record.
void apply_text_box_layout(EntityId entity, VoskWorld& world, TextBoxLayout laid);

// The emoji map of the icon names the world holds; none before they are published.
[[nodiscard]] std::optional<emoji::EmojiGlyphMap> world_emoji_map(const VoskWorld& world);

// The visible area in board units and the zoom.
struct View {
  float center_x = 0.0f;
  float center_y = 0.0f;
  float half_width = 0.0f;
  float half_height = 0.0f;
  float zoom = 1.0f;
};

// Whether the box lies near enough to the view, and is big enough on screen, to be laid
// out in this frame.
[[nodiscard]] bool layout_immediate(const VoskWorld& world, EntityId entity, std::optional<View> view);

// A font that gives text no face: every face it declares settled without a signed-distance
// atlas (failed, or fetched again in the background), or it is absent from a catalogue that
// arrived or failed.
[[nodiscard]] bool font_unavailable(const FontManager& fonts, std::string_view font_id);

// The font a box is measured and drawn with: its own once every face settled (loaded or
// failed, a failed face drawn with the nearest one that loaded); the catalogue's default in
// place of one that gives no face; none while the wait is worth it. A default that gives no
// face either leaves the box's own font, measured without atlases.
[[nodiscard]] std::optional<std::string> layout_font(const FontManager& fonts, std::string_view font_id);

// The icon names of the emoji atlas by the text of their clusters: each name's code points
// (hexadecimal, joined by "-"), also followed by U+FE0F when they hold none. Names that
// do not spell Unicode scalar values are left out; a later name replaces an earlier one.
[[nodiscard]] emoji::EmojiGlyphMap emoji_map_from_names(const std::vector<std::string>& names);

}  // namespace varkel_plugin_text::system
