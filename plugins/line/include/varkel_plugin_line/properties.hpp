#pragma once
// The connector's part of the selection toolbar: its style described for the panel (and its
// label's text options while the label is edited), and the panel's changes applied to every
// selected connector (colour, thickness, pattern, arrows, joint, straight, curved or elbow, the
// label's size, colour and orientation), each change undoable.
#include <optional>
#include <span>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_line::properties {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::components::Color;
using varkel_plugin_line_element::components::LineElementPattern;

[[nodiscard]] std::string_view pattern_to_str(LineElementPattern pattern);
// "#RRGGBB" or "RRGGBB", six ASCII hexadecimal digits; alpha 1.
[[nodiscard]] std::optional<Color> parse_hex_color(std::string_view text);

// {"line": ...} and, while the label is edited, {"text": ...}; none for what is no connector.
[[nodiscard]] std::optional<Json> line_options(const VoskWorld& world, EntityId entity);
// Locked entities and what is no connector are left alone. The host that hands the changes
// over records the changes of the selected connectors' own records ("line", "line.label") as
// one action; the change of a label's text, which is not selected, is appended here, in
// selection order.
void apply_line_options(VoskWorld& world, std::span<const EntityId> entities, const Json& options);

}  // namespace varkel_plugin_line::properties
