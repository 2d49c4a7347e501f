#pragma once
// The bounds provider of every line entity (LineGeometry or PolylineGeometry): where the
// line is, whether the pointer touches it or one of its handles, and how it may be moved.
// Points are measured in the line's local units about its pivot; pointer tolerances are
// screen pixels over max(zoom, 0.01). Stateless.
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_plugin_line_element/binding_snap.hpp>
#include <varkel_plugin_line_element/handle_ids.hpp>

namespace varkel_plugin_line_element::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::ChildTransforms;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::HandleHit;
using varkel_core::components::bounds_provider::SelectionBounds;
using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;

// Kind codes of the handles: every line handle has flag 1; the label adds 8, which lets it
// be picked on a line that is not selected.
inline constexpr std::uint32_t kHandleFlag = 1;
inline constexpr std::uint32_t kLabelHandleFlags = 9;

using binding_snap::kLineSnapKey;

// A line in editing takes only double clicks, marked at their point for the line's editing.
class LineText final : public varkel_core::components::inline_text::InlineText {
 public:
  void handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                           std::optional<Vec2> world_point) const override;
};

class LineElementBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  [[nodiscard]] BoundingBox world_bounds(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] bool hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const override;
  // Within 8 px plus half the stroke of the line itself.
  [[nodiscard]] bool hit_test_geometry(const Transform& transform, const BoundingBox& local, const VoskWorld& world,
                                       EntityId entity, Vec2 point, float zoom) const override;
  // Within 10 px: Start and End win over the label, the label over the other handles.
  [[nodiscard]] std::optional<HandleHit> hit_test_handle(const Transform& transform, const BoundingBox& local,
                                                         const VoskWorld& world, EntityId entity, Vec2 point,
                                                         float zoom) const override;
  bool apply_handle_edit(std::uint32_t handle, VoskWorld& world, EntityId entity, PreviewState& preview,
                         Vec2 point) const override;
  Vec2 preview_handle_edit(std::uint32_t handle, const VoskWorld& world, EntityId entity, PreviewState& preview,
                           Vec2 point, float zoom) const override;
  [[nodiscard]] std::optional<ChildTransforms> get_child_preview_transforms(const VoskWorld& world, EntityId entity,
                                                                            std::uint32_t handle,
                                                                            Vec2 point) const override;
  void clear_handle_edit_preview(PreviewState& preview) const override;
  [[nodiscard]] bool preserve_connector_overlays(const PreviewState& preview) const override;
  // A line with a bound end follows its targets, not the selection frame.
  [[nodiscard]] bool allow_translate(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] bool allow_resize_transform(const VoskWorld& world, EntityId entity) const override {
    return allow_translate(world, entity);
  }
  [[nodiscard]] bool include_in_multi_selection_frame(const VoskWorld& world, EntityId entity) const override {
    return allow_translate(world, entity);
  }
  [[nodiscard]] Vec2 rotation_pivot(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] SelectionBounds selection_bounds(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] SelectionBounds selection_bounds_with_world(const Transform& transform, const BoundingBox& local,
                                                            const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] bool handles_own_selection() const override { return true; }
  [[nodiscard]] bool prevent_child_scale_during_resize() const override { return true; }
  [[nodiscard]] ComponentTypes handle_edit_snapshot_components() const override {
    // Baking a bound line's transform into its points resets the transform.
    return {"line.element.polyline", "line.element.geometry", "line.label", "transform"};
  }
  // Moving the label changes only the label.
  [[nodiscard]] bool handle_edit_marks_entity_changed(std::uint32_t handle_id) const override {
    return handle_id != handle_ids::kLabelId;
  }
  [[nodiscard]] const varkel_core::components::inline_text::InlineText* inline_text() const override { return &text_; }

 private:
  LineText text_;
};

// One shared provider for entities with a LineGeometry and for those with a PolylineGeometry.
void register_line_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& registry);

}  // namespace varkel_plugin_line_element::bounds
