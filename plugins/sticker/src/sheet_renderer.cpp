// The stack sheets' pipeline, instances and draws.
#include <bit>
#include <cmath>
#include <string>

#include <varkel_base/log.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_sticker/colors.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_sticker/render_plugin.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/pipeline.hpp>

#include "sticker_sheet_shader.wgsl.hpp"

namespace varkel_plugin_sticker::plugin {
namespace {

using components::StickerStack;
using components::StickerStackAnimation;
using components::StickerStackMarker;
using components::StickerStackVisualLink;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::ShapeColor;
namespace gpu_objects = varkel_renderer::gpu_objects;
namespace runtime = varkel_renderer::runtime;

// Log lines from the drawing code go out under this name.
constexpr const char* kLogTarget = "varkel_plugin_sticker::plugin";
// The step from one instance to the next in the buffer; offsets and sizes below are whole
// multiples of it.
constexpr std::uint64_t kStride = sizeof(StickerSheetInstance);
// Two triangles that form a square of side 1 around the origin. The 12 floats are 6 corners of two
// values, which is where the division by 2 comes from.
constexpr std::array<float, 12> kQuad{-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
constexpr std::uint32_t kQuadVertices = kQuad.size() / 2;
constexpr ShapeColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// The camera declarations come first so that the sheet shader can refer to them in one module.
const std::string kShader = std::string(varkel_renderer::camera::kCameraUniformWgsl) + wgsl::kStickerSheetShader;

// A view of the value's bytes, not a copy, so the value must outlive the use of the span.
template <class T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span<const T, 1>(&value, 1));
}

// The sheet of a stack with its note, or none (its map entry then goes).
std::optional<EntityId> drawn_sheet(const VoskWorld& world, EntityId stack) {
  // Goes from the stack to its sheet by way of the link. A missing marker or link, an empty slot,
  // or a sheet that has left the world all give none, so callers can read the sheet's components
  // without checking that it exists.
  const auto* link = world.get<StickerStackVisualLink>(stack);
  if (world.get<StickerStackMarker>(stack) == nullptr || link == nullptr) return std::nullopt;
  const auto& sheet = link->slots[StickerStackVisualLink::kVisual3];
  if (!sheet || !world.contains(*sheet)) return std::nullopt;
  return sheet;
}

}  // namespace

// The pointer stays valid while the program runs, as the string is a constant at namespace scope.
const char* sheet_shader_source() { return kShader.c_str(); }

// Builds the GPU objects in the order they depend on each other. If the shader or the pipeline
// fails, the error is logged and the members are left as they were; on a first start the pipeline
// is then empty and render() draws nothing.
void StickerPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  const auto& device = context.device;
  auto shader = varkel_gpu::create_shader_module(*context.gpu, "sticker_sheet_shader", kShader);
  if (!shader) {
    varkel_base::log::logger(kLogTarget)->error("sticker_sheet_shader: {}", varkel_gpu::to_string(shader.error()));
    return;
  }
  // The camera is visible to both shader stages. The same layout serves the pipeline and the bind
  // group, which have to agree.
  const WGPUBindGroupLayoutEntry camera_entry =
      gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  const auto layout = gpu_objects::create_bind_group_layout(device, "sticker_sheet_camera_layout", {&camera_entry, 1});
  const WGPUBindGroupLayout layouts[] = {layout.get()};
  const WGPUVertexAttribute quad_attribute{nullptr, WGPUVertexFormat_Float32x2, 0, 0};
  // Offsets and locations must match the instance struct as prepare() fills it: position at 0,
  // scale at 8, size at 16, rotation at 24, the animation value at 28, then the two colours at 32
  // and 48. A field moved there has to be moved here and in the shader.
  const WGPUVertexAttribute instance_attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 1},  {nullptr, WGPUVertexFormat_Float32x2, 8, 2},
      {nullptr, WGPUVertexFormat_Float32x2, 16, 3}, {nullptr, WGPUVertexFormat_Float32, 24, 4},
      {nullptr, WGPUVertexFormat_Float32, 28, 5},   {nullptr, WGPUVertexFormat_Float32x4, 32, 6},
      {nullptr, WGPUVertexFormat_Float32x4, 48, 7},
  };
  // The first buffer advances per corner, the second per sheet, so one draw repeats the square
  // with new instance data.
  const WGPUVertexBufferLayout buffers[] = {
      {nullptr, WGPUVertexStepMode_Vertex, 8, 1, &quad_attribute},
      {nullptr, WGPUVertexStepMode_Instance, kStride, std::size(instance_attributes), instance_attributes}};
  auto made = varkel_renderer::pipeline::create_pipeline(context, {.label = "sticker_sheet_pipeline",
                                                                   .shader = &*shader,
                                                                   .bind_group_layouts = layouts,
                                                                   .vertex_buffers = buffers,
                                                                   .blend = varkel_renderer::pipeline::Blend::Premultiplied,
                                                                   .depth_stencil = {},
                                                                   .sample_count = context.sample_count});
  if (!made) {
    varkel_base::log::logger(kLogTarget)->error("sticker_sheet_pipeline: {}", varkel_gpu::to_string(made.error()));
    return;
  }
  pipeline_ = std::move(*made);
  quad_buffer_ = gpu_objects::create_buffer_init(device, context.queue, "sticker_sheet_quad_vertex_buffer",
                                                 WGPUBufferUsage_Vertex, std::as_bytes(std::span(kQuad)));
  // A starting value to size and fill the buffer; render() writes the current camera over it.
  const auto camera = varkel_renderer::camera::CameraUniform::from_camera({800.0f, 600.0f, 0.0f, 0.0f, 1.0f});
  camera_buffer_ = gpu_objects::create_buffer_init(device, context.queue, "sticker_sheet_camera_buffer",
                                                   WGPUBufferUsage_Uniform, bytes_of(camera));
  const WGPUBindGroupEntry binding{nullptr, 0, camera_buffer_.get(), 0, sizeof camera, nullptr, nullptr};
  camera_bind_group_ =
      gpu_objects::create_bind_group(device, "sticker_sheet_camera_bind_group", layout, {&binding, 1});
  // An earlier buffer is dropped first, because the call below keeps one that exists, even if it
  // was made on a former device.
  instance_buffer_ = {};
  ensure_sheet_instance_buffer(context, capacity_);
}

