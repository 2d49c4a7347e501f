#pragma once
// Draws committed freehand strokes and the one being drawn. Each stroke's outline is mapped
// into world space once per change (a PreparedStroke) and drawn in its batch; a batch whose
// strokes, their versions and the ribbon's width are unchanged keeps its buffers from the
// last frame. The live stroke is drawn from the tool's preview in the overlay step, with a
// renderer of its own.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <varkel_plugin_freedraw/components.hpp>
#include <varkel_plugin_freedraw/renderer.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_freedraw::plugin {

using varkel_core::entity::EntityId;
namespace runtime = varkel_renderer::runtime;

// The ribbon's half-width in world units: 2 screen pixels, the zoom floored at 0.1.
[[nodiscard]] float ribbon_half_width(float zoom);

// One stroke entity's outline in world coordinates.
struct PreparedStroke {
  std::vector<components::Vec2> outline;
  components::FreedrawColor color{};
  components::BoundingBox box;
  // Grows with every rebuild of any stroke: equal versions, equal outlines.
  std::uint64_t version = 0;
};

class FreedrawRenderPlugin final : public runtime::RenderPlugin {
 public:
  [[nodiscard]] std::string_view id() const override { return "freedraw"; }
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  void begin_frame() override;
  // (prepared strokes in the frame's visible set, all prepared strokes)
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override { return {visible_, prepared_count()}; }
  [[nodiscard]] bool requires_continuous_update() const override { return continuous_; }
  void update_camera(const varkel_renderer::camera::Camera& camera,
                     const varkel_renderer::gpu::GpuContext* context) override;
  [[nodiscard]] bool owns_entity(const runtime::VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const runtime::VoskWorld& world, std::span<const EntityId> entities, runtime::PrepareContext& context,
               std::vector<runtime::RenderItem>& out) override;
  void render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
              runtime::RenderContext& context) override;
  void render_overlays(varkel_renderer::backend::RenderBackend& backend, runtime::RenderContext& context) override;

  [[nodiscard]] const PreparedStroke* prepared(EntityId entity) const;
  // Buffer builds of every batch renderer and of the preview's.
  [[nodiscard]] std::uint32_t uploads() const;

 private:
  // A batch's strokes and their versions: while equal, the batch's buffers stand.
  using BatchKey = std::vector<std::pair<EntityId, std::uint64_t>>;
  struct BatchRenderer {
    renderer::FreedrawRenderer renderer;
    BatchKey key;
    std::uint64_t used_in_frame = 0;
  };

  [[nodiscard]] std::uint32_t prepared_count() const { return static_cast<std::uint32_t>(prepared_.size()); }
  void write_camera(const varkel_renderer::gpu::GpuContext& context, const varkel_renderer::camera::Camera& camera);

  varkel_gpu::Buffer camera_buffer_;
  varkel_gpu::BindGroupLayout camera_layout_;
  varkel_gpu::BindGroup camera_bind_group_;
  std::map<EntityId, PreparedStroke> prepared_;
  std::uint64_t next_version_ = 0;
  std::vector<BatchRenderer> batches_;
  std::optional<renderer::FreedrawRenderer> preview_;
  std::vector<components::Vec2> preview_outline_;
  std::uint64_t frame_ = 1;
  std::uint32_t visible_ = 0;
  std::uint32_t retired_uploads_ = 0;
  bool continuous_ = false;
};

}  // namespace varkel_plugin_freedraw::plugin
