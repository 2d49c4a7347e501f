/*
 * Draws shapes on the GPU as instanced quads, with the details of each shape passed to the shader
 * per instance. init builds the pipelines and buffers and must succeed before render can draw.
 * prepare turns each entity's components into an instance kept in instances_, notes clipping
 * entities in clip_set_ and emits render items; render looks the instances up by entity, uploads
 * them and draws clip masks before colours. Batches share one instance buffer, where frame_cursor_
 * marks the next free slot. Outlines come from an optional source linked by connect_outlines.
 */
#include <varkel_plugin_shape_element/render_plugin.hpp>

#include <algorithm>
#include <bit>
#include <string>

#include <varkel_base/log.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/pipeline.hpp>

#include "shape_shader.wgsl.hpp"

namespace varkel_plugin_shape_element::renderer {
namespace {

using components::DbStrokeStyle;
using components::Fill;
using components::Geometry;
using components::GradientKind;
using components::ShapeKind;
using components::Shadow;
using components::Stroke;
using varkel_core::components::BoundingBox;
using varkel_core::components::ClipChildren;
using varkel_core::components::clip_stencil_value;
using varkel_core::components::LocalZ;
using varkel_core::components::Transform;
namespace gpu_objects = varkel_renderer::gpu_objects;
namespace runtime = varkel_renderer::runtime;
namespace pipeline = varkel_renderer::pipeline;

constexpr const char* kLogTarget = "varkel_plugin_shape_element::renderer";
// Doubles as the instance step of the vertex layout and the unit of every offset into the instance
// buffer, so one instance must be exactly one struct.
constexpr std::uint64_t kStride = sizeof(ShapeElementInstance);
// A strip of two triangles: four vertices a shape rather than six.
constexpr std::array<float, 8> kQuad{-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
constexpr std::uint32_t kQuadVertices = kQuad.size() / 2;

const std::string kShader = std::string(varkel_renderer::camera::kCameraUniformWgsl) + wgsl::kShapeShader;

// The span points at the argument itself, so it must be used while that value is alive.
template <class T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span<const T, 1>(&value, 1));
}

std::string entity_list(std::span<const EntityId> entities) {
  std::string out = "[";
  for (std::size_t i = 0; i < entities.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(entities[i].to_bits());
  }
  return out + "]";
}

}  // namespace

const char* shader_source() { return kShader.c_str(); }

// These ids must agree with the shader. Kinds without a case pass their enum value through, so
// reordering ShapeKind changes what the shader receives.
std::uint32_t shader_kind_id(ShapeKind kind) {
  switch (kind) {
    case ShapeKind::ArrowBoth: return 16;
    case ShapeKind::SpeechBubble: return 17;
    case ShapeKind::Cloud: return 13;
    case ShapeKind::Db: return 15;
    case ShapeKind::Cross: return 14;
    default: return static_cast<std::uint32_t>(kind);
  }
}

// Packs the components into the flat layout the shader reads. Null pointers and an empty outline
// leave their fields at the struct's defaults. The order of the blocks matters where two of them
// write the same field.
ShapeElementInstance build_instance(const Transform& t, const Geometry& g, const Fill* fill, const Stroke* stroke,
                                    const Shadow* shadow, const DbStrokeStyle* ring,
                                    const std::optional<RectOutline>& outline) {
  ShapeElementInstance out;
  out.position = {t.position.x, t.position.y};
  out.scale = {t.scale.x, t.scale.y};
  float corner = 0.0f;
  switch (g.kind) {
    case ShapeKind::Circle: out.size = {2.0f * g.a, 2.0f * g.a}; break;
    case ShapeKind::Ellipse: out.size = {2.0f * g.a, 2.0f * g.b}; break;
    case ShapeKind::RoundedRect:
      out.size = {g.a, g.b};
      corner = g.c;
      out.border_radius = {g.c, g.c, g.c, g.c};
      break;
    case ShapeKind::Document:
      out.size = {g.a, g.b};
      // The fold travels as a fraction of the height: a fold of 40 on a height of 100 gives 0.4. A
      // height of zero or less takes 0.5 instead of dividing.
      corner = g.b <= 0.0f ? 0.5f : g.c / g.b;
      break;
    default: out.size = {g.a, g.b};
  }
  // The order is rotation, kind id, corner value, stroke width; the kind id travels as a float
  // because the whole vector is one float attribute.
  out.geometry_params = {t.rotation, static_cast<float>(shader_kind_id(g.kind)), corner,
                         stroke != nullptr ? stroke->width : 0.0f};
  if (stroke != nullptr) out.stroke_color = stroke->color.to_array();
  if (fill != nullptr) {
    out.fill_color = fill->color.to_array();
    if (fill->gradient == GradientKind::Linear || fill->gradient == GradientKind::Radial) {
      // A gradient borrows the stroke colour field for its end colour, so this must come after the
      // stroke block. The stroke width set above is kept.
      out.stroke_color = fill->end_color.to_array();
      out.packed_params[0] = fill->gradient == GradientKind::Linear ? 1.0f : 2.0f;
      out.packed_params[1] = fill->angle;
    }
  }
  if (shadow != nullptr) {
    out.shadow_offset = {shadow->offset_x, shadow->offset_y};
    out.shadow_blur_radius = shadow->blur_radius;
    out.shadow_color = shadow->color.to_array();
    out.shadow_widths = {shadow->top_width, shadow->bottom_width};
  }
  if (ring != nullptr) {
    out.packed_params[2] = static_cast<float>(ring->pattern);
    out.packed_params[3] = std::max(ring->spacing, 0.0f);
  }
  if (outline) {
    out.outline = {outline->half_size[0], outline->half_size[1], outline->thickness};
    out.outline_color = outline->color;
  }
  return out;
}

