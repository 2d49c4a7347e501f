/*
 * Draws overlay shapes, laser trails and rotate icons over the scene through WebGPU, in a layer
 * pass and an overlay pass. init builds the pipelines, the quad, the bind groups and the first
 * buffers, and must run before a frame is prepared. Per frame, prepare rebuilds the CPU lists in
 * lists_, uploads them and emits at most two render items; render later turns the resulting
 * batches into draw calls. The two halves meet in lists_: render takes its counts and buffer
 * offsets from the list sizes, so the lists must stay as prepare left them until the frame is
 * drawn.
 */
#include <varkel_plugin_overlay/render_plugin.hpp>

#include <string>

#include <varkel_base/check.hpp>
#include <varkel_base/log.hpp>
#include <varkel_gpu/image.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/pipeline.hpp>
#include <varkel_renderer/screen_icon_wgsl.hpp>

#include "rotate_icon.hpp"

namespace varkel_plugin_overlay::renderer {
namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
namespace pipeline = varkel_renderer::pipeline;
namespace runtime = varkel_renderer::runtime;
using varkel_core::preview::EntityOutline;

constexpr const char* kLogTarget = "varkel_plugin_overlay::renderer";

// Shared by the three shaders: world -> screen pixels -> clip space.
constexpr const char* kCameraWgsl = R"(
struct OverlayCamera {
  viewport_size: vec2<f32>,
  zoom: f32,
  _padding: f32,
  camera_offset: vec2<f32>,
  _padding2: vec2<f32>,
}
@group(0) @binding(0) var<uniform> camera: OverlayCamera;

fn world_to_screen(p: vec2<f32>) -> vec2<f32> {
  return (p - camera.camera_offset) * camera.zoom + camera.viewport_size * 0.5;
}
fn screen_to_clip(s: vec2<f32>) -> vec2<f32> {
  let c = s / camera.viewport_size * 2.0 - 1.0;
  return vec2(c.x, -c.y);
}
)";

constexpr const char* kOverlayWgsl = R"(
struct VertexOut {
  @builtin(position) position: vec4<f32>,
  // Lines: (along, side in -1..1); circles: -1.3..1.3 with the edge at 1.
  @location(0) local: vec2<f32>,
  @location(1) @interpolate(flat) fill: vec4<f32>,
  @location(2) @interpolate(flat) stroke: vec4<f32>,
  // stroke width, shape type, radius
  @location(3) @interpolate(flat) shape: vec3<f32>,
}

// A segment from p0 to p1 of the given half thickness, all in one space.
fn line_point(p0: vec2<f32>, p1: vec2<f32>, uv: vec2<f32>, half_thickness: f32) -> vec3<f32> {
  let delta = p1 - p0;
  let length = length(delta);
  var direction = vec2(1.0, 0.0);
  if (length > 0.0001) {
    direction = delta / length;
  }
  let normal = vec2(-direction.y, direction.x);
  let side = uv.y * 2.0 - 1.0;
  let p = mix(p0, p1, uv.x) + normal * side * half_thickness;
  return vec3(p, side);
}

