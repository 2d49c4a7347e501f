#pragma once
// Arranges the items of every grid container whose layout may have changed, once per frame:
// in a grid of equal tracks when the container has a column or row count, else packed in rows
// and shrunk by one factor until they fit. Items are moved and sized in the world directly;
// a pass over unchanged input writes nothing, so the board settles one frame later.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/vec2.hpp>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/components/layout_sort.hpp>
#include <varkel_core/systems/world_system.hpp>
#include <varkel_plugin_layout/arrange.hpp>
#include <varkel_plugin_layout/components.hpp>

namespace varkel_plugin_layout::system {

using components::LayoutItem;
using components::LayoutLength;
using components::LayoutSortRule;
using varkel_core::components::layout_sort::LayoutSortValue;
using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;

// An item of a container as it is sorted.
struct LayoutEntityNode {
  EntityId entity;
  LayoutItem item;
};

// The value of the entity's first sort field of this key; none without one.
[[nodiscard]] std::optional<LayoutSortValue> sort_value_for_entity(const VoskWorld& world, EntityId entity,
                                                                   std::string_view key);
// Manual order (then entity id), the order items were added in, or an element's sort key:
// items without a value last (first when descending), texts compared in lower case.
void sort_layout_items(std::vector<LayoutEntityNode>& items, const std::optional<LayoutSortRule>& rule,
                       const VoskWorld& world);
// The length a grid leaf is given: Auto and Px between 1 and the content size, Percent as a
// fraction of the cell between 0 and 1.
[[nodiscard]] arrange::LeafLength dimension_from_length(const LayoutLength& length, float measured, float content);
// Moves a nested container (never resizes it); scales any other item to the target size and
// centres it on the target. Writes and marks only what moved by more than 0.01.
void apply_layout_result(VoskWorld& world, EntityId entity, float local_width, float local_height, float scale_x,
                         float scale_y, float target_width, float target_height, float centre_x, float centre_y);

class LayoutSystem final : public varkel_core::systems::WorldSystem {
 public:
  void update(VoskWorld& world, PreviewState& preview) override;

  // An item as one pass arranges it.
  struct ItemNode {
    EntityId entity;
    LayoutItem item;
    varkel_core::Vec2 measured;  // its world size: no kind measures itself differently here
    varkel_core::Vec2 local;
    varkel_core::Vec2 scale;
  };

 private:
  // The items of each container, kept up to date from the items that changed or went away:
  // one changed item costs its container, not the board.
  void refresh_members(VoskWorld& world);
  [[nodiscard]] std::vector<ItemNode> items_of(const VoskWorld& world, EntityId container) const;

  using EntityMap = boost::unordered_flat_map<EntityId, EntityId, std::hash<EntityId>>;
  boost::unordered_flat_map<EntityId, std::vector<EntityId>, std::hash<EntityId>> members_;
  EntityMap container_of_;
  bool members_known_ = false;
  struct DragTarget {
    bool dragging = false;
    std::optional<EntityId> container;
    std::size_t index = 0;
    friend bool operator==(const DragTarget&, const DragTarget&) = default;
  };
  DragTarget last_drag_target_;
};

}  // namespace varkel_plugin_layout::system
