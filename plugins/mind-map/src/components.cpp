/*
 * Converts the mind map's enums to their text names and back through one name table per enum. An
 * entry's index is the enumerator's value, so a table and its enum must keep the same order.
 */
#include <varkel_plugin_mind_map/components.hpp>

#include <algorithm>
#include <cstddef>

namespace varkel_plugin_mind_map::components {
namespace {

constexpr std::array<std::string_view, 4> kSides{"left", "right", "up", "down"};
constexpr std::array<std::string_view, 4> kShapes{"none", "rounded", "rect", "square"};
constexpr std::array<std::string_view, 2> kDirections{"horizontal", "vertical"};
constexpr std::array<std::string_view, 2> kStyles{"curved", "elbow"};

// Matching is exact, including case, and an unknown text gives nullopt. The index found is cast to
// the enum: "up" stands at index 2 of kSides and so becomes the Side with value 2.
template <class E, std::size_t N>
std::optional<E> parse(const std::array<std::string_view, N>& names, std::string_view text) {
  const auto found = std::ranges::find(names, text);
  if (found == names.end()) return std::nullopt;
  return static_cast<E>(found - names.begin());
}

}  // namespace

std::optional<Side> side_from_str(std::string_view text) { return parse<Side>(kSides, text); }
std::optional<NodeShape> shape_from_str(std::string_view text) { return parse<NodeShape>(kShapes, text); }
std::optional<LayoutDirection> direction_from_str(std::string_view text) {
  return parse<LayoutDirection>(kDirections, text);
}
std::optional<ConnectorStyle> connector_style_from_str(std::string_view text) {
  return parse<ConnectorStyle>(kStyles, text);
}
// These lookups index without a range check, so the value must be a declared enumerator with an
// entry in its table.
std::string_view as_str(Side side) { return kSides[static_cast<std::size_t>(side)]; }
std::string_view as_str(NodeShape shape) { return kShapes[static_cast<std::size_t>(shape)]; }
std::string_view as_str(LayoutDirection direction) { return kDirections[static_cast<std::size_t>(direction)]; }
std::string_view as_str(ConnectorStyle style) { return kStyles[static_cast<std::size_t>(style)]; }

}  // namespace varkel_plugin_mind_map::components
