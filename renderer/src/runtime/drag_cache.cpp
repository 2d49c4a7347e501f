/*
 * Keeps a still background and the moving entities in two textures and composites them with one
 * full-screen blit, so a drag can be shown by changing a uniform. moving_set and sorted_keys
 * identify what moves, and snapshot_view chooses the camera and size for its texture. prepare must
 * succeed in building the pipeline before draw_blit; object_space_uniform computes the mapping
 * that set_moving_affine uploads. The validity flags say whether each texture's content can be
 * reused, and replacing a texture clears its flag.
 */
#include <varkel_renderer/runtime/drag_cache.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include <varkel_core/components/core.hpp>
#include <varkel_renderer/gpu_objects.hpp>

namespace varkel_renderer::runtime::drag_cache {

using varkel_core::components::Follower;
using varkel_core::components::Parent;
using varkel_gpu::string_view;

namespace {

// One oversized triangle covers the target: its corners reach 3 in clip space, so uv runs to 2 and
// the visible part spans 0 to 1. The v axis is flipped because texture rows start at the top. The
// moving texture is sampled even outside its area, as textureSample must not depend on per-pixel
// branching, and select then zeroes the result; otherwise the clamping sampler would smear its
// edge texels. The last line is a premultiplied "over", done in the shader because the pipeline
// has no blending.
constexpr const char* kBlitShader = R"(
@group(0) @binding(0) var cache_tex: texture_2d<f32>;
@group(0) @binding(1) var moving_tex: texture_2d<f32>;
@group(0) @binding(2) var cache_sampler: sampler;
struct Blit {
  inverse_row0: vec2<f32>,
  inverse_row1: vec2<f32>,
  base_center: vec2<f32>,
  current_center: vec2<f32>,
};
@group(0) @binding(3) var<uniform> blit: Blit;

struct VertexOut {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
};

@vertex
fn vs_main(@builtin(vertex_index) index: u32, @location(0) zero: f32) -> VertexOut {
  var corners = array<vec2<f32>, 3>(vec2<f32>(-1.0, -1.0), vec2<f32>(3.0, -1.0), vec2<f32>(-1.0, 3.0));
  let corner = corners[index];
  let x = corner.x + zero;
  var out: VertexOut;
  out.position = vec4<f32>(x, corner.y, 0.0, 1.0);
  out.uv = vec2<f32>((x + 1.0) * 0.5, (1.0 - corner.y) * 0.5);
  return out;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
  let background = textureSample(cache_tex, cache_sampler, in.uv);
  let q = in.uv - blit.current_center;
  let moving_uv = blit.base_center + vec2<f32>(dot(blit.inverse_row0, q), dot(blit.inverse_row1, q));
  let inside = all(moving_uv >= vec2<f32>(0.0)) && all(moving_uv <= vec2<f32>(1.0));
  let moving = textureSample(moving_tex, cache_sampler, moving_uv) * select(0.0, 1.0, inside);
  return moving + background * (1.0 - moving.a);
}
)";

varkel_gpu::Texture make_colour_texture(const varkel_gpu::Device& device, std::string_view label, std::uint32_t width,
                                        std::uint32_t height, WGPUTextureFormat format) {
  return varkel_gpu::create_texture_2d(
      device, {.label = label,
               .width = width,
               .height = height,
               .format = format,
               .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment,
               .sample_count = 1});
}

// Each component of magnitude under the floor becomes the floor with its sign.
float away_from_zero(float value, float floor) {
  // The sign survives so that a mirrored scale stays mirrored: -0.00002 with floor 0.0001 becomes
  // -0.0001. signbit also tells -0.0 from 0.0.
  if (std::fabs(value) >= floor) return value;
  return std::signbit(value) ? -floor : floor;
}

std::uint32_t texture_side(float pixels, std::uint32_t max_side) {
  const float rounded = std::ceil(pixels);
  std::uint32_t side = 0;
  // Written as a negation so that NaN lands here too; the final clamp then raises the side to 1.
  if (!(rounded > 0.0f)) {
    // Converting a float beyond the integer's range is undefined, so large values saturate before
    // the cast.
    side = 0;
  } else if (rounded >= static_cast<float>(std::numeric_limits<std::uint32_t>::max())) {
    side = std::numeric_limits<std::uint32_t>::max();
  } else {
    side = static_cast<std::uint32_t>(rounded);
  }
  // The upper bound is raised to at least 1, since clamp requires its low bound not to exceed its
  // high one. 100.2 pixels give 101, or 64 when max_side is 64.
  return std::clamp(side, 1u, std::max(max_side, 1u));
}

}  // namespace

