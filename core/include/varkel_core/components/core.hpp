#pragma once
// The core component types every board uses, whatever plugins are loaded.
#include <cstdint>
#include <string>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>

namespace varkel_core::components {

using entity::EntityId;

// The element kind ("entity_type").
struct EntityType {
  std::string kind;
};
// The element is locked ("locked").
struct Locked {};
// Never picked as a selection target itself.
struct NonSelectable {};
// Offers no rotation handle.
struct NoRotation {};
// A child that follows its parent's preview placement only through the parent: it gets
// no preview placement of its own during a drag and no selection frame.
struct PreviewParentOnly {};
// Moves along with its leader.
struct Follower {
  EntityId leader;
};
// Drawn in the back z-layer ("layer.back").
struct BackLayer {};
// Drawn in the overlay z-layer ("layer.overlay").
struct OverlayLayer {};
// The entity's parent ("parent").
struct Parent {
  EntityId entity;
};
// The entity is a group ("group").
struct Group {};
// A group's members in order ("group.members").
struct GroupMembers {
  std::vector<EntityId> members;
};
// The group the entity belongs to ("group.member").
struct GroupMember {
  EntityId group;
};
// A member owned by its group: it goes when its group goes (no record of its own).
struct OwnedGroupMember {};
// Keeps a fixed size on screen ("fixed_screen_size").
struct FixedScreenSize {};
// Only entities with this marker write their "transform" record.
struct SerializeTransform {};
// The element's children are drawn only inside its fill: it sets its stencil value over its
// area before their batches, and they test for that value.
struct ClipChildren {};
// A clip's stencil value, 1 to 255 from its entity's index: neighbouring clips differ, so a
// child shows only through its own clip's body, whatever else clips on the board. Clips whose
// indexes lie a multiple of 255 apart share a value.
[[nodiscard]] constexpr std::uint32_t clip_stencil_value(EntityId clip) { return 1 + clip.index % 255; }
// The element's order among its siblings, carried into its render item's sub-order.
struct LocalZ {
  std::uint32_t value = 0;
  friend bool operator==(const LocalZ&, const LocalZ&) = default;
};
// Line ends may bind to the element; only its presence is read.
struct Connectable {};
// The element's inline text is switched off.
struct SuppressInlineText {};
// The scale of a text box's Transform is not baked into its text.
struct SkipTextScaleBake {};
// A top-level board element, as opposed to the parts elements are built from.
struct ElementMarker {};
// Raised by a plugin when the element's in-place editing changed state; the render host
// lowers it and announces the change with the selection.
struct InteractiveChanged {
  bool changed = false;
};

}  // namespace varkel_core::components