bool ShapeElementPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<Transform>(entity) != nullptr && world.get<Geometry>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> ShapeElementPlugin::deps() const {
  using varkel_core::component_type::key_of;
  // Built once and shared by all calls, which is why the merge with outline keys below works on a
  // copy.
  static const std::vector<varkel_core::component_type::Key> own{
      key_of<Transform>(),     key_of<Geometry>(),
      key_of<Fill>(),          key_of<Stroke>(),
      key_of<Shadow>(),        key_of<DbStrokeStyle>(),
      key_of<BoundingBox>(),   key_of<ClipChildren>(),
      key_of<varkel_core::components::ZIndex>(), key_of<varkel_core::components::ZOrder>(),
      key_of<varkel_core::components::Parent>()};
  if (outlines_ == nullptr) return own;
  std::vector<varkel_core::component_type::Key> keys = own;
  for (const auto key : outlines_->outline_deps())
    if (std::ranges::find(keys, key) == keys.end()) keys.push_back(key);
  return keys;
}

// Keeps a plain pointer without owning it, so the source must outlive its use here. From then on
// prepare asks it for an outline per entity and deps includes its keys.
void ShapeElementPlugin::take_outlines_from(OutlineSource& source) {
  outlines_ = &source;
  source.leave_rect_outlines();
}

// Takes the first shape plugin and the first outline source, in whichever order they are listed.
// If either is absent nothing is linked, and shapes are prepared without outlines.
void connect_outlines(std::span<const std::unique_ptr<runtime::RenderPlugin>> plugins) {
  ShapeElementPlugin* shapes = nullptr;
  OutlineSource* source = nullptr;
  for (const auto& plugin : plugins) {
    if (shapes == nullptr) shapes = dynamic_cast<ShapeElementPlugin*>(plugin.get());
    if (source == nullptr) source = dynamic_cast<OutlineSource*>(plugin.get());
  }
  if (shapes != nullptr && source != nullptr) shapes->take_outlines_from(*source);
}

// The pointer leads into instances_, so use it before prepare next changes that map.
const ShapeElementInstance* ShapeElementPlugin::instance(EntityId entity) const {
  const auto it = instances_.find(entity);
  return it == instances_.end() ? nullptr : &it->second;
}

