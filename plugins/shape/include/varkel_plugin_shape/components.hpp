#pragma once
// The shape element's own record types and the component of its database rings.
#include <cstdint>
#include <string_view>

namespace varkel_plugin_shape::components {

inline constexpr std::string_view kShapeType = "shape";
inline constexpr std::string_view kDisableShapeTextType = "disable-shape-text";

// One of the three front arcs under a database cylinder's top (index 0, 1, 2), on a child
// of the shape. Derived from the shape: it has no record of its own.
struct DbTopRing {
  std::uint8_t index = 0;
  friend bool operator==(const DbTopRing&, const DbTopRing&) = default;
};

}  // namespace varkel_plugin_shape::components
