#pragma once
// The GPU runtime loop as the render host drives it: one draw per frame, the plugins' size
// and configuration, and the bookkeeping that decides whether frames must keep coming.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_gpu/handle.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_renderer/runtime/plugin.hpp>
#include <varkel_renderer/runtime/render_item.hpp>

namespace varkel_renderer::runtime::loop {

using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;

class RuntimeLoop {
 public:
  virtual ~RuntimeLoop() = default;

  // Brings the plugins up to date with the world, draws the frame into the target (device
  // pixels, each side at least 1) and clears the world's change tracking.
  virtual RenderFrame tick_to_texture(VoskWorld& world, const camera::Camera& camera, PreviewState& preview,
                                      const varkel_gpu::TextureView& target, float scale_factor,
                                      std::uint32_t width, std::uint32_t height) = 0;
  // The render back end's context: none until one is set.
  [[nodiscard]] virtual gpu::GpuContext* gpu_context() = 0;
  virtual void set_gpu_context(gpu::GpuContext context) = 0;
  // Resizes every plugin that supports the back end's context; nothing without a context.
  virtual void resize_plugins(std::uint32_t width, std::uint32_t height) = 0;

  // In registration order.
  [[nodiscard]] virtual std::span<const std::unique_ptr<RenderPlugin>> plugins() const = 0;
  // Null when no plugin has that id.
  [[nodiscard]] virtual RenderPlugin* plugin(std::string_view id) = 0;
  // The plugin's world update runs on the next frame whether or not its entities changed.
  virtual void force_update(std::string_view plugin_id) = 0;
  // While non-zero, each frame counts it down and treats the whole world as changed.
  [[nodiscard]] virtual std::uint32_t full_rebuild_countdown() const = 0;
  virtual void set_full_rebuild_countdown(std::uint32_t frames) = 0;
  // Entities wait to be prepared again on the next frame.
  [[nodiscard]] virtual bool has_pending() const = 0;
};

}  // namespace varkel_renderer::runtime::loop
