#pragma once
// The connector's own components: its label (which text entity, where along the line, upright
// or turned with it), the label a double-click asked for and the lines whose labels wait to be
// checked for emptiness until their text is no longer edited.
#include <optional>
#include <set>
#include <string_view>

#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_line::components {

using varkel_core::Vec2;
using varkel_core::entity::EntityId;

inline constexpr std::string_view kLineType = "line";
inline constexpr std::string_view kLineLabelType = "line.label";

// On the connector ("line.label"). The text entity is a child of the connector; position is
// the label parameter along the line, 0 at the start and 1 at the end.
struct LineLabel {
  EntityId text_entity;
  float position = 0.5f;
  float offset = 0.0f;  // stored and written back, not used for placement
  bool horizontal = true;
  friend bool operator==(const LineLabel&, const LineLabel&) = default;
};

// On a line between its double-click and the creation of its label; never stored.
struct PendingLineLabel {
  Vec2 point;  // on the line, in its coordinates
  float t = 0.0f;
  friend bool operator==(const PendingLineLabel&, const PendingLineLabel&) = default;
};

// A world resource: lines whose label is removed when blank once its text is no longer edited.
// Ordered, so that the lines of one frame are visited in the same order on every run.
struct PendingLineLabelCleanup {
  std::set<EntityId> lines;
};

// A world resource rewritten every frame: the connector whose label handle is being dragged.
struct ActiveLineLabelPreview {
  std::optional<EntityId> line;
};

}  // namespace varkel_plugin_line::components