// A failed shader or pipeline is logged and ends the setup before any member is replaced. After a
// failed first init pipeline_ is therefore empty, and render returns before it draws.
void ShapeElementPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  const auto& device = context.device;
  auto shader = varkel_gpu::create_shader_module(*context.gpu, "shape_shader", kShader);
  if (!shader) {
    varkel_base::log::logger(kLogTarget)->error("shape_shader: {}", varkel_gpu::to_string(shader.error()));
    return;
  }
  const WGPUBindGroupLayoutEntry camera_entry =
      gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  const auto layout =
      gpu_objects::create_bind_group_layout(device, "shape_camera_bind_group_layout", {&camera_entry, 1});
  const WGPUBindGroupLayout layouts[] = {layout.get()};
  const WGPUVertexAttribute quad_attribute{nullptr, WGPUVertexFormat_Float32x2, 0, 0};
  // The offsets are a running sum of the attribute sizes, from 0 up to 152 + 16 = 168 bytes. They
  // must match the field order of ShapeElementInstance, and locations 1 to 14 must match the
  // shader; location 0 is the quad corner.
  const WGPUVertexAttribute instance_attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 1},   {nullptr, WGPUVertexFormat_Float32x2, 8, 2},
      {nullptr, WGPUVertexFormat_Float32x2, 16, 3},  {nullptr, WGPUVertexFormat_Float32x4, 24, 4},
      {nullptr, WGPUVertexFormat_Float32x4, 40, 5},  {nullptr, WGPUVertexFormat_Float32x4, 56, 6},
      {nullptr, WGPUVertexFormat_Float32x2, 72, 7},  {nullptr, WGPUVertexFormat_Float32, 80, 8},
      {nullptr, WGPUVertexFormat_Float32x4, 84, 9},  {nullptr, WGPUVertexFormat_Float32x2, 100, 10},
      {nullptr, WGPUVertexFormat_Float32x4, 108, 11}, {nullptr, WGPUVertexFormat_Float32x4, 124, 12},
      {nullptr, WGPUVertexFormat_Float32x3, 140, 13}, {nullptr, WGPUVertexFormat_Float32x4, 152, 14},
  };
  // The first buffer advances per vertex, two floats at a time, the second per instance, so four
  // corners are reused for each shape.
  const WGPUVertexBufferLayout buffers[] = {
      {nullptr, WGPUVertexStepMode_Vertex, 8, 1, &quad_attribute},
      {nullptr, WGPUVertexStepMode_Instance, kStride, std::size(instance_attributes), instance_attributes}};
  // Only the mask draw writes the stencil: a shape's colour draw must not open the clip of
  // children for shapes that clip nothing.
  pipeline::DepthStencil colour_stencil;
  colour_stencil.stencil.pass = WGPUStencilOperation_Replace;
  colour_stencil.stencil.write_mask = 0;
  pipeline::DepthStencil mask_stencil;
  mask_stencil.stencil.pass = WGPUStencilOperation_Replace;
  auto main = pipeline::create_pipeline(context, {.label = "shape_pipeline",
                                                  .shader = &*shader,
                                                  .fragment_entry = "fs_main",
                                                  .bind_group_layouts = layouts,
                                                  .vertex_buffers = buffers,
                                                  .topology = WGPUPrimitiveTopology_TriangleStrip,
                                                  .blend = pipeline::Blend::Premultiplied,
                                                  .depth_stencil = colour_stencil,
                                                  .sample_count = context.sample_count});
  // The colour write mask is 0, so this pipeline leaves the picture alone and changes only the
  // stencil.
  auto mask = pipeline::create_pipeline(context, {.label = "shape_stencil_pipeline",
                                                  .shader = &*shader,
                                                  .fragment_entry = "fs_stencil_mask",
                                                  .bind_group_layouts = layouts,
                                                  .vertex_buffers = buffers,
                                                  .topology = WGPUPrimitiveTopology_TriangleStrip,
                                                  .blend = pipeline::Blend::None,
                                                  .write_mask = WGPUColorWriteMask(0),
                                                  .depth_stencil = mask_stencil,
                                                  .sample_count = context.sample_count});
  if (!main || !mask) {
    varkel_base::log::logger(kLogTarget)
        ->error("shape pipelines: {}", varkel_gpu::to_string(!main ? main.error() : mask.error()));
    return;
  }
  // Both pipelines are stored only once both exist, so a failure cannot leave a new one beside an
  // old one.
  pipeline_ = std::move(*main);
  stencil_pipeline_ = std::move(*mask);
  quad_buffer_ = gpu_objects::create_buffer_init(device, context.queue, "shape_quad_vertex_buffer",
                                                 WGPUBufferUsage_Vertex, std::as_bytes(std::span(kQuad)));
  const auto camera = varkel_renderer::camera::CameraUniform::from_camera({});
  camera_buffer_ = gpu_objects::create_buffer_init(device, context.queue, "shape_camera_buffer",
                                                   WGPUBufferUsage_Uniform, bytes_of(camera));
  // Must mirror what the buffer holds: prepare skips the upload when the camera equals
  // last_camera_.
  last_camera_ = camera;
  const WGPUBindGroupEntry binding{nullptr, 0, camera_buffer_.get(), 0, sizeof camera, nullptr, nullptr};
  camera_bind_group_ = gpu_objects::create_bind_group(device, "shape_camera_bind_group", layout, {&binding, 1});
  // Dropping the old buffer forces a new one on this context; otherwise the call below would
  // return early, as the needed size equals the capacity.
  instance_buffer_ = {};
  ensure_instance_buffer(context, capacity_);
}

