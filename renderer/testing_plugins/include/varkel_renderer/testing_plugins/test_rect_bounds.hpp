#pragma once
// The bounds provider of the test rectangles: the plain box geometry, with each selection
// and resize rule answered from a settable field so that tests can switch it.
#include <cstdint>

#include <varkel_core/components/bounds_provider.hpp>

namespace varkel_renderer::testing_plugins {

class TestRectBounds final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  using VoskWorld = varkel_core::world::VoskWorld;
  using EntityId = varkel_core::entity::EntityId;

  [[nodiscard]] bool allow_translate(const VoskWorld&, EntityId) const override { return translate; }
  [[nodiscard]] bool allow_resize_transform(const VoskWorld& /*world*/, EntityId /*entity*/) const override {
    return resize;
  }
  [[nodiscard]] bool include_in_multi_selection_frame(const VoskWorld&, EntityId) const override {
    return in_multi_selection_frame;
  }
  [[nodiscard]] bool handles_own_selection() const override { return own_selection; }
  [[nodiscard]] bool prevent_child_scale_during_resize() const override { return no_child_scale; }
  [[nodiscard]] bool corner_only_resize() const override { return corners_only; }
  [[nodiscard]] bool aspect_locked_resize(const VoskWorld&, EntityId) const override { return aspect_locked; }
  [[nodiscard]] std::uint8_t resize_handle_mode() const override { return handle_mode; }
  [[nodiscard]] bool uses_dimension_resize() const override { return dimension_resize; }
  [[nodiscard]] bool scales_offset_in_group_resize() const override { return scales_offset; }
  [[nodiscard]] bool supports_interactive() const override { return interactive; }

  bool translate = true;
  bool resize = true;
  bool in_multi_selection_frame = true;
  bool own_selection = false;
  bool no_child_scale = false;
  bool corners_only = false;
  bool aspect_locked = false;
  std::uint8_t handle_mode = 0;  // 0 all handles, 1 corners, 2 edges, 3 none
  bool dimension_resize = false;
  bool scales_offset = true;
  bool interactive = false;
};

}  // namespace varkel_renderer::testing_plugins