@vertex
fn vs_main(@location(0) position: vec2<f32>, @location(1) uv: vec2<f32>, @location(2) p0: vec2<f32>,
           @location(3) p1: vec2<f32>, @location(4) fill: vec4<f32>, @location(5) stroke: vec4<f32>,
           @location(6) stroke_width: f32, @location(7) shape_type: f32, @location(8) radius: f32) -> VertexOut {
  var out: VertexOut;
  out.fill = fill;
  out.stroke = stroke;
  out.shape = vec3(stroke_width, shape_type, radius);
  if (shape_type < 0.5) {
    let l = line_point(p0, p1, uv, stroke_width * 0.5 / camera.zoom);
    out.position = vec4(screen_to_clip(world_to_screen(l.xy)), 0.001, 1.0);
    out.local = vec2(uv.x, l.z);
  } else if (shape_type < 1.5) {
    let local = (position * 2.0 - 1.0) * 1.3;
    let world = p0 + local * (radius / camera.zoom);
    out.position = vec4(screen_to_clip(world_to_screen(world)), 0.0005, 1.0);
    out.local = local;
  } else if (shape_type < 2.5) {
    let l = line_point(p0, p1, uv, stroke_width * 0.5);
    out.position = vec4(screen_to_clip(l.xy), 0.001, 1.0);
    out.local = vec2(uv.x, l.z);
  } else {
    let world = mix(p0, p1, uv);
    out.position = vec4(screen_to_clip(world_to_screen(world)), 0.002, 1.0);
    out.local = uv;
  }
  return out;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
  let stroke_width = in.shape.x;
  let shape_type = in.shape.y;
  let radius = in.shape.z;
  if (shape_type < 0.5 || (shape_type >= 1.5 && shape_type < 2.5)) {
    let aa = 2.0 / stroke_width;
    let coverage = 1.0 - smoothstep(1.0 - aa, 1.0, abs(in.local.y));
    if (coverage < 0.001) {
      discard;
    }
    let a = in.fill.a * coverage;
    return vec4(in.fill.rgb * a, a);
  }
  if (shape_type < 1.5) {
    let d = length(in.local);
    let aa = 2.0 / radius;
    let outer = 1.0 - smoothstep(1.0 - aa, 1.0, d);
    if (outer < 0.001) {
      discard;
    }
    let inner = 1.0 - stroke_width / radius;
    let colour = mix(in.fill, in.stroke, smoothstep(inner - aa, inner, d));
    let a = colour.a * outer;
    return vec4(colour.rgb * a, a);
  }
  return vec4(in.fill.rgb * in.fill.a, in.fill.a);
}
)";

// Needs kCameraWgsl in front of it, whose functions it calls. The ribbon's triangles arrive ready
// made in world space, so there is no quad, no instance data and no thickness to work out here.
constexpr const char* kLaserWgsl = R"(
struct VertexOut {
  @builtin(position) position: vec4<f32>,
  @location(0) colour: vec4<f32>,
}

@vertex
fn vs_main(@location(0) world_pos: vec2<f32>, @location(1) colour: vec4<f32>) -> VertexOut {
  var out: VertexOut;
  out.position = vec4(screen_to_clip(world_to_screen(world_pos)), 0.0, 1.0);
  out.colour = colour;
  return out;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
  return in.colour;  // premultiplied already
}
)";

// The span points into value and owns nothing, so value must outlive its use; a temporary lasts
// just to the end of the calling expression.
template <class T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span<const T, 1>(&value, 1));
}

// Two triangles of (position, uv) with uv equal to the position.
constexpr std::array<float, 24> kQuad{0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1};

// Locations 0 and 1 belong to the quad in the overlay and icon pipelines, which is why the
// instance attributes start at location 2.
constexpr WGPUVertexAttribute kQuadAttributes[] = {
    {nullptr, WGPUVertexFormat_Float32x2, 0, 0},
    {nullptr, WGPUVertexFormat_Float32x2, 8, 1},
};
// 16 bytes are the four floats of one vertex. The attribute array has static storage, so copies of
// this layout can keep pointing to it.
constexpr WGPUVertexBufferLayout kQuadLayout{nullptr, WGPUVertexStepMode_Vertex, 16, 2, kQuadAttributes};

// The field order mirrors the WGSL struct OverlayCamera, padding included, because the bytes are
// copied over unchanged. The camera centre becomes camera_offset: at 800 x 600, centre (0, 0) and
// zoom 1, world (10, 0) maps to pixel (410, 300) and clip x 410 / 800 * 2 - 1 = 0.025.
OverlayCameraBlock camera_block(const varkel_renderer::camera::Camera& camera) {
  return {{camera.viewport_width, camera.viewport_height}, camera.zoom, 0.0f, {camera.centre_x, camera.centre_y}, {}};
}

}  // namespace

// The clock is handed in so that laser ages follow the caller's time; a test can hold it still and
// get the same frame again.
OverlayPlugin::OverlayPlugin(std::shared_ptr<const varkel_base::clock::Clock> clock) : clock_(std::move(clock)) {}

