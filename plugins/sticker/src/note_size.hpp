#pragma once
// A note given a new size: its rectangle, box, text box and shadow follow together. Shared
// by the resize handles, the folding of a scale into the size and the toolbar's note shapes.
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_sticker::note_size {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The room between the note's edge and its text: 7 % of the shorter side, at least 8.
[[nodiscard]] float note_padding(float width, float height);

struct NoteSize {
  float width = 0.0f;
  float height = 0.0f;
  // Both font sizes of the text box are multiplied by it.
  float font_factor = 1.0f;
  // The last layout is dropped as well, so that the text is fitted afresh.
  bool drop_layout = false;
};

// A rectangle geometry takes the size (another kind keeps its own); the box is centred on the
// entity; the text box gets the inner size, the scaled fonts and a layout; the shadow is
// re-proportioned. Every one of the four is marked changed, present or not.
void apply_note_size(VoskWorld& world, EntityId entity, const NoteSize& size);

}  // namespace varkel_plugin_sticker::note_size
