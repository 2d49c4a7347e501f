/*
 * Draws the background and its grid in one pass over the target. init builds the pipeline, two
 * uniform buffers and their bind group; configure and set_background_color only change fields.
 * prepare compares the camera and settings with what it last uploaded, writes the buffers that
 * differ and emits an item for each grid entity, and render then issues the draw. If init fails,
 * its GPU members stay empty, and prepare and render return without doing anything.
 */
#include <varkel_plugin_grid/render_plugin.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include <varkel_base/log.hpp>
#include <varkel_plugin_grid/components.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/pipeline.hpp>
#include <varkel_utils/color.hpp>

namespace varkel_plugin_grid::renderer {
namespace {

using components::Grid;
using varkel_renderer::camera::Camera;
using varkel_renderer::camera::CameraUniform;
namespace gpu_objects = varkel_renderer::gpu_objects;
namespace runtime = varkel_renderer::runtime;

// The camera's WGSL goes in front because the shader uses CameraUniform. GridSettings must match
// GridSettingsUniform byte for byte: the three pads put the vec4 at offset 16, as its alignment
// demands. In the fragment stage fwidth gives world units per pixel, so lines stay about a pixel
// wide at any zoom. As the fade goes from 0 to 1, major lines go from 0.3 to 0.15 and minor ones
// from 0 to 0.2; taking the larger keeps crossings from adding up.
const std::string kShader = std::string(varkel_renderer::camera::kCameraUniformWgsl) + R"(
struct GridSettings {
  grid_type: u32,
  _pad1: u32,
  _pad2: u32,
  _pad3: u32,
  background_color: vec4<f32>,
  line_step: f32,
  line_major_step: f32,
  line_fade: f32,
  dot_spacing: f32,
}

@group(0) @binding(0) var<uniform> camera: CameraUniform;
@group(0) @binding(1) var<uniform> settings: GridSettings;

struct VertexOut {
  @builtin(position) position: vec4<f32>,
  @location(0) world: vec2<f32>,
}

// One triangle over the whole target: clip (-1, -1), (3, -1), (-1, 3). The attribute is
// always 0; it keeps location 0 enabled where WebGL2 would otherwise emulate the draw.
@vertex
fn vs_main(@location(0) compat: f32, @builtin(vertex_index) i: u32) -> VertexOut {
  let x = f32(i32((i & 1u) << 2u) - 1);
  let y = f32(i32((i & 2u) << 1u) - 1);
  var out: VertexOut;
  out.position = vec4(x + compat, y, 0.0, 1.0);
  let world = camera.inv_view_proj * vec4(x, y, 0.0, 1.0);
  out.world = world.xy / world.w;
  return out;
}

// How much of a line of the spacing covers this pixel, d being world units per pixel.
fn line_coverage(c: vec2<f32>, d: vec2<f32>, spacing: f32) -> f32 {
  let g = abs(fract(c / spacing - 0.5) - 0.5) / d * spacing;
  return 1.0 - min(min(g.x, g.y), 1.0);
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
  let c = in.world;
  let d = fwidth(c);
  var alpha = 0.0;
  if (settings.grid_type == 1u) {
    let major = mix(0.3, 0.15, settings.line_fade);
    let minor = mix(0.0, 0.2, settings.line_fade);
    alpha = max(line_coverage(c, d, settings.line_major_step) * major,
                line_coverage(c, d, settings.line_step) * minor);
  } else if (settings.grid_type == 2u) {
    let g = abs(fract(c / settings.dot_spacing - 0.5) - 0.5) / d * settings.dot_spacing;
    alpha = (1.0 - smoothstep(0.0, 1.0, length(g) - 1.5)) * 0.25;
  }
  let bg = settings.background_color;
  return vec4(mix(bg.rgb, vec3(0.0), alpha), bg.a);
}
)";

// The span only views the value, which has to outlive each use of it; T must be a plain type whose
// bytes the GPU can take as they are.
template <class T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span<const T, 1>(&value, 1));
}

}  // namespace

// Runs from the initialiser of deps_, so the key list is built once per plugin and deps() returns
// copies of it.
std::vector<varkel_core::component_type::Key> GridPlugin::make_deps() {
  return {varkel_core::component_type::key_of<Grid>()};
}

