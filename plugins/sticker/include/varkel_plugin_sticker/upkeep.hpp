#pragma once
// The pieces of a note that its world upkeep keeps in step: the author label under its text
// and the room the text box keeps free for it.
#include <optional>

#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_sticker::upkeep {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The label the note's link names while it lives; else the first child of the note that
// carries the label marker; else none.
[[nodiscard]] std::optional<EntityId> find_author_label_child(const VoskWorld& world, EntityId sticker);
// Despawns the label and empties the link; whether anything changed.
bool remove_author_label(VoskWorld& world, EntityId sticker);
// Stores the author's reserve on the note's reaction link and gives the text box the larger
// of it and the reactions' reserve, when that moves by more than 0.1; whether the text box
// changed (it then wants a layout and is marked).
bool sync_sticker_author_text_reserve(VoskWorld& world, EntityId sticker, float reserve);

}  // namespace varkel_plugin_sticker::upkeep
