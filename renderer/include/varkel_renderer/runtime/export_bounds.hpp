#pragma once
// The extent of what the board has drawn, used to frame its content in the view.
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <varkel_renderer/runtime/plugin.hpp>
#include <varkel_renderer/runtime/render_cache.hpp>

namespace varkel_renderer::runtime {

// The union of the world boxes of every entity with a BoundingBox in the sets of the plugins
// that contribute to export bounds (rotated and placed by its world transform when it has
// one); none when there is no such box.
[[nodiscard]] std::optional<BoundingBox> compute_export_bounds(
    const VoskWorld& world, std::span<const std::unique_ptr<RenderPlugin>> plugins,
    const PluginEntityCache& plugin_entities);

}  // namespace varkel_renderer::runtime
