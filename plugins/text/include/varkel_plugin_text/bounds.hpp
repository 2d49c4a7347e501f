#pragma once
// The bounds provider of every entity with a text box: the turned box as its hit area, a
// resize that changes the box's width and height instead of its scale, and in-place
// editing (entering and leaving, pointer requests, keys, host text, the shared document's
// structural positions). Every slot acts on the text box of the entity it is given and
// does nothing, or answers false or none, for an entity without one.
#include <varkel_base/clock.hpp>
#include <varkel_core/components/bounds_provider.hpp>

namespace varkel_plugin_text::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::KeyInput;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

class TextBoxBoundsProvider final : public BoundsProvider {
 public:
  // The clock restarts the caret blink on caret activity.
  explicit TextBoxBoundsProvider(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  [[nodiscard]] bool hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const override;

  [[nodiscard]] bool uses_dimension_resize() const override { return true; }
  [[nodiscard]] bool uses_dimension_resize_axis(std::uint8_t /*axis*/) const override { return true; }
  bool apply_dimension_resize(VoskWorld& world, EntityId entity, float width, float height) const override;
  bool apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world, EntityId entity) const override;
  // Axis 2 is a corner handle, which fixes the height of a box whose height followed its text.
  bool apply_dimension_resize_axis(const BoundingBox& bounds, std::uint8_t axis, VoskWorld& world,
                                   EntityId entity) const override;
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(std::uint8_t mode) const override;
  [[nodiscard]] std::optional<std::string> interactive_commit_component() const override;

  [[nodiscard]] bool supports_interactive() const override { return true; }
  void enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const override;
  void handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                           std::optional<Vec2> world_point) const override;
  void exit_interactive(VoskWorld& world, EntityId entity) const override;
  bool handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const override;
  [[nodiscard]] bool caret_at_text_boundary(const VoskWorld& world, EntityId entity,
                                            std::string_view arrow) const override;
  bool begin_edit_seeded(VoskWorld& world, EntityId entity, std::optional<std::string> seed) const override;
  [[nodiscard]] std::optional<std::string> editing_selected_text(const VoskWorld& world,
                                                                 EntityId entity) const override;
  [[nodiscard]] std::optional<varkel_core::text::CanonicalTextEditContext> canonical_text_edit_context(
      const VoskWorld& world, EntityId entity) const override;
  bool set_canonical_text_selection(VoskWorld& world, EntityId entity, varkel_core::text::TextPoint anchor,
                                    varkel_core::text::TextPoint focus) const override;
  bool insert_text(VoskWorld& world, EntityId entity, std::string_view text) const override;
  void start_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const override;
  void update_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const override;
  void end_drag_selection(VoskWorld& world, EntityId entity) const override;

 private:
  bool resize(VoskWorld& world, EntityId entity, bool force_height, float width, float height) const;

  const varkel_base::clock::Clock& clock_;
};

}  // namespace varkel_plugin_text::bounds
