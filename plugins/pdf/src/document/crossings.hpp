#pragma once
// How tangled a fill's outline is, found before the tessellator is given it: its time grows
// with the crossings of the outline's edges, and a hostile path of a few thousand
// self-crossing segments would hold it for minutes.
#include <cstddef>
#include <vector>

#include <varkel_plugin_pdf/document/geometry.hpp>

namespace varkel_plugin_pdf::document::crossings {

struct Budget {
  std::size_t edges = 0;      // edges of all contours, each closed
  std::size_t crossings = 0;  // proper crossings of two edges
  std::size_t tests = 0;      // edge pairs whose spans across x overlap
};

// Whether the contours, each closed, stay within every part of the budget. Counting stops as
// soon as one part is passed.
[[nodiscard]] bool within(const std::vector<path::Polyline>& contours, const Budget& budget);

}  // namespace varkel_plugin_pdf::document::crossings
