#pragma once
// A task card's answers to the board: side handles change its width, the top and bottom handles
// collapse it or give it back its natural height, corners scale the whole card (folded into its
// sizes when the gesture ends); in-place editing goes to the title box on the card.
#include <varkel_base/clock.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_plugin_task_card/components.hpp>
#include <varkel_plugin_text/inline_text.hpp>

namespace varkel_plugin_task_card::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::InlineText;
using varkel_core::components::bounds_provider::KeyInput;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The card's title edited in place; entering, typing and leaving keep the card's record
// and bounds in step with it.
class TaskCardTitleText final : public varkel_plugin_text::inline_text::TextBoxInlineText {
 public:
  explicit TaskCardTitleText(const varkel_base::clock::Clock& clock)
      : TextBoxInlineText(clock, components::kTaskCardType) {}

  void enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const override;
  void exit_interactive(VoskWorld& world, EntityId entity) const override;
  bool handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const override;
};

class TaskCardBoundsProvider final : public BoundsProvider {
 public:
  // The clock restarts the caret blink while the title is edited.
  explicit TaskCardBoundsProvider(const varkel_base::clock::Clock& clock) : text_(clock) {}

  [[nodiscard]] bool corner_only_resize() const override { return true; }
  [[nodiscard]] bool uses_dimension_resize() const override { return true; }
  // Corners scale the transform instead.
  [[nodiscard]] bool uses_dimension_resize_axis(ResizeAxis axis) const override { return axis != ResizeAxis::Both; }
  // A width of at least 13.6 font sizes with the natural height; or a height between the
  // least room for one line and the natural height, collapsed more than 1 below it.
  bool apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis axis, VoskWorld& world,
                                   EntityId entity) const override;
  // The card's record, so that a resize or a folded scale is undone with it.
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(TransformGesture gesture) const override;
  // A handle resize's scale folded into the card; nothing after a move or turn.
  void finish_transform(VoskWorld& world, EntityId entity, TransformGesture gesture) const override;
  [[nodiscard]] const InlineText* inline_text() const override { return &text_; }

 private:
  TaskCardTitleText text_;
};

}  // namespace varkel_plugin_task_card::bounds
