#pragma once
// A runtime loop without a GPU: it draws nothing and ends each tick as the real loop does,
// by clearing the world's change tracking and reporting the drag texture ready, so that
// the host's frame steps and the select tool's drags run as they would on a board
// without plugins.
#include <varkel_renderer/runtime/loop.hpp>

namespace varkel_board {

using namespace varkel_renderer;

class HeadlessRuntime final : public runtime::loop::RuntimeLoop {
 public:
  runtime::RenderFrame tick_to_texture(runtime::loop::VoskWorld& world, const camera::Camera&,
                                       runtime::loop::PreviewState& preview, const varkel_gpu::Texture&, float,
                                       std::uint32_t, std::uint32_t) override {
    world.dirty.clear();
    // As after the loop's direct draw: a held-back move may go on.
    preview.set_custom_silent(varkel_core::preview::kSelectDragTextureReadyKey, true);
    return {};
  }
  gpu::GpuContext* gpu_context() override { return nullptr; }
  void set_gpu_context(gpu::GpuContext) override {}
  void resize_plugins(std::uint32_t, std::uint32_t) override {}
  std::span<const std::unique_ptr<runtime::RenderPlugin>> plugins() const override { return {}; }
  runtime::RenderPlugin* plugin(std::string_view) override { return nullptr; }
  void force_update(std::string_view) override {}
  std::uint32_t full_rebuild_countdown() const override { return 0; }
  void set_full_rebuild_countdown(std::uint32_t) override {}
  bool has_pending() const override { return false; }
};

}  // namespace varkel_board
