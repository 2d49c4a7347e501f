#pragma once
// The extent of what the board has drawn, used to frame its content in the view.
#include <memory>
#include <optional>
#include <span>

#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_renderer::runtime {

// The union of the world boxes of every entity with a BoundingBox that a plugin contributing
// to export bounds owns (rotated and placed by its world transform when it has one); none
// when there is no such box. Read from the world itself, so a board's content is known
// as soon as it is loaded, before any frame has gathered it.
[[nodiscard]] std::optional<BoundingBox> compute_export_bounds(const VoskWorld& world,
                                                               std::span<const std::unique_ptr<RenderPlugin>> plugins);

}  // namespace varkel_renderer::runtime
