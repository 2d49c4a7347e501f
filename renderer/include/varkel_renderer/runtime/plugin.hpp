#pragma once
// The extension point through which every element kind draws itself. Every operation but
// id, deps and prepare has a default, so a plugin overrides only what it does.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_core/component_type.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_base/json.hpp>
#include <varkel_renderer/runtime/render_item.hpp>
#include <varkel_core/world.hpp>

namespace varkel_renderer::runtime {

using varkel_core::world::VoskWorld;

// Each parent's children, as the frame found them.
using ChildIndex = boost::unordered_flat_map<EntityId, std::vector<EntityId>, std::hash<EntityId>>;

// What render, render_item and render_overlays receive: one per drawing step.
struct RenderContext {
  varkel_gpu::RenderPassEncoder pass;  // "merged_board_pass", open
  camera::Camera camera;
  std::uint32_t& draw_calls;  // a plugin adds 1 per draw call it records
  std::uint32_t width = 0;    // target pixels
  std::uint32_t height = 0;
  const PreviewState& preview;
  varkel_gpu::BindGroup camera_bind_group;  // the shared camera's, when it exists
  float scale_factor = 1.0f;
  // The frame's parents: a clip that no child reads needs no mask. Null when not known.
  const ChildIndex* children = nullptr;
};

// Part of an entity that a limit kept out of the picture, and the limit's reason:
// "glyph outlines beyond the board's glyph grid budget".
struct Omission {
  EntityId entity;
  std::string reason;
  friend bool operator==(const Omission&, const Omission&) = default;
};

struct Progress {
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  friend bool operator==(Progress, Progress) = default;
};

class RenderPlugin {
 public:
  virtual ~RenderPlugin() = default;

  // Static text, such as "grid" or "text-element".
  [[nodiscard]] virtual std::string_view id() const = 0;
  // A plugin whose list lacks the context's kind gets no init, resize, render or
  // render_overlays.
  [[nodiscard]] virtual std::vector<gpu::Backend> supported_backends() const {
    return {gpu::Backend::WebGPU, gpu::Backend::WebGL2};
  }
  virtual void init(const gpu::GpuContext& /*context*/) {}
  virtual void begin_frame() {}
  virtual void resize(const gpu::GpuContext& /*context*/, std::uint32_t /*width*/,
                      std::uint32_t /*height*/) {}
  virtual void preload(const VoskWorld& /*world*/, std::span<const EntityId> /*entities*/) {}
  virtual void init_world(VoskWorld& /*world*/) {}
  virtual void update_world(VoskWorld& /*world*/, std::span<const EntityId> /*entities*/,
                            double /*now_ms*/) {}
  [[nodiscard]] virtual bool needs_world_update_on_viewport_change() const { return false; }
  [[nodiscard]] virtual bool is_ready(const VoskWorld& /*world*/) const { return true; }
  [[nodiscard]] virtual Progress readiness_progress(const VoskWorld& /*world*/) const { return {}; }
  [[nodiscard]] virtual bool assets_settled(const VoskWorld& /*world*/) const { return true; }
  [[nodiscard]] virtual bool prefers_drag_snapshot(const VoskWorld& /*world*/,
                                                   EntityId /*entity*/) const {
    return false;
  }
  // Whether it changed anything.
  virtual bool set_background_color(WGPUColor /*colour*/) { return false; }
  virtual void configure(const varkel_base::json::Json& /*config*/) {}
  [[nodiscard]] virtual bool configure_needs_full_rebuild() const { return false; }
  // Two counters of the plugin's own choosing.
  [[nodiscard]] virtual std::array<std::uint32_t, 2> stats() const { return {}; }
  [[nodiscard]] virtual bool requires_continuous_update() const { return false; }
  [[nodiscard]] virtual std::vector<EntityId> continuous_entities() const { return {}; }
  [[nodiscard]] virtual std::optional<double> continuous_update_delay_ms() const {
    return std::nullopt;
  }
  virtual void update_camera(const camera::Camera& /*camera*/, const gpu::GpuContext* /*context*/) {}
  [[nodiscard]] virtual bool regather_on_camera_change() const { return false; }
  [[nodiscard]] virtual std::vector<EntityId> entities_for_camera_change(
      const VoskWorld& /*world*/, const EntitySet& /*visible*/, const camera::Camera& /*camera*/) const {
    return {};
  }
  [[nodiscard]] virtual bool regather_on_preview_change() const { return true; }
  [[nodiscard]] virtual bool uses_z_order() const { return true; }
  [[nodiscard]] virtual bool owns_entity(const VoskWorld& /*world*/, EntityId /*entity*/) const {
    return false;
  }
  [[nodiscard]] virtual bool renders_live_when_remote_locked(const VoskWorld& /*world*/,
                                                             EntityId /*entity*/) const {
    return false;
  }
  [[nodiscard]] virtual bool transform_requires_full_render(const VoskWorld& /*world*/,
                                                            EntityId /*entity*/) const {
    return false;
  }
  // The component types the plugin reads: a change of any makes update_world due.
  [[nodiscard]] virtual std::vector<varkel_core::component_type::Key> deps() const = 0;
  // Uploads GPU data for the entities and appends their render items.
  virtual void prepare(const VoskWorld& world, std::span<const EntityId> entities,
                       PrepareContext& context, std::vector<RenderItem>& out) = 0;
  virtual void render(backend::RenderBackend& /*backend*/, const RenderBatch& /*batch*/,
                      RenderContext& /*context*/) {}
  // A batch of the one item, handed to render.
  virtual void render_item(backend::RenderBackend& backend, const RenderItem& item,
                           RenderContext& context) {
    render(backend,
           RenderBatch{{item}, item.plugin_id, item.z, item.batch_key, item.pass, item.sub_order,
                       item.layer},
           context);
  }
  [[nodiscard]] virtual bool clear_cache_on_empty() const { return false; }
  [[nodiscard]] virtual bool updates_visible_set_on_camera_change() const { return true; }
  virtual void render_overlays(backend::RenderBackend& /*backend*/, RenderContext& /*context*/) {}
  [[nodiscard]] virtual bool contributes_to_export_bounds() const { return true; }
  // What the plugin's limits keep out of the entities it holds now, each reason once an entity.
  [[nodiscard]] virtual std::vector<Omission> omissions(const VoskWorld& /*world*/) const { return {}; }
};

}  // namespace varkel_renderer::runtime