// Needs a context whose gpu is not null, as it is dereferenced at once. A buffer, texture or
// pipeline that reports failure does not stop the rest: its member stays empty and render tests
// for that before the draw that needs it.
void OverlayPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  const auto& device = context.device;
  const varkel_gpu::Gpu& gpu = *context.gpu;
  // Kept in a variable because the icon layout below uses the same entry, so that the camera sits
  // at binding 0 in all three shaders.
  const WGPUBindGroupLayoutEntry camera_entry =
      gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  const auto camera_layout =
      gpu_objects::create_bind_group_layout(device, "overlay_camera_bind_group_layout", {&camera_entry, 1});

  // Offsets and formats follow the memory layout of OverlayInstance: two points, two colours, then
  // stroke width, shape type and radius. Locations 2 to 8 match vs_main. A change to the struct
  // has to be repeated here and in the shader, or the GPU reads the wrong fields.
  const WGPUVertexAttribute instance_attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 2},  {nullptr, WGPUVertexFormat_Float32x2, 8, 3},
      {nullptr, WGPUVertexFormat_Float32x4, 16, 4}, {nullptr, WGPUVertexFormat_Float32x4, 32, 5},
      {nullptr, WGPUVertexFormat_Float32, 48, 6},   {nullptr, WGPUVertexFormat_Float32, 52, 7},
      {nullptr, WGPUVertexFormat_Float32, 56, 8},
  };
  const WGPUVertexBufferLayout overlay_buffers[] = {
      kQuadLayout, {nullptr, WGPUVertexStepMode_Instance, sizeof(OverlayInstance), 7, instance_attributes}};
  // A std::string, because two const char pointers cannot be joined with +.
  const std::string camera_wgsl = kCameraWgsl;
  auto overlay = pipeline::create_overlay_pipeline(context, "overlay_pipeline", "overlay_shader",
                                                  camera_wgsl + kOverlayWgsl, camera_layout.get(), overlay_buffers,
                                                  kLogTarget);

  // Gives the buffer its size and some valid contents until prepare writes the real camera.
  const OverlayCameraBlock initial{{800.0f, 600.0f}, 1.0f, 0.0f, {}, {}};
  camera_buffer_ = gpu_objects::create_buffer_init(device, context.queue, "overlay_camera_buffer",
                                                   WGPUBufferUsage_Uniform, bytes_of(initial));
  // Used again in the icon bind group below. Both groups refer to the same camera buffer, so one
  // write per camera change serves the three pipelines.
  const WGPUBindGroupEntry camera_binding{nullptr, 0, camera_buffer_.get(), 0, sizeof initial, nullptr, nullptr};
  camera_bind_group_ =
      gpu_objects::create_bind_group(device, "overlay_camera_bind_group", camera_layout, {&camera_binding, 1});

  const WGPUVertexAttribute laser_attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 0},
      {nullptr, WGPUVertexFormat_Float32x4, 8, 1},
  };
  const WGPUVertexBufferLayout laser_buffer{nullptr, WGPUVertexStepMode_Vertex, sizeof(LaserVertex), 2,
                                            laser_attributes};
  auto laser = pipeline::create_overlay_pipeline(context, "laser_pipeline", "laser_shader", camera_wgsl + kLaserWgsl,
                                                camera_layout.get(), {&laser_buffer, 1}, kLogTarget);

  quad_buffer_ = gpu_objects::create_buffer_init(device, context.queue, "overlay_vertex_buffer",
                                                 WGPUBufferUsage_Vertex, std::as_bytes(std::span(kQuad)));
  // Reserving the present capacity creates the buffer before the first frame, so small frames need
  // no allocation. A failure is logged and init goes on.
  if (auto made = instance_buffer_.reserve(gpu, instance_buffer_.capacity()); !made) {
    varkel_base::log::logger(kLogTarget)->error("overlay_instance_buffer: {}", varkel_gpu::to_string(made.error()));
  }

  const auto decoded = varkel_gpu::decode_png({rotate_icon::kPng, rotate_icon::kPng_size}, 64);
  // The image is embedded in the program, so a decode failure cannot come from user input and is
  // checked instead of logged. The upload below dereferences decoded and relies on this.
  VARKEL_CHECK(decoded.has_value(), "Failed to decode rotate icon PNG");
  auto texture = varkel_gpu::upload_rgba(gpu, "rotate_icon_texture", *decoded, WGPUTextureFormat_RGBA8UnormSrgb);
  auto sampler = varkel_gpu::create_sampler(gpu, {.label = "icon_sampler"});
  std::optional<varkel_gpu::RenderPipeline> icon;
  // The icon needs both objects. Without them icon stays empty, so render leaves the icons out and
  // still draws the other shapes.
  if (texture && sampler) {
    icon_texture_ = std::move(*texture);
    // Has to follow the move above, since the view is made from the member and not from the local
    // texture.
    icon_view_ = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(icon_texture_.get(), nullptr));
    icon_sampler_ = std::move(*sampler);
    // The binding numbers 0, 1 and 2 must agree in this layout, in icon_bindings and in the icon
    // shader.
    const WGPUBindGroupLayoutEntry icon_entries[] = {
        camera_entry,
        gpu_objects::texture_entry(1, WGPUShaderStage_Fragment),
        gpu_objects::sampler_entry(2, WGPUShaderStage_Fragment),
    };
    const auto icon_layout = gpu_objects::create_bind_group_layout(device, "icon_bind_group_layout", icon_entries);
    const WGPUBindGroupEntry icon_bindings[] = {
        camera_binding,
        {nullptr, 1, nullptr, 0, 0, nullptr, icon_view_.get()},
        {nullptr, 2, nullptr, 0, 0, icon_sampler_.get(), nullptr},
    };
    icon_bind_group_ = gpu_objects::create_bind_group(device, "icon_bind_group", icon_layout, icon_bindings);
    // The icon shader takes just the first two points of an instance. The stride is still the
    // whole OverlayInstance, so the other fields are stepped over and icons can share the type.
    const WGPUVertexAttribute icon_attributes[] = {
        {nullptr, WGPUVertexFormat_Float32x2, 0, 2},
        {nullptr, WGPUVertexFormat_Float32x2, 8, 3},
    };
    const WGPUVertexBufferLayout icon_buffers[] = {
        kQuadLayout, {nullptr, WGPUVertexStepMode_Instance, sizeof(OverlayInstance), 2, icon_attributes}};
    icon = pipeline::create_overlay_pipeline(context, "icon_pipeline", "icon_shader",
                                             camera_wgsl + varkel_renderer::screen_icon::kScreenIconWgsl,
                                             icon_layout.get(), icon_buffers, kLogTarget);
  } else {
    varkel_base::log::logger(kLogTarget)->error("rotate icon: texture or sampler could not be made");
  }
  if (auto made = icon_buffer_.reserve(gpu, icon_buffer_.capacity()); !made) {
    varkel_base::log::logger(kLogTarget)->error("icon_instance_buffer: {}", varkel_gpu::to_string(made.error()));
  }
  // Only a pipeline that was built is moved into its member; an empty member is what makes render
  // skip the draw.
  if (overlay) overlay_pipeline_ = std::move(*overlay);
  if (laser) laser_pipeline_ = std::move(*laser);
  if (icon) icon_pipeline_ = std::move(*icon);
}

