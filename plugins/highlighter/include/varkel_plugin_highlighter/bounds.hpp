#pragma once
// A highlighter stroke keeps its points under any transform, so a transform gesture
// snapshots no record of it.
#include <varkel_plugin_pen_element/bounds.hpp>

namespace varkel_plugin_highlighter::bounds {

class HighlighterElementBoundsProvider final : public varkel_plugin_pen_element::bounds::StrokeBoundsProvider {
 public:
  HighlighterElementBoundsProvider() : StrokeBoundsProvider({}) {}
};

}  // namespace varkel_plugin_highlighter::bounds
