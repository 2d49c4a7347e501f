#pragma once
// Every entity with a Transform and a shape Geometry, drawn as one instanced quad whose
// fragment stage evaluates the shape's signed distance in world units: fill or gradient, an
// inset stroke, a soft shadow and anti-aliased edges in one shader. Shapes that clip their
// children also get a stencil-only draw that sets their clip's stencil value over their fill.
// A plain rectangle's outline, which another plugin owns, is drawn in the same instance while
// it is thinner than a pixel on screen: zoomed out over a board of thousands of rectangles, a
// second set of quads along every edge costs a software rasteriser more than the fills. Wider,
// its own line draws it, corners and all.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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
  // The outline's centre line as half sizes before scale, its thickness in world units (0:
  // none) and its colour, straight alpha.
  std::array<float, 3> outline{};
  std::array<float, 4> outline_color{};
  friend bool operator==(const ShapeElementInstance&, const ShapeElementInstance&) = default;
};
static_assert(sizeof(ShapeElementInstance) == 168);

// A solid outline along an axis-aligned rectangle around the shape's centre, drawn as a band
// of the given thickness (at least a pixel wide on screen, faded below one) with mitred corners.
struct RectOutline {
  std::array<float, 2> half_size{};  // the band's centre line, before the shape's scale
  float thickness = 0.0f;
  std::array<float, 4> color{};  // straight alpha
  friend bool operator==(const RectOutline&, const RectOutline&) = default;
};

// The plugin that owns shapes' outlines, telling which it leaves to the shape's own draw.
class OutlineSource {
 public:
  virtual ~OutlineSource() = default;
  // The outline of an entity the shape draws in its place, if it has one that plain.
  [[nodiscard]] virtual std::optional<RectOutline> rect_outline(const VoskWorld& world, EntityId entity) const = 0;
  // The components the answer is read from.
  [[nodiscard]] virtual std::vector<varkel_core::component_type::Key> outline_deps() const = 0;
  // From now on the source leaves the outlines it answers for to the shape where
  // `shape_draws_outline` says so.
  virtual void leave_rect_outlines() = 0;
};

// Whether a rectangle outline of the given thickness is drawn by its shape at the zoom: below
// a pixel on screen. The shape shader asks the same of the same two floats.
[[nodiscard]] inline bool shape_draws_outline(float thickness, float zoom) { return thickness * zoom < 1.0f; }

inline constexpr std::uint32_t kInitialInstanceCapacity = 1024;

// The shader's kind id of a Geometry kind: equal for 0–12, then 16, 17, 13, 15, 14.
[[nodiscard]] std::uint32_t shader_kind_id(components::ShapeKind kind);

// The instance of a shape under a world transform; absent components give zeros.
[[nodiscard]] ShapeElementInstance build_instance(const varkel_core::components::Transform& world_transform,
                                                  const components::Geometry& geometry, const components::Fill* fill,
                                                  const components::Stroke* stroke, const components::Shadow* shadow,
                                                  const components::DbStrokeStyle* ring,
                                                  const std::optional<RectOutline>& outline = std::nullopt);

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

  // The shapes draw the outlines the source answers for, and the source leaves them.
  void take_outlines_from(OutlineSource& source);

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
  OutlineSource* outlines_ = nullptr;
};

// Hands rectangle outlines to the shapes when a plugin of the list answers for them; each
// bundle of the pair calls it, so that the later one connects them whatever their order.
void connect_outlines(std::span<const std::unique_ptr<varkel_renderer::runtime::RenderPlugin>> plugins);

}  // namespace varkel_plugin_shape_element::renderer
