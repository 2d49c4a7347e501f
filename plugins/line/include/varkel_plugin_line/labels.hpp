#pragma once
// The life of a connector's label: a double-click on a line becomes a pending label, which
// becomes a text box in editing, child of the line, with one undoable action; the text is put
// back on its line when the line changed; a label left blank once editing ended is removed,
// again with one undoable action.
#include <vector>

#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_line::labels {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// Every double-click marker and every pending label of the world, in that order: returns the
// text entities it created, in creation order. A line that has a label keeps it: its marker
// is only consumed.
std::vector<EntityId> process_pending_line_labels(VoskWorld& world);
// Moves the label text to the point and angle (line coordinates, radians) unless it lies within
// 0.001 (squared distance, radians); marks its Transform when it moved.
bool place_label_text(VoskWorld& world, EntityId text, varkel_core::Vec2 point, float angle);
// Puts the line's label text at its parameter (the gap's, else the label's) and rotation;
// moves under 0.001 (squared distance, radians) are left alone. Nothing without a label.
void sync_line_label_transform(VoskWorld& world, EntityId line);
// Removes the label of the line (given itself or its label's text) when its text is blank in
// Unicode's sense; postponed through PendingLineLabelCleanup while the text is edited.
void cleanup_empty_line_label(VoskWorld& world, EntityId entity);

}  // namespace varkel_plugin_line::labels
