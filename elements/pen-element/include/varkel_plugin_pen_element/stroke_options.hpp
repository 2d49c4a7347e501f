#pragma once
// What the selection toolbar shows of a stroke and the changes it sends back, shared by the
// pen and the highlighter: colour as "#RRGGBB", opacity (highlighter), thickness.
#include <optional>
#include <string>
#include <string_view>

#include <varkel_core/components/core.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_plugin_pen_element/components.hpp>

namespace varkel_plugin_pen_element::stroke_options {

using components::Stroke;
using components::StrokeColor;
using varkel_base::json::Json;

// A toolbar thickness is kept within these bounds: thinner strokes vanish, thicker ones
// would need an unbounded distance field.
inline constexpr float kMinThickness = 0.5f;
inline constexpr float kMaxThickness = 1000.0f;

// "#" and two upper-case hex digits for each of red, green and blue, each clamped to 0..1.
[[nodiscard]] std::string color_text(const StrokeColor& color);

// Trimmed, leading "#"s dropped, then RRGGBBAA, RRGGBB or RGB in ASCII hex digits; none for
// anything else. The alpha is none without its pair.
struct HexColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  std::optional<float> a;
};
[[nodiscard]] std::optional<HexColor> parse_hex(std::string_view text);

// How a kind reads a toolbar update.
struct EditRules {
  std::string_view key;         // the payload's key before "stroke"
  bool color_sets_alpha = true;  // a colour without alpha makes the stroke opaque
  bool reads_opacity = false;    // "opacity", else "alpha"
};

// The changes found in a toolbar update; what it lacks stays none.
struct StrokeEdit {
  std::optional<HexColor> color;
  std::optional<float> thickness;
  std::optional<float> alpha;
};
[[nodiscard]] StrokeEdit read_edit(const Json& update, const EditRules& rules);
void apply_edit(Stroke& stroke, const StrokeEdit& edit, const EditRules& rules);

// {key: {"color", ["opacity",] "thickness"}}.
[[nodiscard]] Json options_of(const Stroke& stroke, const EditRules& rules);

// The edit on every selected, unlocked entity that has a C, in the given order; the box
// follows the new geometry and both are marked changed.
template <class C>
void update_strokes(varkel_core::world::VoskWorld& world, varkel_core::plugin_registry::RenderPluginDescriptor::Entities entities,
                    const Json& update, const EditRules& rules) {
  const StrokeEdit edit = read_edit(update, rules);
  for (const auto entity : entities) {
    const C* held = world.get<C>(entity);
    if (held == nullptr || world.get<varkel_core::components::Locked>(entity) != nullptr) continue;
    C changed = *held;
    apply_edit(changed, edit, rules);
    const auto box = changed.bounds();
    world.put(entity, std::move(changed));
    world.put(entity, box);
  }
}

}  // namespace varkel_plugin_pen_element::stroke_options