void StickerPlugin::ensure_sheet_instance_buffer(const varkel_renderer::gpu::GpuContext& context,
                                                 std::uint32_t needed) {
  // Capacity grows to the next power of two and never shrinks: 5 sheets get room for 8, so a sixth
  // needs no new buffer. The old contents are not copied over; render() writes its instances after
  // this call.
  if (needed > capacity_) {
    capacity_ = needed < 2 ? 1 : std::bit_ceil(needed);
    instance_buffer_ = {};
  }
  // Within the capacity the present buffer is kept, so calling this often costs little.
  if (instance_buffer_) return;
  instance_buffer_ = gpu_objects::create_buffer(context.device, "sticker_sheet_instance_buffer",
                                                WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
                                                std::uint64_t{capacity_} * kStride);
}

std::array<std::uint32_t, 2> StickerPlugin::stats() const {
  const auto count = static_cast<std::uint32_t>(sheets_.size());
  return {count, count};
}

std::optional<double> StickerPlugin::continuous_update_delay_ms() const {
  // A delay of 0 asks for the next frame without a wait while a stack is moving; no value means
  // nothing has to be redrawn on its own account. update_world() sets the flag.
  if (!animating_) return std::nullopt;
  return 0.0;
}

// Null for a sheet that has not been prepared. The pointer leads into the map, so it should not be
// kept across prepare(), which can remove the entry.
const StickerSheetInstance* StickerPlugin::sheet_instance(EntityId sheet) const {
  const auto found = sheets_.find(sheet);
  return found == sheets_.end() ? nullptr : &found->second;
}

void StickerPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities,
                            runtime::PrepareContext& context, std::vector<runtime::RenderItem>& out) {
  if (context.gpu == nullptr) return;
  // The map lives on between calls, so entries of sheets that have left the world are removed
  // before new ones are added.
  boost::unordered::erase_if(sheets_, [&](const auto& entry) { return !world.contains(entry.first); });
  for (const EntityId stack : entities) {
    const std::optional<EntityId> sheet = drawn_sheet(world, stack);
    if (!sheet) continue;
    const auto* note = world.get<StickerStack>(stack);
    const auto* local = world.get<Transform>(*sheet);
    if (note == nullptr || local == nullptr) {
      // Without its stack data or transform the sheet has no valid instance; removing the old one
      // keeps render() from drawing it.
      sheets_.erase(*sheet);
      continue;
    }
    const auto* animation = world.get<StickerStackAnimation>(stack);
    const ShapeColor colour = colors::parse_hex_color(note->color);
    // The second colour is mixed from the first result, not from the note's colour, so the start
    // is a little closer to white than the end.
    const ShapeColor end = colors::mix_shape_color(colour, kWhite, 0.12f);
    const ShapeColor start = colors::mix_shape_color(end, kWhite, 0.05f);
    std::optional<Transform> placed;
    // A preview placement wins, then the resolved world placement; the sheet's local transform is
    // the last resort when neither can be had.
    if (context.preview != nullptr) placed = context.preview->resolve_world_transform(world, *sheet);
    if (!placed) placed = varkel_core::world_transform::resolve_world_transform(world, *sheet);
    const Transform& at = placed ? *placed : *local;
    // The lower limit keeps a stack with a tiny or zero size from vanishing.
    const float width = std::fmax(note->width, components::kMinStackDrawSize);
    const float height = std::fmax(note->height, components::kMinStackDrawSize);
    sheets_[*sheet] = StickerSheetInstance{{at.position.x, at.position.y},
                                           {at.scale.x, at.scale.y},
                                           {width, height},
                                           at.rotation,
                                           0.82f + 0.18f * (animation != nullptr ? animation->progress : 0.0f),
                                           start.to_array(),
                                           end.to_array()};
    // The box is centred and unscaled: 100 by 60 gives -50 to 50 and -30 to 30. Scale and rotation
    // are applied once, when the world bounds are made.
    const BoundingBox box{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
    const auto* local_z = world.get<LocalZ>(*sheet);
    // The item names the sheet, not the stack, since render() looks instances up by that id.
    out.push_back(runtime::RenderItem{.entity = *sheet,
                                      .plugin_id = id(),
                                      .bounds = box.to_world_rotated(at.position, at.scale, at.rotation),
                                      .sub_order = local_z != nullptr ? local_z->value : 0,
                                      .layer = varkel_core::components::z_index::kNormalLayer});
  }
  // Sized here for all kept sheets, so render() seldom has to grow the buffer in the middle of a
  // frame.
  ensure_sheet_instance_buffer(*context.gpu, std::max<std::uint32_t>(static_cast<std::uint32_t>(sheets_.size()), 1));
}

void StickerPlugin::render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
                           runtime::RenderContext& context) {
  const varkel_renderer::gpu::GpuContext* gpu = backend.gpu_context();
  if (batch.items.empty() || gpu == nullptr || !pipeline_) return;
  // The caller's camera binding is preferred; the plugin's own takes over when there is none.
  const varkel_gpu::BindGroup& camera = context.camera_bind_group ? context.camera_bind_group : camera_bind_group_;
  if (!camera) return;
  staging_.clear();
  // Copies in batch order, so the sheets are drawn in the order the batch gives them. An item
  // without an instance is passed over.
  for (const runtime::RenderItem& item : batch.items) {
    if (const auto found = sheets_.find(item.entity); found != sheets_.end()) staging_.push_back(found->second);
  }
  if (staging_.empty()) return;
  const auto count = static_cast<std::uint32_t>(staging_.size());
  // Room is needed for the sheets already drawn this frame as well as for this batch.
  ensure_sheet_instance_buffer(*gpu, frame_cursor_ + count);
  if (camera_buffer_) {
    const auto uniform = varkel_renderer::camera::CameraUniform::from_camera(context.camera);
    wgpuQueueWriteBuffer(gpu->queue.get(), camera_buffer_.get(), 0, &uniform, sizeof uniform);
  }
  // Queue writes take effect before the recorded pass runs, so a batch written over an earlier one
  // would change what that one draws. The cursor gives each batch its own range: with 3 sheets
  // drawn and 2 to come, writing starts at 3 strides and the cursor moves on to 5.
  const std::uint64_t offset = std::uint64_t{frame_cursor_} * kStride;
  const std::uint64_t bytes = std::uint64_t{count} * kStride;
  wgpuQueueWriteBuffer(gpu->queue.get(), instance_buffer_.get(), offset, staging_.data(), bytes);
  const WGPURenderPassEncoder pass = context.pass.get();
  wgpuRenderPassEncoderSetPipeline(pass, pipeline_.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, quad_buffer_.get(), 0, sizeof kQuad);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 1, instance_buffer_.get(), offset, bytes);
  // The first instance is 0 because the buffer is already bound at this batch's offset.
  wgpuRenderPassEncoderDraw(pass, kQuadVertices, count, 0, 0);
  frame_cursor_ += count;
  ++context.draw_calls;
}

}  // namespace varkel_plugin_sticker::plugin
