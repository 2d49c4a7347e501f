#pragma once
// A flip card's answers to the board: handles change its size (never scale it), it cannot be
// turned, and in-place editing goes to the text box of the face it shows.
#include <varkel_base/clock.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_plugin_flip_card/components.hpp>
#include <varkel_plugin_text/inline_text.hpp>

namespace varkel_plugin_flip_card::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::InlineText;
using varkel_core::components::bounds_provider::KeyInput;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// No side shorter than this by a handle.
inline constexpr float kMinResize = 120.0f;

// The text box of the face the card shows, reached through the card: editing begins on it
// (made when missing; a cover face has none), and each key it takes lands in the card at once.
class FaceText final : public varkel_plugin_text::inline_text::TextBoxInlineText {
 public:
  explicit FaceText(const varkel_base::clock::Clock& clock) : TextBoxInlineText(clock, components::kFlipCardType) {}

  void enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const override;
  void handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                           std::optional<Vec2> world_point) const override;
  void exit_interactive(VoskWorld& world, EntityId entity) const override;
  bool handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const override;
  void start_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const override;
  void update_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const override;
  void end_drag_selection(VoskWorld& world, EntityId entity) const override;
};

class FlipCardBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  // The clock restarts the caret blink while a face is edited.
  explicit FlipCardBoundsProvider(const varkel_base::clock::Clock& clock) : text_(clock) {}

  [[nodiscard]] bool corner_only_resize() const override { return true; }
  [[nodiscard]] bool uses_dimension_resize() const override { return true; }
  [[nodiscard]] bool uses_dimension_resize_axis(ResizeAxis /*axis*/) const override { return true; }
  // The new box's size, each side at least kMinResize; not handled when it moves neither side
  // by more than 0.1.
  bool apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis axis, VoskWorld& world,
                                   EntityId entity) const override;
  // The card's record when asked for, so that a resize is undone with it.
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(TransformGesture gesture) const override;
  [[nodiscard]] const InlineText* inline_text() const override { return &text_; }

 private:
  FaceText text_;
};

}  // namespace varkel_plugin_flip_card::bounds
