#pragma once
// A flip card's answers to the board: handles change its size (never scale it), it cannot be
// turned, and in-place editing goes to the text box of the face it shows.
#include <varkel_base/clock.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_plugin_text/bounds.hpp>

namespace varkel_plugin_flip_card::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::KeyInput;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// No side shorter than this by a handle.
inline constexpr float kMinResize = 120.0f;

class FlipCardBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  // The clock restarts the caret blink while a face is edited.
  explicit FlipCardBoundsProvider(const varkel_base::clock::Clock& clock) : text_(clock) {}

  [[nodiscard]] bool corner_only_resize() const override { return true; }
  [[nodiscard]] bool uses_dimension_resize() const override { return true; }
  [[nodiscard]] bool uses_dimension_resize_axis(std::uint8_t /*axis*/) const override { return true; }
  // The new box's size, each side at least kMinResize; not handled when it moves neither side
  // by more than 0.1.
  bool apply_dimension_resize_axis(const BoundingBox& bounds, std::uint8_t axis, VoskWorld& world,
                                   EntityId entity) const override;
  // The card's record when asked for, so that a resize is undone with it.
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(std::uint8_t mode) const override;
  [[nodiscard]] std::optional<std::string> interactive_commit_component() const override;

  [[nodiscard]] bool supports_interactive() const override { return true; }
  // Editing begins on the shown face's text box (made when missing); a cover face has none.
  void enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const override;
  void handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                           std::optional<Vec2> world_point) const override;
  void exit_interactive(VoskWorld& world, EntityId entity) const override;
  // Each key the text box takes lands in the card at once.
  bool handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const override;
  void start_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const override;
  void update_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const override;
  void end_drag_selection(VoskWorld& world, EntityId entity) const override;

 private:
  varkel_plugin_text::bounds::TextBoxBoundsProvider text_;
};

}  // namespace varkel_plugin_flip_card::bounds
