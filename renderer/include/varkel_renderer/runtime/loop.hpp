#pragma once
// The GPU runtime loop as the render host drives it: one draw per frame, the plugins' size
// and configuration, and the bookkeeping that decides whether frames must keep coming.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/systems/world_system.hpp>
#include <varkel_core/world.hpp>
#include <varkel_gpu/handle.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_renderer/runtime/drag_cache.hpp>
#include <varkel_renderer/runtime/plugin.hpp>
#include <varkel_renderer/runtime/render_item.hpp>
#include <varkel_renderer/runtime/render_runtime.hpp>

namespace varkel_renderer::runtime::loop {

using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;

class RuntimeLoop {
 public:
  virtual ~RuntimeLoop() = default;

  // Brings the plugins up to date with the world, draws the frame into the target (device
  // pixels, each side at least 1) and clears the world's change tracking.
  virtual RenderFrame tick_to_texture(VoskWorld& world, const camera::Camera& camera, PreviewState& preview,
                                      const varkel_gpu::Texture& target, float scale_factor,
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
  // The colour the back end clears each frame to; loops without a back end ignore it.
  virtual void set_clear_color(WGPUColor /*colour*/) {}
  // The plugin's world update runs on the next frame whether or not its entities changed.
  virtual void force_update(std::string_view plugin_id) = 0;
  // While non-zero, each frame counts it down and treats the whole world as changed.
  [[nodiscard]] virtual std::uint32_t full_rebuild_countdown() const = 0;
  virtual void set_full_rebuild_countdown(std::uint32_t frames) = 0;
  // Entities wait to be prepared again on the next frame.
  [[nodiscard]] virtual bool has_pending() const = 0;
  // The world box of the content an export would frame; none for a board without content.
  [[nodiscard]] virtual std::optional<BoundingBox> content_bounds(const VoskWorld& /*world*/) const {
    return std::nullopt;
  }
};

// A camera move keeps counting as moving for this many further frames of a still camera.
inline constexpr std::uint8_t kCameraSettleFrames = 2;
// A moving set unchanged for this many frames may use the drag cache without a transform.
inline constexpr std::uint8_t kStableMovingFrames = 4;
// A drag that has touched more entities than this is drawn without the cache.
inline constexpr std::size_t kMaxAccumulatedEntities = 160;
// A frame that changed this many entities or more adds none of them to the accumulation.
inline constexpr std::size_t kAccumulationChangeLimit = 129;

// A plugin's world update is due when the element under the pointer changes to or from one
// it owns: a hover shows in the world (a hover colour) without any component changing.
class HoverWake {
 public:
  // The ids of the plugins owning the entity the pointer left or the one it entered since
  // the last call; none while the hovered entity stays.
  [[nodiscard]] std::vector<std::string_view> woken(const VoskWorld& world,
                                                    std::span<const std::unique_ptr<RenderPlugin>> plugins);

 private:
  std::optional<EntityId> last_;
};

// How a frame would use the drag cache: the entities drawn live, those drawn from the
// moving snapshot, and whether the cached background would be used and redrawn.
struct CacheDecision {
  EntitySet moving;
  EntitySet snapshot;
  std::vector<std::uint64_t> snapshot_keys;  // ascending
  // What the background is drawn for when the cache is used.
  drag_cache::CacheKey key;
  bool use_cache = false;
  bool refresh = false;
};

// The loop over the GPU: plugin world updates scheduled by what changed, late world
// systems, the frame build and the direct draw into the target texture.
class GpuRuntimeLoop final : public RuntimeLoop {
 public:
  // The clock times the stages and gives plugins their "now".
  GpuRuntimeLoop(std::unique_ptr<backend::WgpuBackend> backend, const varkel_base::clock::Clock& clock);

  // In registration order; initialised at once when a context is set and supported.
  void register_plugin(std::unique_ptr<RenderPlugin> plugin);
  // Runs after the plugins' world updates, in the order added.
  void add_late_world_system(std::unique_ptr<varkel_core::systems::WorldSystem> system);