// Grows the seeds with children of members and followers of members, round by round. Entities
// already in the set are never found again, so cycles end the loop early, and links needing more
// than kMovingSetRounds rounds are left out.
EntitySet moving_set(VoskWorld& world, const EntitySet& seeds) {
  EntitySet result = seeds;
  if (result.empty()) return result;
  for (int round = 0; round < kMovingSetRounds; ++round) {
    // Entities found in this round join only after it, so that one round adds one level.
    std::vector<EntityId> found;
    world.each<Parent>([&](EntityId entity, const Parent& parent) {
      if (result.contains(parent.entity) && !result.contains(entity)) found.push_back(entity);
    });
    // Children join before followers are searched, so a follower of a new child is found in the
    // same round. With seed A, child B of A and C following B, one round adds both; a child of C
    // waits for the next.
    for (const EntityId entity : found) result.insert(entity);
    const std::size_t after_children = found.size();
    world.each<Follower>([&](EntityId entity, const Follower& follower) {
      if (result.contains(follower.leader) && !result.contains(entity)) found.push_back(entity);
    });
    // Starts after the children, which are already in the set.
    for (std::size_t i = after_children; i < found.size(); ++i) result.insert(found[i]);
    if (found.empty()) break;
  }
  return result;
}

// Sorting removes the set's iteration order, so that moving_snapshot_matches can compare two sets
// element by element.
std::vector<std::uint64_t> sorted_keys(const EntitySet& entities) {
  std::vector<std::uint64_t> keys;
  keys.reserve(entities.size());
  for (const EntityId entity : entities) keys.push_back(entity.to_bits());
  std::ranges::sort(keys);
  return keys;
}

// The keys must come from sorted_keys. The zoom tolerance is absolute: 1.00005 still matches a
// snapshot made at 1.0, while 1.001 does not.
bool DragCache::moving_snapshot_matches(std::span<const std::uint64_t> keys, float zoom) const {
  return moving_snapshot_valid && has_moving_view() && std::ranges::equal(snapshot_keys, keys) &&
         std::fabs(snapshot_zoom - zoom) <= 0.0001f;
}

// Call this after ensure_moving, which clears the flag whenever it replaces the texture.
void DragCache::mark_moving_snapshot_valid(std::vector<std::uint64_t> keys, float zoom) {
  snapshot_keys = std::move(keys);
  snapshot_zoom = zoom;
  moving_snapshot_valid = true;
}

std::uint32_t max_snapshot_side(const gpu::GpuContext* context) {
  if (context == nullptr || !context->gpu) return kMaxSnapshotSideWithoutContext;
  const std::uint32_t device = context->gpu->limits().max_texture_dimension_2d;
  // A reported limit of 0 counts as unknown and falls back to kMaxSnapshotSide, which also caps
  // larger device limits.
  return std::min(device == 0 ? kMaxSnapshotSide : device, kMaxSnapshotSide);
}

