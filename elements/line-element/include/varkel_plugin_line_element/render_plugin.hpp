#pragma once
// The render plugin of every entity with a LineGeometry or a PolylineGeometry, whoever wrote
// it. Its frame build is incremental: it rebuilds only the lines whose records, parents,
// bound targets or previews changed, reuses the rest from its entity → line ids map, cuts
// label gaps and uploads what changed.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/line_preview.hpp>
#include <varkel_plugin_line_element/lines_renderer.hpp>
#include <varkel_plugin_shape_element/render_plugin.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_line_element::plugin {

using components::Vec2;
using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

inline constexpr std::string_view kPluginId = "line-element";

class LineElementPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  [[nodiscard]] bool owns_entity(VoskWorld& /*world*/, EntityId /*entity*/) const override { return false; }
  // "line.element.geometry", "line.element.polyline", "line.element.no-selection".
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // One entry for entities with a LineGeometry, one for those with a PolylineGeometry.
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
};

// The visible pieces [a, b] of the straight segment p0 → p1 outside every gap rectangle
// (each taken as the axis-aligned bounds of the rotated rectangle).
[[nodiscard]] std::vector<std::pair<float, float>> visible_pieces(Vec2 p0, Vec2 p1,
                                                                  std::span<const components::LineGapRect> rects);

// The renderer polyline of a tool's preview outline; none below two points. A closed
// preview repeats its first point, so its closing segment is drawn.
[[nodiscard]] std::optional<renderer::Polyline> preview_polyline(const components::PolylinePreview& preview);

// A shape's plain rectangle outline thinner than a pixel on screen is left to the shape once
// its plugin takes them (varkel_plugin_shape_element::renderer::connect_outlines); every
// other line is drawn here.
class LineElementPlugin final : public varkel_renderer::runtime::RenderPlugin,
                                public varkel_plugin_shape_element::renderer::OutlineSource {
 public:
  LineElementPlugin() = default;
  // Times the scans with the given clock instead of the steady one.
  explicit LineElementPlugin(const varkel_base::clock::Clock& clock) : clock_(&clock) {}

  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override { return {items_emitted_, lines_considered_}; }
  void update_camera(const varkel_renderer::camera::Camera& camera,
                     const varkel_renderer::gpu::GpuContext* context) override;
  [[nodiscard]] bool regather_on_preview_change() const override { return false; }
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;
  void render(varkel_renderer::backend::RenderBackend& backend, const varkel_renderer::runtime::RenderBatch& batch,
              varkel_renderer::runtime::RenderContext& context) override;
  // The tools' preview outlines, drawn through the line renderer and removed at once.
  void render_overlays(varkel_renderer::backend::RenderBackend& backend,
                       varkel_renderer::runtime::RenderContext& context) override;

  [[nodiscard]] std::optional<varkel_plugin_shape_element::renderer::RectOutline> rect_outline(
      const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> outline_deps() const override;
  void leave_rect_outlines() override { leaves_rect_outlines_ = true; }

  // For tests and benchmarks.
  [[nodiscard]] const renderer::LinesRenderer* line_renderer() const {
    return line_renderer_ ? &*line_renderer_ : nullptr;
  }
  [[nodiscard]] const std::vector<std::uint64_t>* lines_of(EntityId entity) const;
  [[nodiscard]] std::uint64_t syncs() const { return syncs_; }
  [[nodiscard]] const renderer::LinesRenderer* overlay_renderer() const {
    return overlay_renderer_ ? &*overlay_renderer_ : nullptr;
  }
  [[nodiscard]] std::span<const renderer::HandleInstance> handle_instances() const { return handle_instances_; }
  [[nodiscard]] std::uint32_t handle_capacity() const { return handle_capacity_; }

 private:
  struct Frame;
  // The transform is the line's effective one for this frame; a rigid line moves with its
  // targets as one and keeps its ends.
  void rebuild(const VoskWorld& world, EntityId entity, const line_preview::LineParts& parts,
               const std::optional<varkel_core::components::Transform>& transform, bool rigid, Frame& frame);
  // The lines the frame's preview moves through a parent or a bound target.
  [[nodiscard]] const std::vector<EntityId>& lines_reached_by_preview(const VoskWorld& world, Frame& frame);
  // The outline and handle dots of the one selected line, and its overlay item.
  void build_selection_overlay(const VoskWorld& world, varkel_renderer::runtime::PrepareContext& context,
                               std::vector<varkel_renderer::runtime::RenderItem>& out);

  std::vector<renderer::HandleInstance> handle_instances_;
  std::optional<renderer::LinesRenderer> line_renderer_;
  std::optional<renderer::LinesRenderer> overlay_renderer_;
  boost::unordered_flat_map<EntityId, std::vector<std::uint64_t>, std::hash<EntityId>> entity_lines_;
  // Placements and target sides the world alone decides, kept while it records no change.
  line_preview::SettledFacts settled_;
  // The lines a preview moves through a parent or a bound target, under the settled epoch
  // and the sorted entities the preview overrides: one drag's frames share them.
  struct PreviewReach {
    std::uint64_t epoch = 0;
    std::vector<EntityId> overridden;
    std::vector<EntityId> lines;
  };
  PreviewReach preview_reach_;
  varkel_gpu::Buffer handle_buffer_;
  std::uint32_t handle_capacity_ = 0;
  varkel_gpu::Buffer camera_buffer_;
  varkel_gpu::BindGroup camera_bind_group_;
  varkel_gpu::BindGroupLayout camera_layout_;
  varkel_gpu::RenderPipeline handle_pipeline_;
  std::optional<varkel_renderer::camera::CameraUniform> last_camera_;
  // The thickness of each plain rectangle outline, whose shape may draw it instead.
  boost::unordered_flat_map<EntityId, float, std::hash<EntityId>> rect_outlines_;
  std::uint32_t lines_considered_ = 0;
  std::uint32_t items_emitted_ = 0;
  std::uint64_t syncs_ = 0;
  bool handles_ready_ = false;
  bool leaves_rect_outlines_ = false;
  const varkel_base::clock::Clock* clock_ = &steady_clock_;
  static const varkel_base::clock::SteadyClock steady_clock_;
};

}  // namespace varkel_plugin_line_element::plugin
