#pragma once
// The GPU side shared by kinds that draw each element as one quad with a uniform of its own
// (pictures and video posters, which add a texture; audio cards, drawn from the uniform
// alone): the pipeline over the camera and a per-element group, the unit quad, and the draw
// of a batch.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_image_element::quad_pipeline {

// The stage every such shader shares: the camera, the vertex stage (the unit quad's corner
// scaled to the card's size, turned about its centre and placed at its top-left corner) and
// the signed-distance helpers. A kind's shader declares its uniform as `card`, a struct whose
// first fields are world_pos, world_size and rotation, and its `fs_main`.
inline constexpr const char* kQuadWgsl = R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct VertexOut {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
}

fn quad_world_point(corner: vec2<f32>, world_pos: vec2<f32>, world_size: vec2<f32>, rotation: f32) -> vec2<f32> {
  var local = corner * world_size;
  if (abs(rotation) > 0.0001) {
    let centre = world_size * 0.5;
    let d = local - centre;
    let s = sin(rotation);
    let c = cos(rotation);
    local = centre + vec2(d.x * c - d.y * s, d.x * s + d.y * c);
  }
  return world_pos + local;
}

@vertex
fn vs_main(@location(0) corner: vec2<f32>, @location(1) uv: vec2<f32>) -> VertexOut {
  var out: VertexOut;
  let point = quad_world_point(corner, card.world_pos, card.world_size, card.rotation);
  out.position = camera.view_proj * vec4(point, 0.0, 1.0);
  out.uv = uv;
  return out;
}

// A box of half-size b about the origin, its corners rounded by r.
fn sd_round_box(p: vec2<f32>, b: vec2<f32>, r: f32) -> f32 {
  let q = abs(p) - b + vec2(r);
  return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - r;
}

// src composited over dst, both straight alpha.
fn over(src: vec4<f32>, dst: vec4<f32>) -> vec4<f32> {
  let a = src.a + dst.a * (1.0 - src.a);
  if (a <= 0.0001) {
    return vec4(0.0);
  }
  return vec4((src.rgb * src.a + dst.rgb * dst.a * (1.0 - src.a)) / a, a);
}
)";

// The card's picture, in a textured pipeline.
inline constexpr const char* kQuadTextureWgsl = R"(
@group(1) @binding(1) var card_texture: texture_2d<f32>;
@group(1) @binding(2) var card_sampler: sampler;
)";

struct QuadPipeline {
  std::string label;  // the prefix of every object's label: "image", "video"
  varkel_gpu::RenderPipeline pipeline;
  // The same draw, passing only where a shape that clips its children wrote stencil 1.
  varkel_gpu::RenderPipeline clipped_pipeline;
  varkel_gpu::Buffer camera_buffer;
  varkel_gpu::BindGroup camera_bind_group;
  varkel_gpu::BindGroupLayout layout;  // group 1: the uniform, then the texture and the sampler
  varkel_gpu::Sampler sampler;         // textured pipelines only
  varkel_gpu::Buffer vertex_buffer;
  varkel_gpu::Buffer index_buffer;

  enum class Group : std::uint8_t { UniformOnly, Textured };

  // Every object, or none when the shader or the pipeline fails (logged under log_target).
  // The shader gets the camera's WGSL, kQuadWgsl and, textured, kQuadTextureWgsl before its
  // own text.
  [[nodiscard]] static std::optional<QuadPipeline> create(const varkel_renderer::gpu::GpuContext& context,
                                                          std::string_view label, std::string_view shader_wgsl,
                                                          const char* log_target, Group group = Group::Textured);
  void update_camera(const varkel_renderer::camera::Camera& camera, const varkel_renderer::gpu::GpuContext& context) const;
  // "<label>_bind_group" over an element's uniform of `uniform_size` bytes, and its texture
  // in a textured pipeline.
  [[nodiscard]] varkel_gpu::BindGroup bind_group(const varkel_renderer::gpu::GpuContext& context,
                                                 const varkel_gpu::Buffer& uniform, std::size_t uniform_size,
                                                 const varkel_gpu::TextureView* view = nullptr) const;
  // One quad per item whose entity has a bind group; those for which `clipped_of` gives a
  // stencil value (not 0) are drawn only where their clip marked its fill with that value.
  using GroupOf = std::function<const varkel_gpu::BindGroup*(varkel_renderer::runtime::EntityId)>;
  using ClippedOf = std::function<std::uint32_t(varkel_renderer::runtime::EntityId)>;
  void draw(const varkel_renderer::runtime::RenderBatch& batch, varkel_renderer::runtime::RenderContext& context,
            const GroupOf& group_of, const ClippedOf& clipped_of = {}) const;
};

}  // namespace varkel_plugin_image_element::quad_pipeline
