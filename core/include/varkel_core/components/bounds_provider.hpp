#pragma once
// What each element kind answers about its own geometry: world bounds, hit tests, handles,
// resize rules and the selection box, and the in-place editing it composes (inline_text).
// An element kind overrides only what differs from the defaults below.
//
// transform is the entity's world placement and local its own BoundingBox; points are
// world points; zoom is screen pixels per board unit. Handle ids and the handle flags'
// own bits are the element kind's, read as its plugin defines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/components/inline_text.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::preview {
struct PreviewState;
}

namespace varkel_core::components::bounds_provider {

using entity::EntityId;
using preview::PreviewState;
using world::VoskWorld;

// A box in world coordinates before rotation, turned by rotation about its centre.
struct SelectionBounds {
  BoundingBox bounds;
  float rotation = 0.0f;
  friend bool operator==(const SelectionBounds&, const SelectionBounds&) = default;
};

// A handle under the pointer.
struct HandleHit {
  Vec2 position;
  std::uint32_t handle_id = 0;
  // Bit 2: the handle has an axis cursor; bit 3: it may be picked on an element that is
  // not the single selected one; other bits are the element kind's.
  std::uint32_t flags = 0;
  friend bool operator==(const HandleHit&, const HandleHit&) = default;
};

using handles::HandleMode;
using inline_text::InlineText;
using inline_text::KeyInput;

// What a transform gesture did to the elements.
enum class TransformGesture : std::uint8_t { MoveOrRotate, Resize };

// Which of the box's sides a resize handle drags: an edge handle one, a corner both.
enum class ResizeAxis : std::uint8_t { Width, Height, Both };

// Component type names, such as "text.content".
using ComponentTypes = std::vector<std::string>;
using ChildTransforms = std::vector<std::pair<EntityId, Transform>>;

class BoundsProvider {
 public:
  virtual ~BoundsProvider() = default;

  // ---- geometry ----
  // The axis-aligned box around the local box under the whole transform.
  [[nodiscard]] virtual BoundingBox world_bounds(const Transform& transform, const BoundingBox& local) const;
  // The turned rectangle, edges included.
  [[nodiscard]] virtual bool hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const;
  [[nodiscard]] virtual bool hit_test_geometry(const Transform& transform, const BoundingBox& local,
                                               const VoskWorld& /*world*/, EntityId /*entity*/, Vec2 point,
                                               float /*zoom*/) const {
    return hit_test(transform, local, point);
  }
  [[nodiscard]] virtual std::optional<HandleHit> hit_test_handle(const Transform& /*transform*/,
                                                                 const BoundingBox& /*local*/,
                                                                 const VoskWorld& /*world*/, EntityId /*entity*/,
                                                                 Vec2 /*point*/, float /*zoom*/) const {
    return std::nullopt;
  }

  // ---- handle edits ----
  // Answers whether the edit was applied.
  virtual bool apply_handle_edit(std::uint32_t /*handle*/, VoskWorld& /*world*/, EntityId /*entity*/,
                                 PreviewState& /*preview*/, Vec2 /*point*/) const {
    return false;
  }
  // Where the handle goes after the element's own snapping.
  virtual Vec2 preview_handle_edit(std::uint32_t /*handle*/, const VoskWorld& /*world*/, EntityId /*entity*/,
                                   PreviewState& /*preview*/, Vec2 point, float /*third*/) const {
    return point;
  }
  virtual void clear_handle_edit_preview(PreviewState& /*preview*/) const {}
  [[nodiscard]] virtual bool preserve_connector_overlays(const PreviewState& /*preview*/) const { return false; }