GridParams GridPlugin::grid_params(float zoom) {
  // The floor keeps the divisions and logarithms below finite at a zoom of 0 and defined for a
  // negative one.
  const float z = std::max(zoom, 0.0001f);
  const float a = std::log10(200.0f / z);
  GridParams p;
  // At zoom 1, a = log10(200) = 2.301, so minor lines are 100 apart and major ones 1000.
  p.line_step = std::pow(10.0f, std::floor(a));
  p.line_major_step = 10.0f * p.line_step;
  // The fade falls as the fraction of a grows: at zoom 1, t = (2 - 2.301 + 0.8) / 0.7 = 0.713. The
  // smoothstep on the next line turns that into about 0.80.
  const float t = std::clamp((std::trunc(a) - a + 1.0f - 0.2f) / 0.7f, 0.0f, 1.0f);
  p.line_fade = t * t * (3.0f - 2.0f * t);
  const float b = std::log10(40.0f / z);
  const float f = b - std::trunc(b);
  // 0.301 and 0.699 are the logarithms of 2 and 5, so the largest step of the series that fits is
  // chosen. At zoom 1, b = 1.602 has the fraction 0.602, the multiplier is 2 and the dots are 10 *
  // 2 = 20 apart.
  const float multiplier = f < 0.301f ? 1.0f : (f < 0.699f ? 2.0f : 5.0f);
  p.dot_spacing = std::pow(10.0f, std::floor(b)) * multiplier;
  return p;
}

GridSettingsUniform GridPlugin::settings_uniform(float zoom) const {
  const GridParams p = grid_params(zoom);
  // The pads are not named here and keep their default of 0.
  return GridSettingsUniform{.grid_type = static_cast<std::uint32_t>(grid_type_),
                             .background_color = background_,
                             .line_step = p.line_step,
                             .line_major_step = p.line_major_step,
                             .line_fade = p.line_fade,
                             .dot_spacing = p.dot_spacing};
}

// The pipeline is made before the buffers, so an early return on failure leaves both empty, and
// prepare and render test for that.
void GridPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  const auto& device = context.device;
  // The order and visibility follow the shader: the camera is read in the vertex stage, the
  // settings only in the fragment stage.
  const WGPUBindGroupLayoutEntry entries[] = {
      gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment),
      gpu_objects::uniform_entry(1, WGPUShaderStage_Fragment),
  };
  const auto layout = gpu_objects::create_bind_group_layout(device, "grid_bind_group_layout", entries);
  auto shader = varkel_gpu::create_shader_module(*context.gpu, "grid_shader", kShader);
  if (!shader) {
    varkel_base::log::logger("varkel_plugin_grid::renderer")->error("grid shader: {}", varkel_gpu::to_string(shader.error()));
    return;
  }
  const WGPUBindGroupLayout layouts[] = {layout.get()};
  const WGPUVertexAttribute compat_attribute{nullptr, WGPUVertexFormat_Float32, 0, 0};
  // One 4-byte float per vertex at location 0, matching the compat input of vs_main.
  const WGPUVertexBufferLayout compat_layout{nullptr, WGPUVertexStepMode_Vertex, 4, 1, &compat_attribute};
  auto pipeline = varkel_renderer::pipeline::create_pipeline(
      context, {.label = "grid_pipeline",
                .shader = &*shader,
                .bind_group_layouts = layouts,
                .vertex_buffers = {&compat_layout, 1},
                .blend = varkel_renderer::pipeline::Blend::StraightAlpha,
                .depth_stencil = {},
                .sample_count = context.sample_count});
  if (!pipeline) {
    varkel_base::log::logger("varkel_plugin_grid::renderer")
        ->error("grid pipeline: {}", varkel_gpu::to_string(pipeline.error()));
    return;
  }
  pipeline_ = std::move(*pipeline);
  // One zero for each of the three vertices, 12 bytes in all, the size render binds. vs_main adds
  // the value to x, so anything but 0 would shift the triangle.
  const std::array<float, 3> zeros{};
  compat_vertex_buffer_ = gpu_objects::create_buffer_init(device, context.queue, "grid_webgl2_compat_vertex_buffer",
                                                          WGPUBufferUsage_Vertex, bytes_of(zeros));
  // Starting contents only: last_camera_ and the other remembered values are still empty, so the
  // first prepare overwrites both buffers.
  const auto camera = CameraUniform::from_camera(Camera{});
  camera_buffer_ = gpu_objects::create_buffer_init(device, context.queue, "grid_camera_buffer",
                                                   WGPUBufferUsage_Uniform, bytes_of(camera));
  const auto settings = settings_uniform(1.0f);
  settings_buffer_ = gpu_objects::create_buffer_init(device, context.queue, "grid_settings_buffer",
                                                     WGPUBufferUsage_Uniform, bytes_of(settings));
  const WGPUBindGroupEntry bindings[] = {
      {nullptr, 0, camera_buffer_.get(), 0, sizeof camera, nullptr, nullptr},
      {nullptr, 1, settings_buffer_.get(), 0, sizeof settings, nullptr, nullptr},
  };
  // Comes last because it refers to both buffers. Later changes are written into those same
  // buffers, so the group never has to be rebuilt.
  bind_group_ = gpu_objects::create_bind_group(device, "grid_bind_group", layout, bindings);
}

