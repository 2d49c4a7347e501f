#pragma once
// The bounds provider of every entity with a text box: the turned box as its hit area, a
// resize that changes the box's width and height instead of its scale, and the box's
// in-place editing. Every slot acts on the text box of the entity it is given and does
// nothing, or answers false or none, for an entity without one.
#include <varkel_base/clock.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/inline_text.hpp>

namespace varkel_plugin_text::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::InlineText;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

class TextBoxBoundsProvider final : public BoundsProvider {
 public:
  // The clock restarts the caret blink on caret activity.
  explicit TextBoxBoundsProvider(const varkel_base::clock::Clock& clock)
      : text_(clock, components::kTextContentType, {.host_text = true, .document_text = true}) {}

  [[nodiscard]] bool hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const override;

  [[nodiscard]] bool uses_dimension_resize() const override { return true; }
  [[nodiscard]] bool uses_dimension_resize_axis(ResizeAxis /*axis*/) const override { return true; }
  bool apply_dimension_resize(VoskWorld& world, EntityId entity, float width, float height) const override;
  bool apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world, EntityId entity) const override;
  // A corner handle fixes the height of a box whose height followed its text.
  bool apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis axis, VoskWorld& world,
                                   EntityId entity) const override;
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(TransformGesture gesture) const override;
  // Edits the box itself, taking the host's text and the document's positions as well.
  [[nodiscard]] const InlineText* inline_text() const override { return &text_; }

 private:
  bool resize(VoskWorld& world, EntityId entity, bool force_height, float width, float height) const;

  inline_text::TextBoxInlineText text_;
};

}  // namespace varkel_plugin_text::bounds