// Rebuilds the lists from nothing for this frame; the entity span is ignored because the shapes
// come from the preview and the laser trails. Without a GPU context it returns before touching
// them. Without a preview it empties the instance lists and emits no item.
void OverlayPlugin::prepare(const VoskWorld& world, std::span<const EntityId> /*entities*/,
                            runtime::PrepareContext& context, std::vector<runtime::RenderItem>& out) {
  if (context.gpu == nullptr) return;
  if (context.preview == nullptr) {
    lists_.layer_instances.clear();
    lists_.overlay_instances.clear();
    lists_.icon_instances.clear();
    return;
  }
  const OverlayCameraBlock block = camera_block(context.camera);
  // The buffer keeps its contents between frames, so an unchanged camera costs no write. The copy
  // is updated only after a write and thus tells what the buffer holds.
  if (last_camera_block_ != block && camera_buffer_) {
    wgpuQueueWriteBuffer(context.gpu->queue.get(), camera_buffer_.get(), 0, &block, sizeof block);
    last_camera_block_ = block;
  }
  lists_.layer_instances.clear();
  lists_.overlay_instances.clear();
  lists_.icon_instances.clear();
  instances::update_instances(world, context.preview->overlays, context.camera, lists_);
  // Adds the ribbon vertices and also puts head dots into overlay_instances, so it has to run
  // before the upload. The result tells whether a trail is still live at this clock time.
  laser_active_ = instances::build_laser_stroke(
      world.resource<varkel_core::components::runtime_resources::LaserTrails>(), context.camera, clock_->now_ms(),
      lists_);
  // Must come before append_items: a failed upload empties its list, and append_items then sees
  // that there is nothing to draw from it.
  upload(*context.gpu->gpu);
  append_items(context, out);
}

