#pragma once
// The button's own components: the marker that makes an entity a button, and what the
// record keeps beside the shape primitives (icon, label, colours, the children it spawned).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_core/component_type.hpp>
#include <varkel_core/entity.hpp>

namespace varkel_plugin_button::components {

inline constexpr std::string_view kButtonType = "button";

using Color = std::array<float, 4>;

// Opaque white, the colour of a record that names none.
inline constexpr Color kDefaultColor{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color kDefaultHoverColor{0.941f, 0.941f, 0.941f, 1.0f};

// The entity is a button: the descriptor, the plugin, the bounds matcher and the writer
// look for it. Other elements put it on buttons they build into their own children.
struct ButtonMarker {
  friend bool operator==(const ButtonMarker&, const ButtonMarker&) = default;
};

struct ButtonConfig {
  std::optional<std::string> icon;        // icon name inside the atlas
  std::optional<std::string> iconAtlas;   // the atlas's path
  std::optional<std::string> label;       // as the record gave it
  Color hoverColor = kDefaultHoverColor;  // the fill while the pointer is over the button
  std::optional<varkel_core::entity::EntityId> iconEntity;
  std::optional<varkel_core::entity::EntityId> labelEntity;
  // The button's own colour. The Fill shows the hover colour while the pointer is over the
  // button, so the record's "color" and the colour restored on leaving come from here.
  Color baseColor = kDefaultColor;
  friend bool operator==(const ButtonConfig&, const ButtonConfig&) = default;
};

}  // namespace varkel_plugin_button::components

namespace varkel_plugin_button {

// What makes the button plugin's world update due: a new or removed button, and a moved or
// resized one, whose scale the update folds into its size. Built once, then shared.
[[nodiscard]] const std::vector<varkel_core::component_type::Key>& BUTTON_DEPS();

}  // namespace varkel_plugin_button