// Frames the padded bounds without exceeding the scene's zoom or the texture limit. Bounds of 200
// by 100 are padded to 400 by 280. At scale factor 1, zoom 2 and a limit of 4096 this gives an 800
// by 560 texture; with a limit of 400 the zoom drops to 1 and the texture to 400 by 280.
SnapshotView snapshot_view(const std::optional<BoundingBox>& bounds, const camera::Camera& camera,
                           float scale_factor, std::uint32_t max_side) {
  SnapshotView view;
  view.camera = camera;
  // Missing or non-finite bounds keep the scene camera, so the snapshot then covers the ordinary
  // view.
  const bool finite = bounds && std::isfinite(bounds->min.x) && std::isfinite(bounds->min.y) &&
                      std::isfinite(bounds->max.x) && std::isfinite(bounds->max.y);
  if (finite) {
    const float extent_x = bounds->max.x - bounds->min.x;
    const float extent_y = bounds->max.y - bounds->min.y;
    const float padded_x = std::max(extent_x + 2.0f * (0.1f * extent_x + 80.0f), 0.001f);
    const float padded_y = std::max(extent_y + 2.0f * (0.1f * extent_y + 80.0f), 0.001f);
    // The limit is in texture pixels while the viewport is in unscaled ones, hence the division by
    // the scale factor.
    const float limit = static_cast<float>(std::max(max_side, 1u)) / std::max(scale_factor, 0.001f);
    const float zoom = std::max(std::min({camera.zoom, limit / padded_x, limit / padded_y}), 0.0001f);
    view.camera = camera::Camera{padded_x * zoom, padded_y * zoom, (bounds->min.x + bounds->max.x) * 0.5f,
                                 (bounds->min.y + bounds->max.y) * 0.5f, zoom};
  }
  view.width = texture_side(scale_factor * view.camera.viewport_width, max_side);
  view.height = texture_side(scale_factor * view.camera.viewport_height, max_side);
  return view;
}

void DragCache::prepare(const gpu::GpuContext& context, std::uint32_t width, std::uint32_t height) {
  // This comes first because make_pipeline drops both textures, which the steps below then
  // recreate in the new format.
  if (!pipeline_ || format_ != context.config.format) make_pipeline(context);
  const std::array<std::uint32_t, 2> size{std::max(width, 1u), std::max(height, 1u)};
  if (!colour_ || colour_size_ != size) {
    colour_ = make_colour_texture(context.device, "drag_cache_color", size[0], size[1], context.config.format);
    colour_view_ = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(colour_.get(), nullptr));
    colour_size_ = size;
    // The new texture holds no drawing yet, so the background must be rendered again.
    background_valid = false;
    // On first use this does nothing, as the moving view is still missing; ensure_moving below
    // then builds the bind group.
    rebuild_bind_group(context.device);
  }
  // Only a missing texture is made here. An existing one keeps the size it got from ensure_moving,
  // which may differ from the background's.
  if (!moving_) ensure_moving(context.device, size[0], size[1], context.config.format);
}