  RenderFrame tick_to_texture(VoskWorld& world, const camera::Camera& camera, PreviewState& preview,
                              const varkel_gpu::Texture& target, float scale_factor, std::uint32_t width,
                              std::uint32_t height) override;
  [[nodiscard]] gpu::GpuContext* gpu_context() override { return backend_->gpu_context_mut(); }
  void set_gpu_context(gpu::GpuContext context) override { backend_->set_gpu_context(std::move(context)); }
  void resize_plugins(std::uint32_t width, std::uint32_t height) override;
  [[nodiscard]] std::span<const std::unique_ptr<RenderPlugin>> plugins() const override { return runtime_.plugins(); }
  [[nodiscard]] RenderPlugin* plugin(std::string_view id) override { return runtime_.plugin(id); }
  void set_clear_color(WGPUColor colour) override { backend_->set_clear_color(colour); }
  void force_update(std::string_view plugin_id) override { runtime_.force_plugin(plugin_id); }
  [[nodiscard]] std::uint32_t full_rebuild_countdown() const override { return full_rebuild_countdown_; }
  void set_full_rebuild_countdown(std::uint32_t frames) override { full_rebuild_countdown_ = frames; }
  [[nodiscard]] bool has_pending() const override { return runtime_.has_pending(); }
  [[nodiscard]] std::optional<BoundingBox> content_bounds(const VoskWorld& world) const override {
    return runtime_.compute_export_bounds(world);
  }

  [[nodiscard]] RenderRuntime& runtime() { return runtime_; }
  [[nodiscard]] backend::WgpuBackend& backend() { return *backend_; }
  [[nodiscard]] const CacheDecision& last_cache_decision() const { return decision_; }
  [[nodiscard]] const drag_cache::DragCache& drag_cache() const { return drag_cache_; }
  // How often the still board was drawn into the cached background.
  [[nodiscard]] std::uint64_t background_draws() const { return background_draws_; }

 private:
  void decide_cache(VoskWorld& world, const camera::Camera& camera, PreviewState& preview, std::uint32_t width,
                    std::uint32_t height);
  [[nodiscard]] bool updates_due(const VoskWorld& world, bool viewport_changed) const;
  void update_plugins(VoskWorld& world, bool viewport_changed);
  void run_late_systems(VoskWorld& world, PreviewState& preview);
  // The frame composed from the cached background and snapshot with the live items over
  // them; the background and snapshot are drawn again first when the decision asks.
  [[nodiscard]] std::uint32_t draw_cached(VoskWorld& world, const RenderFrame& frame, const camera::Camera& camera,
                                          PreviewState& preview, const varkel_gpu::Texture& target,
                                          float scale_factor, std::uint32_t width, std::uint32_t height);
  // Draws the snapshot entities into the moving texture; false when the frame must be given up.
  [[nodiscard]] bool draw_snapshot(VoskWorld& world, const RenderFrame& frame, const camera::Camera& camera,
                                   PreviewState& preview, float scale_factor);
  // The affine of the snapshot to the entities' current poses; none when it cannot follow them.
  [[nodiscard]] std::optional<drag_cache::BlitUniform> follow_uniform(VoskWorld& world, const camera::Camera& camera,
                                                                      const PreviewState& preview);
  [[nodiscard]] std::uint32_t draw_direct(const RenderFrame& frame, const camera::Camera& camera,
                                          PreviewState& preview, const varkel_gpu::Texture& target,
                                          float scale_factor, std::uint32_t width, std::uint32_t height);

  RenderRuntime runtime_;
  std::unique_ptr<backend::WgpuBackend> backend_;
  const varkel_base::clock::Clock& clock_;
  std::vector<std::unique_ptr<varkel_core::systems::WorldSystem>> late_systems_;
  bool world_initialised_ = false;
  std::uint32_t full_rebuild_countdown_ = 0;
  std::optional<varkel_core::components::runtime_resources::CameraViewport> last_viewport_;
  HoverWake hover_;
  // The plugins the hover made due this frame; their items are not gathered again for it.
  std::vector<std::string_view> hover_woken_;
  std::optional<std::array<float, 3>> last_camera_;  // centre x, centre y, zoom
  std::uint8_t camera_settle_ = 0;
  drag_cache::DragCache drag_cache_;
  std::vector<std::uint64_t> last_moving_keys_;
  std::uint8_t moving_stability_ = 0;
  EntitySet drag_accumulation_;
  CacheDecision decision_;
  std::uint64_t background_draws_ = 0;
};

}  // namespace varkel_renderer::runtime::loop