// Makes room for the given number of instances, growing to the next power of two: 5 needs 8. Old
// contents are not copied, which suffices because each batch uploads its own slots and draws
// already recorded keep the buffer they were bound to.
void ShapeElementPlugin::ensure_instance_buffer(const varkel_renderer::gpu::GpuContext& context,
                                                std::uint32_t needed) {
  if (needed > capacity_) {
    capacity_ = needed < 2 ? 1 : std::bit_ceil(needed);
  } else if (instance_buffer_) {
    return;
  }
  instance_buffer_ = gpu_objects::create_buffer(context.device, "shape_instance_buffer",
                                                WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
                                                std::uint64_t{capacity_} * kStride);
}

// Refreshes the stored instances for the given entities and emits one render item for each that
// can be drawn. Without a GPU it changes nothing, so older instances stay as they were.
void ShapeElementPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities,
                                 runtime::PrepareContext& context, std::vector<runtime::RenderItem>& out) {
  if (context.gpu == nullptr) return;
  // The plugin's own camera stands in when the host shares none.
  const auto camera = varkel_renderer::camera::CameraUniform::from_camera(context.camera);
  if (camera_buffer_ && last_camera_ != camera) {
    wgpuQueueWriteBuffer(context.gpu->queue.get(), camera_buffer_.get(), 0, &camera, sizeof camera);
    last_camera_ = camera;
  }
  // Asks the world rather than the given list, so instances of living entities that are not listed
  // this time are kept.
  boost::unordered::erase_if(instances_, [&](const auto& entry) { return !world.contains(entry.first); });
  boost::unordered::erase_if(clip_set_, [&](EntityId entity) { return !world.contains(entity); });
  for (const EntityId entity : entities) {
    if (world.get<Transform>(entity) == nullptr) {
      // A clip_set_ entry has no effect without an instance, because render looks for the instance
      // first.
      instances_.erase(entity);
      continue;
    }
    const Geometry* geometry = world.get<Geometry>(entity);
    if (geometry == nullptr) {
      instances_.erase(entity);
      clip_set_.erase(entity);
      continue;
    }
    const Fill* fill = world.get<Fill>(entity);
    const Stroke* stroke = world.get<Stroke>(entity);
    const bool clips = world.get<ClipChildren>(entity) != nullptr;
    const std::optional<RectOutline> outline =
        outlines_ != nullptr ? outlines_->rect_outline(world, entity) : std::nullopt;
    // Clipping alone is enough to keep an entity without paint, since its mask is drawn from the
    // same instance data.
    if (fill == nullptr && stroke == nullptr && !clips && !outline) {
      instances_.erase(entity);
      clip_set_.erase(entity);
      continue;
    }
    if (clips) {
      clip_set_.insert(entity);
    } else {
      clip_set_.erase(entity);
    }
    std::optional<Transform> transform;
    // A preview transform wins where there is one; otherwise the world's resolved transform is
    // used. An entity with neither loses its instance and gets no item.
    if (context.preview != nullptr) transform = context.preview->resolve_world_transform(world, entity);
    if (!transform) transform = varkel_core::world_transform::resolve_world_transform(world, entity);
    if (!transform) {
      instances_.erase(entity);
      continue;
    }
    instances_[entity] = build_instance(*transform, *geometry, fill, stroke, world.get<Shadow>(entity),
                                        world.get<DbStrokeStyle>(entity), outline);
    BoundingBox local;
    // Without a stored box, one is centred on the origin from the geometry's size: 100 by 80 gives
    // -50 to 50 and -40 to 40.
    if (const BoundingBox* box = world.get<BoundingBox>(entity)) {
      local = *box;
    } else {
      const auto size = geometry->bounds();
      local = {{-size[0] / 2.0f, -size[1] / 2.0f}, {size[0] / 2.0f, size[1] / 2.0f}};
    }
    const LocalZ* local_z = world.get<LocalZ>(entity);
    // Batch key, pass, z and layer are the same for every shape, so among these items only
    // sub_order, taken from LocalZ, tells their order.
    out.push_back(runtime::RenderItem{
        .entity = entity,
        .plugin_id = id(),
        .batch_key = 0,
        .pass = 0,
        .bounds = local.to_world_rotated(transform->position, transform->scale, transform->rotation),
        .z = 0,
        .sub_order = local_z != nullptr ? local_z->value : 0,
        .layer = varkel_core::components::z_index::kNormalLayer});
  }
  // Stays 0 when the host passes no visible set. The total beside it counts all instances held,
  // including those of entities not listed in this call.
  std::uint32_t visible = 0;
  if (context.visible != nullptr) {
    for (const EntityId entity : *context.visible) visible += instances_.contains(entity) ? 1 : 0;
  }
  stats_ = {static_cast<std::uint32_t>(instances_.size()), visible};
}

