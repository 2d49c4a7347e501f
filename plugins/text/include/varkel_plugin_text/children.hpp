#pragma once
// The child entities that draw a laid-out text box (text runs, span backgrounds, the fill,
// underlines and other marks, the caret, selection highlights and privacy bars), reused by
// position from one layout to the next and listed in the box's TextBoxLinks; and the redraw
// of caret and selection from the cached layout when nothing else changed.
#include <span>
#include <vector>

#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/editing.hpp>
#include <varkel_plugin_text/layout.hpp>
#include <varkel_plugin_text/measure.hpp>
#include <varkel_plugin_text/system.hpp>

namespace varkel_plugin_text::system {

using components::TextBoxContent;
using components::TextBoxLinks;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// What one layout hands its children.
struct LayoutPieces {
  std::vector<TextSegment> runs;
  std::vector<BgRect> backgrounds;
  std::vector<EmojiSegment> emojis;
  std::vector<DecorationLine> decorations;
  // Before the vertical shift; the layout's own lines, which outlive the children's update.
  std::span<const layout::LayoutLine> lines;
  layout::LayoutFrame frame;
};

// Privacy mode hides the box's text from the viewing user.
[[nodiscard]] bool text_hidden(const VoskWorld& world, EntityId entity);

// Where a box that holds no stacking of its own lies, and its children with it.
inline constexpr varkel_core::components::ZIndex kTextBoxZ{2, varkel_core::components::z_index::kNormalLayer};

// Brings the children up to date; `previous` already lost its marks, caret and selection.
// `box` is the box as laid out (its own width and height, not the turned ones).
void update_children(VoskWorld& world, EntityId entity, const TextBoxContent& box, const TextBoxLinks& previous,
                     const LayoutPieces& pieces, const editing::Selection& selection);

// Caret and selection redrawn from the box's cached layout, pending clicks, drags and line
// moves applied; a caret that needs scrolling asks for a layout instead. `box` is the
// caller's copy and must hold a layout.
void refresh_caret(VoskWorld& world, EntityId entity, TextBoxContent box);

// Removes the caret and the selection highlight of a box.
void clear_editing_entities(VoskWorld& world, EntityId entity);

}  // namespace varkel_plugin_text::system
