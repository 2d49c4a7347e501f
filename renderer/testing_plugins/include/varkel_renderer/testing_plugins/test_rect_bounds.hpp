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
  using HandleMode = varkel_core::components::handles::HandleMode;
  using InlineText = varkel_core::components::inline_text::InlineText;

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
  [[nodiscard]] HandleMode resize_handle_mode() const override { return handle_mode; }
  [[nodiscard]] bool uses_dimension_resize() const override { return dimension_resize; }
  [[nodiscard]] bool scales_offset_in_group_resize() const override { return scales_offset; }
  // Edited in place without doing anything while interactive is set.
  [[nodiscard]] const InlineText* inline_text() const override { return interactive ? &text_ : nullptr; }

  bool translate = true;
  bool resize = true;
  bool in_multi_selection_frame = true;
  bool own_selection = false;
  bool no_child_scale = false;
  bool corners_only = false;
  bool aspect_locked = false;
  HandleMode handle_mode = HandleMode::CornersAndEdges;
  bool dimension_resize = false;
  bool scales_offset = true;
  bool interactive = false;

 private:
  InlineText text_;
};

}  // namespace varkel_renderer::testing_plugins
