#pragma once
// Which handles a selection frame shows, and a handle drag in progress, kept in the
// preview under "handle_edit_preview".
#include <cstdint>

#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_core::components::handles {

enum class HandleMode : std::uint8_t { CornersAndEdges, CornersOnly, EdgesOnly, None };

struct HandleEditPreview {
  entity::EntityId entity;
  // The handle id as the element's bounds provider defines it.
  std::uint32_t handle = 0;
  // Where the handle would be now, after the provider's own snapping.
  Vec2 point;

  friend bool operator==(const HandleEditPreview&, const HandleEditPreview&) = default;
};

}  // namespace varkel_core::components::handles
