#pragma once
// The bounds of a button: the turned box for picking, resized only from its corners and by
// scale (folded into the size when the resize ends), never edited in place.
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_plugin_button/components.hpp>

namespace varkel_plugin_button::bounds {

using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::TransformGesture;

class ButtonBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  [[nodiscard]] bool corner_only_resize() const override { return true; }
  // Only the four corner handles.
  [[nodiscard]] varkel_core::components::handles::HandleMode resize_handle_mode() const override {
    return varkel_core::components::handles::HandleMode::CornersOnly;
  }
  // A gesture records the whole record, so that undoing a resize restores the size.
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(
      TransformGesture /*gesture*/) const override {
    return ComponentTypes{std::string(components::kButtonType)};
  }
  // A resize ends with its scale folded into the size, so that what the gesture commits is
  // the size the board shows, at scale 1.
  void finish_transform(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity,
                        TransformGesture gesture) const override;
};

}  // namespace varkel_plugin_button::bounds
