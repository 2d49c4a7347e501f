#pragma once
// The render plugin of text runs: it owns the board's font manager (shared with the world for
// measuring), the background font loading, the measured layouts that give runs their bounds,
// both text renderers and the frame build that feeds them. A run is drawn from signed-distance
// glyphs below 50 pixels per em and from its outlines above; moving a run, or an element it
// belongs to, only rewrites its entry of a transform table.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>
#include <varkel_plugin_text_element/sdf_renderer.hpp>
#include <varkel_plugin_text_element/text_frame.hpp>
#include <varkel_plugin_text_element/text_layout.hpp>
#include <varkel_plugin_text_element/vector_renderer.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_text_element::text_plugin {

using text_frame::TextRenderMode;
using text_frame::TextTransformState;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
namespace runtime = varkel_renderer::runtime;

inline constexpr std::string_view kPluginId = "text-element";

class TextElementPlugin final : public runtime::RenderPlugin {
 public:
  // The board's clock times the pauses before a failed font fetch is tried again.
  explicit TextElementPlugin(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  // Both renderers and the own camera, then the catalogue task on the current local task set.
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  void init_world(VoskWorld& world) override;
  // Measured bounds of the changed runs, then the loading-font status.
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  [[nodiscard]] bool is_ready(const VoskWorld& world) const override;
  [[nodiscard]] runtime::Progress readiness_progress(const VoskWorld& world) const override;
  // (runs visible, runs examined) of the last prepare.
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override { return stats_; }
  [[nodiscard]] bool requires_continuous_update() const override;
  [[nodiscard]] std::optional<double> continuous_update_delay_ms() const override { return 0.0; }
  // The runs whose size on screen crosses the renderer threshold at the camera's zoom.
  [[nodiscard]] std::vector<EntityId> entities_for_camera_change(const VoskWorld& world,
                                                                 const runtime::EntitySet& visible,
                                                                 const varkel_renderer::camera::Camera& camera) const override;
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] bool renders_live_when_remote_locked(const VoskWorld& world, EntityId entity) const override {
    return owns_entity(world, entity);
  }
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& world, std::span<const EntityId> entities, runtime::PrepareContext& context,
               std::vector<runtime::RenderItem>& out) override;
  // Unclipped vector and signed-distance runs, then the clipped ones through the stencil test.
  void render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
              runtime::RenderContext& context) override;

  // For tests, benchmarks and the board's other text: the loading state and its font manager.
  [[nodiscard]] font_loading::FontLoading& font_loading() { return loading_; }
  [[nodiscard]] const text_layout::TextLayoutCache& layout_cache() const { return layout_cache_; }
  [[nodiscard]] std::optional<TextRenderMode> mode_of(EntityId entity) const;
  [[nodiscard]] std::optional<TextTransformState> transform_state_of(EntityId entity) const;
  // Runs handed to a renderer for new geometry since the plugin was made.
  [[nodiscard]] std::uint64_t layouts() const { return layouts_; }
  [[nodiscard]] bool is_clipped(EntityId entity) const { return clipped_.contains(entity); }
  [[nodiscard]] const sdf_renderer::SdfTextRenderer* sdf_renderer() const {
    return sdf_ ? &*sdf_ : nullptr;
  }
  [[nodiscard]] const vector_renderer::VectorTextRenderer* vector_renderer() const {
    return vector_ ? &*vector_ : nullptr;
  }

 private:
  bool install_faces(const varkel_renderer::gpu::GpuContext& context);
  void clear_laid_out();
  void forget(EntityId entity);
  [[nodiscard]] std::vector<EntityId> runs_to_examine(const VoskWorld& world, std::span<const EntityId> entities,
                                                      const runtime::PrepareContext& context, bool full) const;
  void lay_out(EntityId entity, const components::TextContent& run, TextRenderMode mode);
  void store_state(EntityId entity, const TextTransformState& state, bool compare);
  void write_transforms(const varkel_renderer::gpu::GpuContext& context);

  const varkel_base::clock::Clock& clock_;
  font_loading::FontLoading loading_;
  std::optional<sdf_renderer::SdfTextRenderer> sdf_;
  std::optional<vector_renderer::VectorTextRenderer> vector_;
  // Faces the vector renderer refused (too large for the device): not offered again.
  std::unordered_set<font_config::FontKey, font_config::FontKeyHash> refused_vector_faces_;
  varkel_gpu::Buffer camera_buffer_;
  varkel_gpu::BindGroupLayout camera_layout_;
  varkel_gpu::BindGroup camera_bind_group_;
  text_layout::TextLayoutCache layout_cache_;

  std::unordered_map<EntityId, std::uint64_t> signatures_;
  std::unordered_map<EntityId, TextTransformState> states_;
  text_frame::EntitySet laid_out_;
  std::unordered_map<EntityId, TextRenderMode> modes_;
  // Runs drawn only inside their parent's fill, with the parent's stencil value.
  std::unordered_map<EntityId, std::uint32_t> clipped_;
  std::vector<std::pair<EntityId, TextTransformState>> pending_transforms_;
  std::array<std::uint32_t, 2> stats_{};
  std::uint64_t layouts_ = 0;
};

}  // namespace varkel_plugin_text_element::text_plugin