void DragCache::make_pipeline(const gpu::GpuContext& context) {
  const varkel_gpu::Device& device = context.device;
  auto module = varkel_gpu::create_shader_module(*context.gpu, "drag_cache_blit_shader", kBlitShader);
  // Failures return silently. format_ is assigned only after success, so the condition in prepare
  // still holds and the next call tries again.
  if (!module) return;
  const std::array entries{gpu_objects::texture_entry(0, WGPUShaderStage_Fragment),
                           gpu_objects::texture_entry(1, WGPUShaderStage_Fragment),
                           gpu_objects::sampler_entry(2, WGPUShaderStage_Fragment),
                           gpu_objects::uniform_entry(3, WGPUShaderStage_Fragment)};
  layout_ = gpu_objects::create_bind_group_layout(device, "drag_cache_blit_layout", entries);
  auto sampler = varkel_gpu::create_sampler(*context.gpu, {.label = "drag_cache_blit_sampler",
                                                           .filter = WGPUFilterMode_Linear,
                                                           .address = WGPUAddressMode_ClampToEdge});
  if (!sampler) return;
  sampler_ = std::move(*sampler);
  // Holds kHiddenUniform until set_moving_affine overwrites it.
  uniform_ = gpu_objects::create_buffer_init(device, context.queue, "drag_cache_blit_uniform",
                                             WGPUBufferUsage_Uniform,
                                             std::as_bytes(std::span(&kHiddenUniform, 1)));
  const WGPUBindGroupLayout layouts[] = {layout_.get()};
  const WGPUPipelineLayoutDescriptor layout_descriptor{nullptr, string_view("drag_cache_blit_pipeline_layout"), 1,
                                                       layouts, 0};
  const auto pipeline_layout =
      varkel_gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(device.get(), &layout_descriptor));
  const WGPUVertexAttribute zero_attribute{nullptr, WGPUVertexFormat_Float32, 0, 0};
  const WGPUVertexBufferLayout zero_layout{nullptr, WGPUVertexStepMode_Vertex, 4, 1, &zero_attribute};
  // No blend state: the shader already outputs the finished composite, which replaces the target.
  const WGPUColorTargetState target{nullptr, context.config.format, nullptr, WGPUColorWriteMask_All};
  const WGPUFragmentState fragment{nullptr, module->get(), string_view("fs_main"), 0, nullptr, 1, &target};
  const WGPUStencilFaceState keep{WGPUCompareFunction_Always, WGPUStencilOperation_Keep, WGPUStencilOperation_Keep,
                                  WGPUStencilOperation_Keep};
  // Present to match the pass's attachment; the always-passing tests, disabled depth write and
  // keep operations leave depth and stencil contents untouched.
  const WGPUDepthStencilState depth{
      .nextInChain = nullptr,
      .format = WGPUTextureFormat_Depth24PlusStencil8,
      .depthWriteEnabled = 0,
      .depthCompare = WGPUCompareFunction_Always,
      .stencilFront = keep,
      .stencilBack = keep,
      .stencilReadMask = 0xFFFFFFFF,
      .stencilWriteMask = 0xFFFFFFFF,
      .depthBias = 0,
      .depthBiasSlopeScale = 0.0f,
      .depthBiasClamp = 0.0f,
  };
  const WGPURenderPipelineDescriptor descriptor{
      .nextInChain = nullptr,
      .label = string_view("drag_cache_blit_pipeline"),
      .layout = pipeline_layout.get(),
      .vertex = {nullptr, module->get(), string_view("vs_main"), 0, nullptr, 1, &zero_layout},
      .primitive = {nullptr, WGPUPrimitiveTopology_TriangleList, WGPUIndexFormat_Undefined, WGPUFrontFace_CCW,
                    WGPUCullMode_None, 0},
      .depthStencil = &depth,
      .multisample = {nullptr, 1, 0xFFFFFFFF, 0},
      .fragment = &fragment,
  };
  auto pipeline = varkel_gpu::create_render_pipeline(*context.gpu, descriptor);
  if (!pipeline) return;
  pipeline_ = std::move(*pipeline);
  // Three vertices of one 4-byte float, matching the stride of 4. Being zero, they leave the
  // corner positions in the shader unchanged.
  const std::array<std::byte, 12> zeros{};
  vertex_buffer_ = gpu_objects::create_buffer_init(device, context.queue, "drag_cache_webgl2_compat_vertex_buffer",
                                                   WGPUBufferUsage_Vertex, zeros);
  format_ = context.config.format;
  // The old textures may have another format and the old bind group belongs to the old layout, so
  // all are dropped together with their validity flags.
  colour_ = {};
  colour_view_ = {};
  colour_size_ = {0, 0};
  moving_ = {};
  moving_view_ = {};
  moving_size_ = {0, 0};
  bind_group_ = {};
  background_valid = false;
  moving_snapshot_valid = false;
}

void DragCache::ensure_moving(const varkel_gpu::Device& device, std::uint32_t width, std::uint32_t height,
                              WGPUTextureFormat format) {
  const std::array<std::uint32_t, 2> size{std::max(width, 1u), std::max(height, 1u)};
  // Returning here preserves a valid snapshot; anything past this line discards it.
  if (moving_ && moving_size_ == size && moving_format_ == format) return;
  moving_snapshot_valid = false;
  moving_ = make_colour_texture(device, "drag_cache_moving_color", size[0], size[1], format);
  moving_view_ = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(moving_.get(), nullptr));
  moving_size_ = size;
  moving_format_ = format;
  rebuild_bind_group(device);
}

// A bind group refers to particular views, so it must be rebuilt whenever either texture is
// replaced. It waits until all parts exist, which lets prepare and ensure_moving create them one
// after the other.
void DragCache::rebuild_bind_group(const varkel_gpu::Device& device) {
  if (!colour_view_ || !moving_view_ || !layout_ || !sampler_ || !uniform_) return;
  const std::array<WGPUBindGroupEntry, 4> entries{{
      {nullptr, 0, nullptr, 0, 0, nullptr, colour_view_.get()},
      {nullptr, 1, nullptr, 0, 0, nullptr, moving_view_.get()},
      {nullptr, 2, nullptr, 0, 0, sampler_.get(), nullptr},
      {nullptr, 3, uniform_.get(), 0, sizeof(BlitUniform), nullptr, nullptr},
  }};
  bind_group_ = gpu_objects::create_bind_group(device, "drag_cache_blit_bind", layout_, entries);
}

