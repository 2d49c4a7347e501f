/*
 * Converts the JSON spellings of layout settings into typed values. Names are looked up in tables
 * whose positions are the enum values, and JSON of the wrong type gives an empty result instead of
 * an error. sort_rule builds on the same text reading and adds trimming.
 */
#include "values.hpp"

#include <cctype>
#include <string>

#include <varkel_core/tagged_json.hpp>

namespace varkel_plugin_layout::values {
namespace {

using varkel_core::tagged_json::member;

// The index found is cast straight to the enum. The loop can start at 1 because index 0 is also
// the answer for no match.
template <class Enum, std::size_t N>
Enum named(std::string_view text, const std::string_view (&names)[N]) {
  for (std::size_t i = 1; i < N; ++i) {
    if (text == names[i]) return static_cast<Enum>(i);
  }
  return static_cast<Enum>(0);
}

// The order must match the enumerators: "end" is at position 2 and reads as value 2, so moving a
// name changes its meaning.
constexpr std::string_view kJustify[] = {"start", "center", "end", "space-between", "space-around", "space-evenly"};
constexpr std::string_view kAlign[] = {"start", "center", "end"};
constexpr std::string_view kAlignContent[] = {"start", "center", "end", "space-between", "space-around", "stretch"};

// The casts to unsigned char matter, since std::isspace is undefined for negative char values
// other than EOF.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<float> number(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return static_cast<float>(value->get<double>());
}

// The view points into the JSON string, so it must not outlive the value.
std::string_view text(const Json* value) {
  return value != nullptr && value->is_string() ? std::string_view(value->get_ref<const std::string&>())
                                                : std::string_view();
}

components::LayoutMode mode_named(std::string_view name) {
  return name == "grid" || name == "row" || name == "column" ? components::LayoutMode::Grid
                                                             : components::LayoutMode::None;
}

components::Justify justify_named(std::string_view name) { return named<components::Justify>(name, kJustify); }

components::Align align_named(std::string_view name) { return named<components::Align>(name, kAlign); }

components::AlignContent align_content_named(std::string_view name) {
  return named<components::AlignContent>(name, kAlignContent);
}

// A value that is no object, or a key that is no string, falls back to "manual" and so gives no
// rule.
std::optional<components::LayoutSortRule> sort_rule(const Json& value) {
  const Json* key = value.is_object() ? member(value, "key") : nullptr;
  const std::string_view name = trimmed(key != nullptr && key->is_string() ? text(key) : "manual");
  if (name.empty() || name == "manual") return std::nullopt;
  const Json* direction = value.is_object() ? member(value, "direction") : nullptr;
  // The name is copied because the view still refers to the caller's JSON.
  return components::LayoutSortRule{std::string(name), direction != nullptr && *direction == "desc"};
}

}  // namespace varkel_plugin_layout::values