// Touches no GPU state and so works before init as well; the next prepare notices the difference
// and uploads it.
void GridPlugin::configure(const varkel_base::json::Json& config) {
  if (!config.is_object()) return;
  if (const auto it = config.find("gridType"); it != config.end() && it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    grid_type_ = text == "none" ? GridType::None : (text == "dots" ? GridType::Dots : GridType::Lines);
  }
  if (const auto it = config.find("backgroundColor"); it != config.end()) {
    if (const auto colour = varkel_utils::parse_color(&*it)) background_ = *colour;
  }
}

bool GridPlugin::set_background_color(WGPUColor colour) {
  // WGPUColor holds doubles, which are narrowed to the floats the uniform needs.
  background_ = {static_cast<float>(colour.r), static_cast<float>(colour.g), static_cast<float>(colour.b),
                 static_cast<float>(colour.a)};
  return true;
}

bool GridPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<Grid>(entity) != nullptr;
}

void GridPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities,
                         runtime::PrepareContext& context, std::vector<runtime::RenderItem>& out) {
  if (context.gpu == nullptr || !camera_buffer_ || !settings_buffer_) return;
  const auto& queue = context.gpu->queue;
  const auto camera = CameraUniform::from_camera(context.camera);
  // An empty optional differs from any value, so the first frame always writes; after that an
  // unchanged camera costs no upload.
  if (last_camera_ != camera) {
    wgpuQueueWriteBuffer(queue.get(), camera_buffer_.get(), 0, &camera, sizeof camera);
    last_camera_ = camera;
    ++camera_writes_;
  }
  const GridParams params = grid_params(context.camera.zoom);
  // The starting 255 matches no GridType. Comparing the parameters rather than the zoom means that
  // a new zoom giving the same steps and fade writes nothing.
  if (last_grid_type_ != static_cast<std::uint8_t>(grid_type_) || last_background_ != background_ ||
      last_params_ != params) {
    // Computed from the same zoom as params, so what is remembered below is what was uploaded.
    const auto settings = settings_uniform(context.camera.zoom);
    wgpuQueueWriteBuffer(queue.get(), settings_buffer_.get(), 0, &settings, sizeof settings);
    last_grid_type_ = static_cast<std::uint8_t>(grid_type_);
    last_background_ = background_;
    last_params_ = params;
    ++settings_writes_;
  }
  for (const EntityId entity : entities) {
    // The list may hold entities without the marker, and these get no item.
    if (world.get<Grid>(entity) == nullptr) continue;
    const auto* bounds = world.get<varkel_core::components::BoundingBox>(entity);
    // Every grid gets the same batch key, pass and z. The box is empty by default when the entity
    // has none, which does not affect the drawing, as the shader covers the whole target.
    out.push_back(runtime::RenderItem{.entity = entity,
                                      .plugin_id = id(),
                                      .batch_key = 0,
                                      .pass = 0,
                                      .bounds = bounds != nullptr ? *bounds : varkel_core::components::BoundingBox{},
                                      .z = 0,
                                      .sub_order = 0,
                                      .layer = 1});
  }
}

void GridPlugin::render(varkel_renderer::backend::RenderBackend& /*backend*/, const runtime::RenderBatch& batch,
                        runtime::RenderContext& context) {
  // The items only say that a grid is wanted: a batch with several of them still gets one draw, so
  // the lines do not darken.
  if (batch.items.empty() || !pipeline_) return;
  const auto pass = context.pass.get();
  wgpuRenderPassEncoderSetPipeline(pass, pipeline_.get());
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, compat_vertex_buffer_.get(), 0, 12);
  wgpuRenderPassEncoderSetBindGroup(pass, 0, bind_group_.get(), 0, nullptr);
  // Three vertices, one instance; vs_main works out the corners from the vertex index.
  wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
  ++context.draw_calls;
}

}  // namespace varkel_plugin_grid::renderer
