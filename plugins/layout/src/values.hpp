#pragma once
// How the records and the toolbar's updates spell a container's settings.
#include <cstdint>
#include <optional>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_plugin_layout/components.hpp>

namespace varkel_plugin_layout::values {

using varkel_base::json::Json;

[[nodiscard]] std::optional<float> number(const Json* value);
// Empty for anything but a string.
[[nodiscard]] std::string_view text(const Json* value);
// "grid", "row" and "column" lay out; anything else does not.
[[nodiscard]] components::LayoutMode mode_named(std::string_view name);
// Unknown names are the first value.
[[nodiscard]] components::Justify justify_named(std::string_view name);
[[nodiscard]] components::Align align_named(std::string_view name);
[[nodiscard]] components::AlignContent align_content_named(std::string_view name);
// The rule of a "sort" value: its "key" (else "manual") without surrounding blanks, none for
// an empty key or "manual"; descending only for the exact "desc".
[[nodiscard]] std::optional<components::LayoutSortRule> sort_rule(const Json& value);

}  // namespace varkel_plugin_layout::values
