#pragma once
// A toolbar change of containers and items: which settings it gives, read once for the whole
// selection, and applied to each container.
#include <optional>

#include <varkel_base/json.hpp>
#include <varkel_plugin_layout/components.hpp>

namespace varkel_plugin_layout::update {

using components::LayoutContainer;
using components::LayoutLength;
using varkel_base::json::Json;

// The sort a change leaves: as it was, none, or this rule.
struct SortChange {
  bool given = false;
  std::optional<components::LayoutSortRule> rule;
};

struct LayoutContainerUpdate {
  std::optional<components::LayoutMode> mode;
  std::optional<bool> wrap;
  std::optional<float> gap_x, gap_y;
  std::optional<components::Padding> padding;
  std::optional<components::Justify> justify;
  std::optional<components::Align> align;
  std::optional<components::AlignContent> align_content;
  std::optional<std::uint32_t> grid_columns, grid_rows;
  SortChange sort;

  // The container keys of the update's "layout" member when it has one, else of the update.
  [[nodiscard]] static LayoutContainerUpdate read(const Json& update);
  [[nodiscard]] bool empty() const;
};

// None for an absent key; Auto for anything but a length object.
[[nodiscard]] std::optional<LayoutLength> parse_length_update(const Json* value);
// The given settings copied over the container's.
[[nodiscard]] LayoutContainer apply_layout_update(LayoutContainer container, const LayoutContainerUpdate& update);

}  // namespace varkel_plugin_layout::update
