#pragma once
// The cloud kind's outline, shared by the kinds that draw it and the connectors that meet it:
// seven circles in units of the shape's half size, and the order in which their outer arcs
// make the boundary.
#include <array>
#include <cstddef>

namespace varkel_plugin_shape_element::cloud {

struct CloudCircle {
  float x, y, r;
};

inline constexpr std::array<CloudCircle, 7> kCloudCircles{{{-0.70f, 0.13f, 0.42f},
                                                           {-0.24f, -0.25f, 0.40f},
                                                           {0.21f, -0.38f, 0.48f},
                                                           {0.01f, 0.01f, 0.16f},
                                                           {-0.10f, 0.42f, 0.35f},
                                                           {0.30f, 0.38f, 0.35f},
                                                           {0.71f, 0.14f, 0.42f}}};
// Circle 3 lies inside the others and takes no part in the boundary.
inline constexpr std::array<std::size_t, 6> kCloudRing{2, 6, 5, 4, 0, 1};

}  // namespace varkel_plugin_shape_element::cloud
