#pragma once
// Where an element is drawn: its z index and layer as its record gives them, and the
// level the z-order system computes for it within that layer.
#include <cstdint>

namespace varkel_core::components::z_index {

inline constexpr std::uint8_t kBackLayer = 0;
inline constexpr std::uint8_t kNormalLayer = 1;
inline constexpr std::uint8_t kOverlayLayer = 2;

// An entity without one counts as value 0 in the normal layer.
struct ZIndex {
  std::int32_t value = 0;
  // Derived from the layer markers by the z-order system.
  std::uint8_t layer = kNormalLayer;
  friend bool operator==(const ZIndex&, const ZIndex&) = default;
};

// The level within the layer, 1 or more; written only by the z-order system.
struct ZOrder {
  std::uint32_t value = 1;
  friend bool operator==(const ZOrder&, const ZOrder&) = default;
};

}  // namespace varkel_core::components::z_index

namespace varkel_core::components {
using z_index::ZIndex;
using z_index::ZOrder;
}  // namespace varkel_core::components