// Copies the lists into their GPU buffers, which grow when needed. On failure the error is logged
// and the list cleared, so that render does not draw a count the buffer does not hold. Empty lists
// are skipped, which leaves the old buffer and its capacity in place.
void OverlayPlugin::upload(const varkel_gpu::Gpu& gpu) {
  const auto report = [](std::string_view what, const varkel_gpu::GpuError& error) {
    varkel_base::log::logger(kLogTarget)->error("{}: {}", what, varkel_gpu::to_string(error));
  };
  if (!lists_.laser_vertices.empty()) {
    if (auto written = laser_buffer_.write(gpu, std::span<const LaserVertex>(lists_.laser_vertices)); !written) {
      report("laser_vertex_buffer", written.error());
      lists_.laser_vertices.clear();
    }
  }
  const std::size_t layer = lists_.layer_instances.size();
  const std::size_t total = layer + lists_.overlay_instances.size();
  if (total > 0) {
    // One list in buffer order: the pass-1 instances, then the pass-2 ones.
    std::vector<OverlayInstance> all;
    all.reserve(total);
    all.insert(all.end(), lists_.layer_instances.begin(), lists_.layer_instances.end());
    all.insert(all.end(), lists_.overlay_instances.begin(), lists_.overlay_instances.end());
    // Both lists share this one buffer, so a failed write has to empty both. With 3 layer and 5
    // overlay instances, the layer pass reads entries 0 to 2 and the overlay pass entries 3 to 7.
    if (auto written = instance_buffer_.write(gpu, std::span<const OverlayInstance>(all)); !written) {
      report("overlay_instance_buffer", written.error());
      lists_.layer_instances.clear();
      lists_.overlay_instances.clear();
    }
  }
  if (!lists_.icon_instances.empty()) {
    if (auto written = icon_buffer_.write(gpu, std::span<const OverlayInstance>(lists_.icon_instances)); !written) {
      report("icon_instance_buffer", written.error());
      lists_.icon_instances.clear();
    }
  }
}

// A render item must name an entity, though the overlay belongs to none. The anchor is the first
// selected entity, else the first outlined one, else the first visible one; with none of these
// nothing is emitted, even if the lists are full.
void OverlayPlugin::append_items(const runtime::PrepareContext& context, std::vector<runtime::RenderItem>& out) const {
  if (lists_.layer_instances.empty() && lists_.overlay_instances.empty() && lists_.icon_instances.empty()) return;
  std::optional<EntityId> anchor;
  const auto& preview = *context.preview;
  if (!preview.selection.empty()) anchor = preview.selection.front();
  for (std::size_t i = 0; !anchor && i < preview.overlays.size(); ++i) {
    if (const auto* outline = std::get_if<EntityOutline>(&preview.overlays[i])) anchor = outline->entity;
  }
  if (!anchor && context.visible != nullptr && !context.visible->empty()) anchor = *context.visible->begin();
  if (!anchor) return;
  const auto item = [&](std::uint64_t pass, std::int64_t z, std::uint8_t layer) {
    return runtime::RenderItem{.entity = *anchor,
                               .plugin_id = id(),
                               .batch_key = 0,
                               .pass = pass,
                               .bounds = {},
                               .z = z,
                               .sub_order = 0,
                               .layer = layer};
  };
  // One item stands for a whole list, however long. The z values are the two highest of an
  // unsigned 32-bit range, held in a signed 64-bit field, with the overlay one above the layer
  // one.
  if (!lists_.layer_instances.empty()) out.push_back(item(kLayerPass, 4294967294, 1));
  if (!lists_.overlay_instances.empty() || !lists_.icon_instances.empty()) {
    out.push_back(item(kOverlayPass, 4294967295, 2));
  }
}

