#pragma once
// What a drag of an element over containers shows while it runs: kept by the select tool's
// drag slots in the preview under "layout.drag", read by the layout pass to close the gap the
// dragged item leaves and open one where it would land.
#include <cstddef>
#include <optional>
#include <string_view>

#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_layout::drag_state {

inline constexpr std::string_view kLayoutDragKey = "layout.drag";

struct LayoutDragState {
  varkel_core::entity::EntityId dragged;
  std::optional<varkel_core::entity::EntityId> source_container;
  std::optional<varkel_core::entity::EntityId> target_container;
  std::size_t insert_index = 0;
  varkel_core::Vec2 dragged_size;
};

}  // namespace varkel_plugin_layout::drag_state
