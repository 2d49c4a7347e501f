#pragma once
// The editor chrome above the board: the preview's overlay primitives and every user's
// laser trail, as one instanced quad per pass, one laser ribbon and the rotate icons: at
// most four draws a frame, whatever the number of primitives.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <varkel_base/clock.hpp>
#include <varkel_gpu/buffer.hpp>
#include <varkel_plugin_overlay/instances.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_overlay::renderer {

using instances::LaserVertex;
using instances::OverlayInstance;
using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

// The plugin's own 32-byte camera block, shared by its three shaders.
struct OverlayCameraBlock {
  std::array<float, 2> viewport_size{};
  float zoom = 0.0f;
  float _padding = 0.0f;
  std::array<float, 2> camera_offset{};  // the world point at the viewport's centre
  std::array<float, 2> _padding2{};
  friend bool operator==(const OverlayCameraBlock&, const OverlayCameraBlock&) = default;
};
static_assert(sizeof(OverlayCameraBlock) == 32);

// The pass-1 item (kinds 4 and 5) sorts among the board's content, the pass-2 item last.
inline constexpr std::uint64_t kLayerPass = 1;
inline constexpr std::uint64_t kOverlayPass = 2;

class OverlayPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  // Laser trails fade by the clock's time.
  explicit OverlayPlugin(std::shared_ptr<const varkel_base::clock::Clock> clock);

  [[nodiscard]] std::string_view id() const override { return "overlay"; }
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  // While some laser trail is still fading, so that frames keep coming.
  [[nodiscard]] bool requires_continuous_update() const override { return laser_active_; }
  [[nodiscard]] bool regather_on_camera_change() const override { return true; }
  [[nodiscard]] bool uses_z_order() const override { return false; }
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override { return {}; }
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;
  void render(varkel_renderer::backend::RenderBackend& backend, const varkel_renderer::runtime::RenderBatch& batch,
              varkel_renderer::runtime::RenderContext& context) override;
  [[nodiscard]] bool clear_cache_on_empty() const override { return true; }

  [[nodiscard]] const instances::OverlayLists& lists() const { return lists_; }
  // In elements; 0 while a buffer does not exist.
  [[nodiscard]] std::uint64_t instance_capacity() const { return instance_buffer_.capacity(); }
  [[nodiscard]] std::uint64_t icon_capacity() const { return icon_buffer_.capacity(); }
  [[nodiscard]] std::uint64_t laser_capacity() const {
    return laser_buffer_.buffer() ? laser_buffer_.capacity() : 0;
  }

 private:
  void upload(const varkel_gpu::Gpu& gpu);
  void append_items(const varkel_renderer::runtime::PrepareContext& context,
                    std::vector<varkel_renderer::runtime::RenderItem>& out) const;
  void draw_quads(WGPURenderPassEncoder pass, std::uint64_t first, std::uint64_t count,
                  varkel_renderer::runtime::RenderContext& context) const;

  std::shared_ptr<const varkel_base::clock::Clock> clock_;
  instances::OverlayLists lists_;
  std::optional<OverlayCameraBlock> last_camera_block_;
  bool laser_active_ = false;

  varkel_gpu::RenderPipeline overlay_pipeline_;
  varkel_gpu::RenderPipeline laser_pipeline_;
  varkel_gpu::RenderPipeline icon_pipeline_;
  varkel_gpu::Buffer quad_buffer_;
  varkel_gpu::Buffer camera_buffer_;
  varkel_gpu::BindGroup camera_bind_group_;
  varkel_gpu::Texture icon_texture_;
  varkel_gpu::TextureView icon_view_;
  varkel_gpu::Sampler icon_sampler_;
  varkel_gpu::BindGroup icon_bind_group_;
  // Power-of-two growth, never shrinking; the icon buffer grows the same way past its 16.
  varkel_gpu::GrowableBuffer instance_buffer_{"overlay_instance_buffer", WGPUBufferUsage_Vertex,
                                              sizeof(OverlayInstance), 64};
  varkel_gpu::GrowableBuffer icon_buffer_{"icon_instance_buffer", WGPUBufferUsage_Vertex, sizeof(OverlayInstance),
                                          16};
  varkel_gpu::GrowableBuffer laser_buffer_{"laser_vertex_buffer", WGPUBufferUsage_Vertex, sizeof(LaserVertex), 256};
};

}  // namespace varkel_plugin_overlay::renderer
