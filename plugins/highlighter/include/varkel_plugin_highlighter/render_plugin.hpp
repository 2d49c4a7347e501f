#pragma once
// HighlighterElementPlugin "highlighter": draws committed highlighter strokes in chunks (one
// slot each of one signed-distance table), each chunk within a small rectangle of the target,
// and the stroke a highlighter is drawing. All chunks of one stroke share a stencil
// reference, so a stroke covers a pixel once; strokes of a batch that overlap none of the
// current run share its reference and its draw (stencil_runs.hpp); references run through
// the frame, and when they run out the stencil is cleared and they start again.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_plugin_pen_element/ink_plugin.hpp>
#include <varkel_plugin_pen_element/sdf_renderer.hpp>
#include <varkel_plugin_pen_element/sdf_stroke.hpp>
#include <varkel_plugin_highlighter/stencil_runs.hpp>

namespace varkel_plugin_highlighter::plugin {

using varkel_plugin_pen_element::ink_plugin::EntityId;
namespace runtime = varkel_renderer::runtime;
namespace sdf_renderer = varkel_plugin_pen_element::sdf_renderer;
namespace sdf_stroke = varkel_plugin_pen_element::sdf_stroke;

using stencil_runs::StencilReferences;

class HighlighterElementPlugin final : public runtime::RenderPlugin {
 public:
  [[nodiscard]] std::string_view id() const override { return "highlighter"; }
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  void begin_frame() override;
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
    sdf_stroke::HighlighterStrokeData data;
    varkel_plugin_pen_element::ink_plugin::StrokeKey key;
    std::uint64_t version = 0;
  };
  [[nodiscard]] const StrokeData* stroke(EntityId entity) const;
  [[nodiscard]] std::uint64_t builds() const { return builds_; }
  [[nodiscard]] std::uint64_t uploads() const { return uploads_; }
  // The GPU memory its chunk table holds.
  [[nodiscard]] std::uint64_t gpu_bytes() const { return table_ ? table_->gpu_bytes() : 0; }
  // The references of the strokes drawn in this frame, in order (for tests).
  [[nodiscard]] const std::vector<std::pair<EntityId, std::uint32_t>>& drawn_references() const { return drawn_; }

 private:
  struct SyncState {
    std::vector<std::uint32_t> slots;  // one per chunk
    std::uint64_t version = 0;
  };
  // Clears the stencil first when the references wrap around.
  std::uint32_t take_reference(runtime::RenderContext& context, sdf_renderer::PassBinding& bound);
  // The pixels a chunk may colour: its box grown by half the thickness, within the visible
  // rectangle and the target, rounded outwards; empty when out of sight.
  [[nodiscard]] stencil_runs::PixelRect chunk_pixels(const runtime::RenderContext& context,
                                                     const varkel_core::components::BoundingBox& visible,
                                                     std::uint32_t slot) const;

  std::optional<varkel_plugin_pen_element::ink_plugin::InkCamera> camera_;
  std::shared_ptr<const sdf_renderer::SdfResources> resources_;
  std::optional<sdf_renderer::HighlighterSdfRenderer> table_;
  std::optional<sdf_renderer::HighlighterSdfRenderer> preview_;
  // Looked up for every stroke handed to each prepare: flat tables, not trees.
  boost::unordered_flat_map<EntityId, StrokeData, std::hash<EntityId>> strokes_;
  boost::unordered_flat_map<EntityId, SyncState, std::hash<EntityId>> sync_;
  StencilReferences references_;
  stencil_runs::RunFootprint footprint_;
  std::vector<std::pair<EntityId, std::uint32_t>> drawn_;
  std::uint64_t data_version_ = 0;
  std::uint64_t builds_ = 0;
  std::uint64_t uploads_ = 0;
};

}  // namespace varkel_plugin_highlighter::plugin
