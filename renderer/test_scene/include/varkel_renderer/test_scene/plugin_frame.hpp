#pragma once
// Drives render plugins through their interface without the runtime loop, for GPU tests and
// benchmarks: their items ordered by layer and z and cut into batches, then one pass over a
// texture frame in which each batch goes to its plugin's render.
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_renderer::test_scene {

// Items sorted by layer, then z (stable), and cut wherever the plugin, batch key or pass
// changes.
[[nodiscard]] std::vector<runtime::RenderBatch> batches_of(std::vector<runtime::RenderItem> items);

struct FrameTarget {
  const varkel_gpu::Texture* colour = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  WGPUColor clear{0.0, 0.0, 0.0, 0.0};
};

// One texture frame cleared with the target's colour, one pass loading it, every batch
// rendered by the plugin of its id, then, when asked, every plugin's overlays (the live
// previews); the draw calls the plugins counted, or why the back end opened no frame. The
// plugins are told the frame's parents when `children` is given.
[[nodiscard]] std::expected<std::uint32_t, backend::BackendError> draw_batches(
    backend::WgpuBackend& backend, const FrameTarget& target, const camera::Camera& camera,
    const runtime::PreviewState& preview, std::span<runtime::RenderPlugin* const> plugins,
    std::span<const runtime::RenderBatch> batches, bool overlays = false,
    const runtime::ChildIndex* children = nullptr);

}  // namespace varkel_renderer::test_scene