  // ---- selection ----
  [[nodiscard]] virtual std::optional<EntityId> structured_selection_container(const VoskWorld& /*world*/,
                                                                               EntityId /*entity*/) const {
    return std::nullopt;
  }
  [[nodiscard]] virtual std::vector<EntityId> structured_selection_members_in_rect(
      const VoskWorld& /*world*/, EntityId /*entity*/, const BoundingBox& /*rect*/) const {
    return {};
  }
  [[nodiscard]] virtual std::vector<EntityId> handle_edit_related_entities(const VoskWorld& /*world*/,
                                                                           EntityId entity) const {
    return {entity};
  }
  [[nodiscard]] virtual bool allow_translate(const VoskWorld& /*world*/, EntityId /*entity*/) const { return true; }
  // Whether the element takes part in a resize of the selection; a line bound to its
  // targets follows them instead.
  [[nodiscard]] virtual bool allow_resize_transform(const VoskWorld& /*world*/, EntityId /*entity*/) const {
    return true;
  }
  [[nodiscard]] virtual bool include_in_multi_selection_frame(const VoskWorld& /*world*/,
                                                              EntityId /*entity*/) const {
    return true;
  }
  // The centre of the local box under the transform's position and scale.
  [[nodiscard]] virtual Vec2 rotation_pivot(const Transform& transform, const BoundingBox& local) const;
  // The local box under the transform's position and scale, with the transform's rotation.
  [[nodiscard]] virtual SelectionBounds selection_bounds(const Transform& transform, const BoundingBox& local) const;
  [[nodiscard]] virtual SelectionBounds selection_bounds_with_world(const Transform& transform,
                                                                    const BoundingBox& local,
                                                                    const VoskWorld& /*world*/,
                                                                    EntityId /*entity*/) const {
    return selection_bounds(transform, local);
  }
  [[nodiscard]] virtual bool handles_own_selection() const { return false; }

  // ---- resizing ----
  // The scale a handle of this axis proposes, as the element takes it.
  [[nodiscard]] virtual Vec2 resize_scale(Vec2 proposed, ResizeAxis /*axis*/) const { return proposed; }
  // Whether, resized as a member of a multi-selection, the element's offset from the
  // anchor point of its box is scaled with the resize (true) or kept (false).
  [[nodiscard]] virtual bool scales_offset_in_group_resize() const { return true; }
  [[nodiscard]] virtual bool prevent_child_scale_during_resize() const { return false; }
  [[nodiscard]] virtual bool corner_only_resize() const { return false; }
  [[nodiscard]] virtual bool aspect_locked_resize(const VoskWorld& /*world*/, EntityId /*entity*/) const {
    return false;
  }
  [[nodiscard]] virtual HandleMode resize_handle_mode() const { return HandleMode::CornersAndEdges; }
  // Resizing changes the element's own width and height instead of its transform's scale.
  [[nodiscard]] virtual bool uses_dimension_resize() const { return false; }
  [[nodiscard]] virtual bool uses_dimension_resize_axis(ResizeAxis /*axis*/) const { return false; }
  virtual bool apply_dimension_resize(VoskWorld& /*world*/, EntityId /*entity*/, float /*width*/,
                                      float /*height*/) const {
    return false;
  }
  virtual bool apply_dimension_resize_bounds(const BoundingBox& /*bounds*/, VoskWorld& /*world*/,
                                             EntityId /*entity*/) const {
    return false;
  }
  virtual bool apply_dimension_resize_axis(const BoundingBox& /*bounds*/, ResizeAxis /*axis*/, VoskWorld& /*world*/,
                                           EntityId /*entity*/) const {
    return false;
  }

  // ---- what an edit records ----
  // Records to snapshot before a handle edit.
  [[nodiscard]] virtual ComponentTypes handle_edit_snapshot_components() const { return {}; }
  // Whether an applied edit of this handle marks the entity changed (a line's label
  // handle moves only the label).
  [[nodiscard]] virtual bool handle_edit_marks_entity_changed(std::uint32_t /*handle_id*/) const { return true; }
  // Records to snapshot before a move, resize or rotation.
  [[nodiscard]] virtual std::optional<ComponentTypes> transform_snapshot_components(
      TransformGesture /*gesture*/) const {
    return ComponentTypes{};
  }
  // A transform gesture ended.
  virtual void finish_transform(VoskWorld& /*world*/, EntityId /*entity*/, TransformGesture /*gesture*/) const {}

  // ---- in-place editing ----
  // The element's in-place editing, or none for an element that is not edited in place.
  [[nodiscard]] virtual const InlineText* inline_text() const { return nullptr; }
  [[nodiscard]] bool supports_interactive() const { return inline_text() != nullptr; }

  // Placements of child entities that follow a handle drag.
  [[nodiscard]] virtual std::optional<ChildTransforms> get_child_preview_transforms(
      const VoskWorld& /*world*/, EntityId /*entity*/, std::uint32_t /*handle*/, Vec2 /*point*/) const {
    return ChildTransforms{};
  }
};

}  // namespace varkel_core::components::bounds_provider
