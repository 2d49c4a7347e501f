#pragma once
// The sides a curved connector's automatic ends leave by, with the handle lengths at its two
// ends and a few one-corner detours, chosen when its elements moved: fewest crossings of its own
// elements, then entries nearest the side normals, then the shortest. Outside drags only.
#include <optional>

#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/curve_sides.hpp>

namespace varkel_plugin_line::curve_sides_search {

using varkel_plugin_line_element::curve_sides::CurveSideChoice;

struct CurveSearchResult {
  CurveSideChoice route;
  bool sides_changed = false;  // an automatic end of the working binding took another side
};

// None when no end is automatic, or a trial anchor does not resolve. The working binding's
// automatic ends take the route's sides.
[[nodiscard]] std::optional<CurveSearchResult> search_curve_sides(
    const varkel_core::world::VoskWorld& world, const varkel_core::preview::PreviewState* preview,
    const varkel_plugin_line_element::components::PolylineGeometry& polyline,
    varkel_plugin_line_element::binding::LineBinding& working);

}  // namespace varkel_plugin_line::curve_sides_search
