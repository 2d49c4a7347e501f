#pragma once
// PenElementPlugin "pen-element": draws committed pen strokes, one slot each of one
// signed-distance table (a run of strokes in consecutive slots is one draw call), and the
// stroke a pen is drawing. A stroke is rebuilt and uploaded only when its
// placement, point count, thickness or colour changed, or its record was marked changed; a
// scale or turn of its element is folded into its points first.
#include <cstdint>
#include <memory>
#include <optional>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_plugin_pen_element/ink_plugin.hpp>
#include <varkel_plugin_pen_element/sdf_renderer.hpp>
#include <varkel_plugin_pen_element/sdf_stroke.hpp>

namespace varkel_plugin_pen_element::plugin {

using ink_plugin::EntityId;
namespace runtime = varkel_renderer::runtime;

class PenElementPlugin final : public runtime::RenderPlugin {
 public:
  [[nodiscard]] std::string_view id() const override { return "pen-element"; }
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  void update_world(runtime::VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  void update_camera(const varkel_renderer::camera::Camera& camera,
                     const varkel_renderer::gpu::GpuContext* context) override;
  [[nodiscard]] bool owns_entity(const runtime::VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const runtime::VoskWorld& world, std::span<const EntityId> entities, runtime::PrepareContext& context,
               std::vector<runtime::RenderItem>& out) override;
  void render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
              runtime::RenderContext& context) override;
  void render_overlays(varkel_renderer::backend::RenderBackend& backend, runtime::RenderContext& context) override;

  struct StrokeData {
    sdf_stroke::PenStrokeData data;
    ink_plugin::StrokeKey key;
    std::uint64_t version = 0;
  };
  [[nodiscard]] const StrokeData* stroke(EntityId entity) const;
  // Strokes built and uploaded since init: an unchanged board builds none.
  [[nodiscard]] std::uint64_t builds() const { return builds_; }
  [[nodiscard]] std::uint64_t uploads() const { return uploads_; }
  // The GPU memory its stroke table holds.
  [[nodiscard]] std::uint64_t gpu_bytes() const { return table_ ? table_->gpu_bytes() : 0; }

 private:
  struct SyncState {
    std::uint32_t slot = 0;
    std::uint64_t version = 0;
  };
  const varkel_renderer::gpu::GpuContext* context_ = nullptr;
  std::optional<ink_plugin::InkCamera> camera_;
  std::shared_ptr<const sdf_renderer::SdfResources> resources_;
  std::optional<sdf_renderer::PenSdfRenderer> table_;
  std::optional<sdf_renderer::PenSdfRenderer> preview_;
  // Looked up for every stroke handed to each prepare: flat tables, not trees.
  boost::unordered_flat_map<EntityId, StrokeData, std::hash<EntityId>> strokes_;
  boost::unordered_flat_map<EntityId, SyncState, std::hash<EntityId>> sync_;
  std::uint64_t data_version_ = 0;
  std::uint64_t builds_ = 0;
  std::uint64_t uploads_ = 0;
};

}  // namespace varkel_plugin_pen_element::plugin