// Draws count instances starting at index first. The caller must have checked that the quad, the
// pipeline, the instance buffer and the camera group exist and that count is above zero.
void OverlayPlugin::draw_quads(WGPURenderPassEncoder pass, std::uint64_t first, std::uint64_t count,
                               runtime::RenderContext& context) const {
  wgpuRenderPassEncoderSetPipeline(pass, overlay_pipeline_.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, camera_bind_group_.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, quad_buffer_.get(), 0, sizeof kQuad);
  // The start is given as a byte offset into the buffer, so the draw call itself counts instances
  // from 0.
  wgpuRenderPassEncoderSetVertexBuffer(pass, 1, instance_buffer_.buffer().get(), first * sizeof(OverlayInstance),
                                       count * sizeof(OverlayInstance));
  wgpuRenderPassEncoderDraw(pass, 6, static_cast<std::uint32_t>(count), 0, 0);
  ++context.draw_calls;
}

// Paint order in the overlay pass is laser ribbon, then shapes, then icons, so icons lie on top.
// The layer pass draws its own instances and returns. Each kind takes one draw call whatever its
// count.
void OverlayPlugin::render(varkel_renderer::backend::RenderBackend& /*backend*/, const runtime::RenderBatch& batch,
                           runtime::RenderContext& context) {
  const WGPURenderPassEncoder pass = context.pass.get();
  const std::uint64_t layer = lists_.layer_instances.size();
  const std::uint64_t overlay = lists_.overlay_instances.size();
  const std::uint64_t icons = lists_.icon_instances.size();
  const std::uint64_t laser = lists_.laser_vertices.size();
  const bool quads_ready = quad_buffer_ && overlay_pipeline_ && instance_buffer_.buffer() && camera_bind_group_;
  if (batch.pass == kLayerPass) {
    if (layer > 0 && quads_ready) draw_quads(pass, 0, layer, context);
    return;
  }
  // Placed before the quad buffer test because the ribbon brings its own triangles and does not
  // use the quad.
  if (laser > 0 && laser_pipeline_ && laser_buffer_.buffer() && camera_bind_group_) {
    wgpuRenderPassEncoderSetPipeline(pass, laser_pipeline_.get());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, camera_bind_group_.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, laser_buffer_.buffer().get(), 0, laser * sizeof(LaserVertex));
    wgpuRenderPassEncoderDraw(pass, static_cast<std::uint32_t>(laser), 1, 0, 0);
    ++context.draw_calls;
  }
  if (!quad_buffer_) return;
  if (overlay > 0) {
    if (!quads_ready) return;
    // The overlay instances start right behind the layer ones, so the layer count is their first
    // index, just as upload laid them out.
    draw_quads(pass, layer, overlay, context);
  }
  if (icons > 0 && icon_pipeline_ && icon_buffer_.buffer() && icon_bind_group_) {
    wgpuRenderPassEncoderSetPipeline(pass, icon_pipeline_.get());
    // This group carries the camera at binding 0 beside the texture and sampler, so the overlay
    // camera group is not bound here.
    wgpuRenderPassEncoderSetBindGroup(pass, 0, icon_bind_group_.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, quad_buffer_.get(), 0, sizeof kQuad);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 1, icon_buffer_.buffer().get(), 0, icons * sizeof(OverlayInstance));
    wgpuRenderPassEncoderDraw(pass, 6, static_cast<std::uint32_t>(icons), 0, 0);
    ++context.draw_calls;
  }
}

}  // namespace varkel_plugin_overlay::renderer
