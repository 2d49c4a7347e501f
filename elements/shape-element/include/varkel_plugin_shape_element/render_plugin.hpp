#pragma once
// Every entity with a Transform and a shape Geometry, drawn as one instanced quad whose
// fragment stage evaluates the shape's signed distance in world units: fill or gradient, an
// inset stroke, a soft shadow and anti-aliased edges in one shader. Shapes that clip their
// children also get a stencil-only draw that sets their clip's stencil value over their fill.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/runtime/plugin.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_shape_element::renderer {

using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

// The per-shape vertex record, slot 1, per instance. Colours are straight alpha.
struct ShapeElementInstance {
  std::array<float, 2> position{};
  std::array<float, 2> scale{};
  std::array<float, 2> size{};
  std::array<float, 4> geometry_params{};  // rotation, shader kind id, corner radius slot, stroke width
  std::array<float, 4> fill_color{};
  std::array<float, 4> stroke_color{};  // a gradient's end colour when the fill is one
  std::array<float, 2> shadow_offset{};
  float shadow_blur_radius = 0.0f;
  std::array<float, 4> shadow_color{};
  std::array<float, 2> shadow_widths{};
  std::array<float, 4> border_radius{};  // top right, bottom right, top left, bottom left
  std::array<float, 4> packed_params{};  // gradient kind (0 none, 1 linear, 2 radial), angle, ring pattern, spacing
  friend bool operator==(const ShapeElementInstance&, const ShapeElementInstance&) = default;
};
static_assert(sizeof(ShapeElementInstance) == 140);

inline constexpr std::uint32_t kInitialInstanceCapacity = 1024;

// The shader's kind id of a Geometry kind: equal for 0–12, then 16, 17, 13, 15, 14.
[[nodiscard]] std::uint32_t shader_kind_id(components::ShapeKind kind);

// The instance of a shape under a world transform; absent components give zeros.
[[nodiscard]] ShapeElementInstance build_instance(const varkel_core::components::Transform& world_transform,
                                                  const components::Geometry& geometry, const components::Fill* fill,
                                                  const components::Stroke* stroke, const components::Shadow* shadow,
                                                  const components::DbStrokeStyle* ring);

// The WGSL of "shape_shader".
[[nodiscard]] const char* shader_source();

class ShapeElementPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  [[nodiscard]] std::string_view id() const override { return "shape-element"; }
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  void begin_frame() override { frame_cursor_ = 0; }
  // (instances held, instances of visible entities) as of the last prepare.
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override { return stats_; }
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;
  void render(varkel_renderer::backend::RenderBackend& backend, const varkel_renderer::runtime::RenderBatch& batch,
              varkel_renderer::runtime::RenderContext& context) override;

  // For tests and benchmarks.
  [[nodiscard]] std::uint32_t instance_capacity() const { return capacity_; }
  [[nodiscard]] std::uint32_t frame_cursor() const { return frame_cursor_; }
  [[nodiscard]] const ShapeElementInstance* instance(EntityId entity) const;
  [[nodiscard]] bool clips(EntityId entity) const { return clip_set_.contains(entity); }

 private:
  void ensure_instance_buffer(const varkel_renderer::gpu::GpuContext& context, std::uint32_t needed);

  std::vector<ShapeElementInstance> batch_instances_;
  struct StencilDraw {
    std::uint32_t instance = 0;  // in batch_instances_
    std::uint32_t value = 0;
  };
  std::vector<StencilDraw> stencil_draws_;
  boost::unordered_flat_map<EntityId, ShapeElementInstance, std::hash<EntityId>> instances_;
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> clip_set_;
  varkel_gpu::RenderPipeline pipeline_;
  varkel_gpu::RenderPipeline stencil_pipeline_;
  varkel_gpu::Buffer quad_buffer_;
  varkel_gpu::Buffer camera_buffer_;
  varkel_gpu::BindGroup camera_bind_group_;
  varkel_gpu::Buffer instance_buffer_;
  std::uint32_t capacity_ = kInitialInstanceCapacity;
  std::uint32_t frame_cursor_ = 0;
  std::optional<varkel_renderer::camera::CameraUniform> last_camera_;
  std::array<std::uint32_t, 2> stats_{};
};

}  // namespace varkel_plugin_shape_element::renderer
