#pragma once
// The bounds of a button: the turned box for picking, resized only from its corners and by
// scale (the plugin folds the scale into the size), never edited in place.
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_plugin_button/components.hpp>

namespace varkel_plugin_button::bounds {

using varkel_core::components::bounds_provider::ComponentTypes;

class ButtonBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  [[nodiscard]] bool corner_only_resize() const override { return true; }
  // Only the four corner handles.
  [[nodiscard]] std::uint8_t resize_handle_mode() const override { return 1; }
  // A gesture records the whole record, so that undoing a resize restores the size.
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(std::uint8_t /*mode*/) const override {
    return ComponentTypes{std::string(components::kButtonType)};
  }
};

}  // namespace varkel_plugin_button::bounds