// Draws one batch: collect instances in item order, upload them behind earlier batches, then
// record masks and colours. Call it after prepare, which fills instances_.
void ShapeElementPlugin::render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
                                runtime::RenderContext& context) {
  const varkel_renderer::gpu::GpuContext* gpu = backend.gpu_context();
  if (batch.items.empty() || gpu == nullptr) return;
  batch_instances_.clear();
  stencil_draws_.clear();
  std::vector<EntityId> missing;
  for (const runtime::RenderItem& item : batch.items) {
    // An item without an instance is skipped and reported, and the rest of the batch is still
    // drawn.
    const auto it = instances_.find(item.entity);
    if (it == instances_.end()) {
      missing.push_back(item.entity);
      continue;
    }
    // A mask is one draw of its own: on a board of rectangles that each may clip a label,
    // most clip nothing, and their masks would cost a draw apiece for pixels no child reads.
    const bool read = context.children == nullptr || context.children->contains(item.entity);
    if (read && clip_set_.contains(item.entity)) {
      // The size is taken before the push below, so it equals this shape's index within the batch.
      stencil_draws_.push_back({static_cast<std::uint32_t>(batch_instances_.size()), clip_stencil_value(item.entity)});
    }
    batch_instances_.push_back(it->second);
  }
  const auto log = varkel_base::log::logger(kLogTarget);
  if (!missing.empty()) {
    log->warn("shape batch missing instances: items={} missing={}", batch.items.size(), entity_list(missing));
  }
  if (batch_instances_.empty()) {
    std::vector<EntityId> all;
    for (const auto& item : batch.items) all.push_back(item.entity);
    log->warn("shape batch has items but no instances: items={} entities={}", batch.items.size(), entity_list(all));
    return;
  }
  const auto count = static_cast<std::uint32_t>(batch_instances_.size());
  // Room is needed for the earlier batches too: with the cursor at 3 and 2 shapes here, 5 slots
  // must exist.
  ensure_instance_buffer(*gpu, frame_cursor_ + count);
  const varkel_gpu::BindGroup& camera = context.camera_bind_group ? context.camera_bind_group : camera_bind_group_;
  if (!pipeline_ || !quad_buffer_ || !camera) return;
  // Writing behind the earlier batches is essential. Queue writes take effect before the commands
  // submitted after them, so reusing slot 0 would change the data of draws already recorded but
  // not yet submitted.
  const std::uint64_t offset = std::uint64_t{frame_cursor_} * kStride;
  const std::uint64_t bytes = std::uint64_t{count} * kStride;
  wgpuQueueWriteBuffer(gpu->queue.get(), instance_buffer_.get(), offset, batch_instances_.data(), bytes);
  const WGPURenderPassEncoder pass = context.pass.get();
  // Binds the instance buffer at this batch's offset, so instance numbers in the draws below count
  // from 0 within the batch.
  const auto bind = [&] {
    wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, quad_buffer_.get(), 0, sizeof kQuad);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 1, instance_buffer_.get(), offset, bytes);
  };
  // Masks go in before the colours, one draw each, because every clipping shape needs its own
  // stencil reference and that cannot vary within a draw.
  if (!stencil_draws_.empty() && stencil_pipeline_) {
    wgpuRenderPassEncoderSetPipeline(pass, stencil_pipeline_.get());
    bind();
    for (const StencilDraw& draw : stencil_draws_) {
      wgpuRenderPassEncoderSetStencilReference(pass, draw.value);
      wgpuRenderPassEncoderDraw(pass, kQuadVertices, 1, 0, draw.instance);
      ++context.draw_calls;
    }
  }
  wgpuRenderPassEncoderSetPipeline(pass, pipeline_.get());
  bind();
  // One draw covers the whole batch; instances are drawn in item order, so later items blend over
  // earlier ones.
  wgpuRenderPassEncoderDraw(pass, kQuadVertices, count, 0, 0);
  // Moves on only after the upload and draws; the early returns above leave the slots free for the
  // next batch.
  frame_cursor_ += count;
  ++context.draw_calls;
}

}  // namespace varkel_plugin_shape_element::renderer
