#pragma once
// A shape's answers to the board: its turned box for picking, a selection frame that hugs the
// outline actually drawn, corner-only resizing by dimensions (geometry, box, outline, rings and
// text box follow the new size at once) and, while it shows inline text, in-place editing of
// its own text box, on a box first fitted to the shape.
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_base/clock.hpp>
#include <varkel_plugin_shape/components.hpp>
#include <varkel_plugin_text/inline_text.hpp>

namespace varkel_plugin_shape::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::InlineText;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::components::bounds_provider::SelectionBounds;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// Sizes below 1 become 1. A circle takes the smaller side as its diameter, an ellipse the
// halves as radii, every other kind the size itself; the box is the full width × height in
// every case. Marks only what actually changed.
void set_shape_geometry_size(VoskWorld& world, EntityId entity, float width, float height);
// An auto-layout container's scale back to ±1 per axis, keeping a mirror; a scale already
// within 0.01 of that is left alone.
void normalize_layout_transform_scale(VoskWorld& world, EntityId entity);
// The text box fitted to the kind's inscribed text area with a fixed font, writing and marking
// only the fields that differ, so a box already fitted triggers no new layout.
void normalize_shape_textbox(VoskWorld& world, EntityId entity);

// What both providers answer alike: geometry, hit testing, selection and resizing.
class ShapeBoundsProvider : public BoundsProvider {
 public:
  [[nodiscard]] SelectionBounds selection_bounds_with_world(const Transform& transform, const BoundingBox& local,
                                                            const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] varkel_core::components::handles::HandleMode resize_handle_mode() const override {
    return varkel_core::components::handles::HandleMode::CornersOnly;
  }
  [[nodiscard]] bool uses_dimension_resize() const override { return true; }
  [[nodiscard]] bool uses_dimension_resize_axis(ResizeAxis /*axis*/) const override { return true; }
  bool apply_dimension_resize(VoskWorld& world, EntityId entity, float width, float height) const override;
  bool apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world, EntityId entity) const override;
  bool apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis axis, VoskWorld& world,
                                   EntityId entity) const override;
  // The whole "shape" record, text included, for every gesture.
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(TransformGesture gesture) const override;
};

// A shape whose inline text is switched off: it refuses editing.
class ShapeNoTextBoundsProvider final : public ShapeBoundsProvider {};

// The shape's own text, fitted to the shape before each edit that starts at a point. Typing
// records the whole "shape" record, never a separate text record.
class ShapeText final : public varkel_plugin_text::inline_text::TextBoxInlineText {
 public:
  explicit ShapeText(const varkel_base::clock::Clock& clock) : TextBoxInlineText(clock, components::kShapeType) {}

  void enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const override;
  void handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                           std::optional<Vec2> world_point) const override;
};

class ShapeWithTextBoundsProvider final : public ShapeBoundsProvider {
 public:
  explicit ShapeWithTextBoundsProvider(const varkel_base::clock::Clock& clock) : text_(clock) {}

  [[nodiscard]] const InlineText* inline_text() const override { return &text_; }

 private:
  ShapeText text_;
};

}  // namespace varkel_plugin_shape::bounds
