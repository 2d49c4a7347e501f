#pragma once
// Binding a dragged line end: the search of the connectable elements near the pointer, the
// proposal it leaves in the preview under "line.snap", the four side markers of the
// nearest element, and the binding change (with its undo record) made when the end is
// released.
#include <array>
#include <cstdint>
#include <string_view>

#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_line_element::binding_snap {

using varkel_core::Vec2;
using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;

// The preview entry of the end-snap of a handle drag.
inline constexpr std::string_view kLineSnapKey = "line.snap";

// Anchor kinds of a proposal: those of the binding record, and one that unbinds.
inline constexpr std::uint8_t kAutoCenter = 0;
inline constexpr std::uint8_t kFixedSide = 1;
inline constexpr std::uint8_t kFixedPoint = 2;
inline constexpr std::uint8_t kUnbind = 255;

struct LineHandleSnapPreview {
  EntityId target;
  std::uint8_t anchor_kind = kUnbind;
  std::uint8_t side = 0;
  float first = 0.0f;   // t along the side (fixed side), local x (fixed point)
  float second = 0.0f;  // local y (fixed point)
  EntityId entity;      // the line
  std::uint32_t handle_id = 0;
  friend bool operator==(const LineHandleSnapPreview&, const LineHandleSnapPreview&) = default;
};

// Marker colours: white, the proposed side blue, every border blue.
inline constexpr std::array<float, 4> kMarkerBlue{0.231f, 0.51f, 0.965f, 1.0f};

// The snapped board point of the dragged end (the point itself when nothing is near); the
// proposal, unbinding when nothing is near, is stored under "line.snap". The dragged line
// and its descendants are never candidates.
[[nodiscard]] Vec2 snap_line_end(const VoskWorld& world, EntityId line, std::uint32_t handle_id,
                                 PreviewState& preview, Vec2 point, float zoom);

// Binds or unbinds the edited end and appends the undo record of the change to the
// frame's pending commit; nothing when the record stays as it was.
void apply_binding_update(VoskWorld& world, EntityId line, bool start, const LineHandleSnapPreview& proposal);

}  // namespace varkel_plugin_line_element::binding_snap