// Maps a screen uv to world space, undoes the current transform, applies the base one and ends in
// the uv of the moving texture. base must be the transform with which that texture was drawn.
// Example in x: unrotated, unit scales, both views 400 wide at zoom 1 and centred on 0, base at 0,
// current at 10. The row is 1 and base_center.x is 0.5 - 10/400 = 0.475, so screen u 0.525 reads
// texel u 0.5 and the image appears 10 pixels further right.
BlitUniform DragCache::object_space_uniform(const Transform& base, const Transform& current, float camera_x,
                                            float camera_y, float zoom, float viewport_width,
                                            float viewport_height) const {
  const float z = std::max(std::fabs(zoom), 0.0001f);
  const float w = std::max(viewport_width, 1.0f);
  const float h = std::max(viewport_height, 1.0f);
  const float mw = std::max(moving_camera.viewport_width, 0.001f);
  const float mh = std::max(moving_camera.viewport_height, 0.001f);
  const float mz = moving_camera.zoom;
  // The current scale is a divisor below, so a zero scale must not reach it.
  const float csx = away_from_zero(current.scale.x, 0.0001f);
  const float csy = away_from_zero(current.scale.y, 0.0001f);

  // K = R(base rotation) . diag(base scale / current scale) . R(-current rotation)
  const float cb = std::cos(base.rotation), sb = std::sin(base.rotation);
  const float cc = std::cos(current.rotation), sc = std::sin(current.rotation);
  const float dx = base.scale.x / csx, dy = base.scale.y / csy;
  // diag(d) . R(-c) = [[dx*cc, dx*sc], [-dy*sc, dy*cc]]
  const float m00 = dx * cc, m01 = dx * sc, m10 = -dy * sc, m11 = dy * cc;
  const float k00 = cb * m00 - sb * m10, k01 = cb * m01 - sb * m11;
  const float k10 = sb * m00 + cb * m10, k11 = sb * m01 + cb * m11;

  // ax and ay turn world units into snapshot uv, while bx and by turn screen uv into world units;
  // the linear part is their product with K.
  const float ax = mz / mw, ay = mz / mh;
  const float bx = w / z, by = h / z;
  BlitUniform uniform;
  uniform.inverse_row0 = {ax * k00 * bx, ax * k01 * by};
  uniform.inverse_row1 = {ay * k10 * bx, ay * k11 * by};
  // The screen centre relative to the object's current position. K carries it to the matching
  // offset from the base position, and subtracting the snapshot camera's centre makes it relative
  // to that texture's middle.
  const float qx = camera_x - current.position.x, qy = camera_y - current.position.y;
  const float px = k00 * qx + k01 * qy + base.position.x - moving_camera.centre_x;
  const float py = k10 * qx + k11 * qy + base.position.y - moving_camera.centre_y;
  uniform.base_center = {0.5f + ax * px, 0.5f + ay * py};
  uniform.current_center = {0.5f, 0.5f};
  return uniform;
}

// A queue write takes effect before command buffers submitted later, so of several calls ahead of
// one submit only the last is seen by its draws.
void DragCache::set_moving_affine(const varkel_gpu::Queue& queue, const BlitUniform& uniform) const {
  if (!uniform_) return;
  wgpuQueueWriteBuffer(queue.get(), uniform_.get(), 0, &uniform, sizeof uniform);
}

// Needs the pipeline, vertex buffer and bind group in place, and does not look at the validity
// flags; the caller must have filled both textures. The pass must be single-sampled and must not
// render into either texture, as both are being sampled.
void DragCache::draw_blit(WGPURenderPassEncoder pass) const {
  wgpuRenderPassEncoderSetPipeline(pass, pipeline_.get());
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, vertex_buffer_.get(), 0, 12);
  wgpuRenderPassEncoderSetBindGroup(pass, 0, bind_group_.get(), 0, nullptr);
  wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
}

}  // namespace varkel_renderer::runtime::drag_cache
