#pragma once
// The render plugin of the test rectangles: it writes down every call the runtime makes,
// answers the runtime's questions from settable fields, and draws each item as a solid
// quad over its bounds through the shared camera.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_gpu/gpu.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_renderer::testing_plugins {

using runtime::EntitySet;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

class TestRectPlugin final : public runtime::RenderPlugin {
 public:
  struct PrepareCall {
    std::vector<EntityId> entities;
    bool full_regather = false;
    bool camera_changed = false;
  };

  // Without a GPU it records and prepares but draws nothing. `id` must outlive the plugin.
  explicit TestRectPlugin(varkel_gpu::Gpu* gpu, std::string_view id = "test.rect") : gpu_(gpu), id_(id) {}

  [[nodiscard]] std::string_view id() const override { return id_; }
  void init(const gpu::GpuContext& context) override;
  void begin_frame() override;
  void resize(const gpu::GpuContext&, std::uint32_t width, std::uint32_t height) override;
  void init_world(VoskWorld& world) override;
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  [[nodiscard]] bool needs_world_update_on_viewport_change() const override { return viewport_updates; }
  [[nodiscard]] bool prefers_drag_snapshot(const VoskWorld& world, EntityId entity) const override;
  void configure(const varkel_base::json::Json& config) override { configs.push_back(config); }
  [[nodiscard]] bool configure_needs_full_rebuild() const override { return full_rebuild_on_configure; }
  [[nodiscard]] bool requires_continuous_update() const override { return continuous; }
  [[nodiscard]] std::vector<EntityId> continuous_entities() const override { return continuous_list; }
  void update_camera(const camera::Camera& camera, const gpu::GpuContext* context) override;
  [[nodiscard]] bool regather_on_camera_change() const override { return camera_regather; }
  [[nodiscard]] bool regather_on_preview_change() const override { return preview_regather; }
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] bool renders_live_when_remote_locked(const VoskWorld&, EntityId entity) const override {
    return live_when_locked.contains(entity);
  }
  [[nodiscard]] bool transform_requires_full_render(const VoskWorld&, EntityId entity) const override {
    return full_render_on_transform.contains(entity);
  }
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& world, std::span<const EntityId> entities, runtime::PrepareContext& context,
               std::vector<runtime::RenderItem>& out) override;
  void render(backend::RenderBackend& backend, const runtime::RenderBatch& batch,
              runtime::RenderContext& context) override;
  [[nodiscard]] bool clear_cache_on_empty() const override { return clear_on_empty; }
  void render_overlays(backend::RenderBackend&, runtime::RenderContext&) override { ++overlay_calls; }

  // ---- answers ----
  bool viewport_updates = false;
  bool full_rebuild_on_configure = false;
  bool continuous = false;
  bool camera_regather = false;
  bool preview_regather = true;
  bool clear_on_empty = false;
  bool snapshot_all = false;  // prefers the drag snapshot for every entity it owns
  std::vector<EntityId> continuous_list;
  EntitySet live_when_locked;
  EntitySet full_render_on_transform;
  // Run inside update_world, after it is recorded (a test's clock can advance here).
  std::function<void()> on_update_world;

  // ---- what the runtime did ----
  int init_calls = 0;
  int init_world_calls = 0;
  int begin_frame_calls = 0;
  int update_camera_calls = 0;
  int overlay_calls = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
  std::vector<std::size_t> update_world_sizes;
  std::vector<PrepareCall> prepares;
  std::vector<std::size_t> rendered_batch_sizes;
  std::vector<varkel_base::json::Json> configs;

 private:
  struct Instance {
    std::array<float, 4> rect;
    std::array<float, 4> colour;
  };

  void ensure_pipeline(const varkel_gpu::BindGroupLayout& camera_layout);

  varkel_gpu::Gpu* gpu_;
  std::string_view id_;
  boost::unordered_flat_map<EntityId, std::array<float, 4>, std::hash<EntityId>> colours_;
  varkel_gpu::RenderPipeline pipeline_;
  varkel_gpu::Buffer instances_;
  std::uint64_t capacity_ = 0;  // bytes
  std::uint64_t used_ = 0;      // bytes written this frame
};

}  // namespace varkel_renderer::testing_plugins
