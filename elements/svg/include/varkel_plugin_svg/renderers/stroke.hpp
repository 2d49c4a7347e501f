#pragma once
// The analytic icon renderer: one screen-aligned quad per icon whose fragment stage
// evaluates the glyph's paths straight from the atlas's quadratic curves (fills by winding
// with a distance-based edge, strokes by distance). Works with storage buffers, or with data
// textures where shaders cannot read storage.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_svg/renderers/stroke_data.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_renderer/instanced_quads.hpp>

namespace varkel_plugin_svg::renderers::stroke {

// The plugin's own camera: used when the frame shares none.
struct CameraGroup {
  varkel_gpu::BindGroupLayout layout;
  varkel_gpu::Buffer buffer;
  varkel_gpu::BindGroup bind_group;
};

[[nodiscard]] CameraGroup create_camera_group(const varkel_renderer::gpu::GpuContext& context);

// One atlas on the GPU: its tables, bind group and instance buffer.
struct StrokeAtlasGpu {
  StrokeAtlasData data;
  varkel_renderer::instanced_quads::Table curves, paths, glyphs, grid, gradients;
  varkel_gpu::BindGroup bind_group;
  varkel_gpu::Buffer instances;
  std::uint32_t capacity = kInitialInstanceCapacity;
  std::uint32_t cursor = 0;  // instances written this frame
  std::uint64_t last_offset = 0;
  std::uint32_t last_count = 0;
};

// The fragment template with the back end's bindings and load functions in place.
[[nodiscard]] std::string stroke_fragment_shader(bool data_textures);

// The device's limits the atlas tables must fit.
[[nodiscard]] StrokeLimits device_limits(const varkel_gpu::Device& device);

class StrokeRenderer {
 public:
  [[nodiscard]] static std::expected<StrokeRenderer, varkel_gpu::GpuError> create(
      const varkel_renderer::gpu::GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout);

  [[nodiscard]] bool data_textures() const { return data_textures_; }
  [[nodiscard]] const StrokeLimits& limits() const { return limits_; }
  // Tests stand in smaller devices.
  void set_limits(const StrokeLimits& limits) { limits_ = limits; }

  // The atlas's tables uploaded with a 256-instance buffer; none when it is skipped (logged).
  [[nodiscard]] std::optional<StrokeAtlasGpu> build_atlas(const varkel_renderer::gpu::GpuContext& context,
                                                          const SvgAtlas& atlas, std::string_view url) const;

  // Bins the listed glyphs that have no grid yet and uploads the glyph and grid tables again.
  void ensure_glyphs_built(const varkel_renderer::gpu::GpuContext& context, StrokeAtlasGpu& atlas,
                           std::span<const std::uint32_t> glyphs) const;

  // Writes the instances at the atlas's frame cursor (growing its buffer when they do not
  // fit) and records one instanced draw. False when nothing was drawn.
  bool draw(const varkel_renderer::gpu::GpuContext& context, StrokeAtlasGpu& atlas,
            std::span<const StrokeIconInstance> instances, const varkel_gpu::BindGroup& camera,
            WGPURenderPassEncoder pass) const;

  // One instance from a buffer of the caller's.
  void draw_single(StrokeAtlasGpu& atlas, const varkel_gpu::Buffer& instance, const varkel_gpu::BindGroup& camera,
                   WGPURenderPassEncoder pass) const;

 private:
  StrokeRenderer() = default;
  void upload_tables(const varkel_renderer::gpu::GpuContext& context, StrokeAtlasGpu& atlas, bool all) const;

  varkel_renderer::instanced_quads::InstancedQuads quads_;
  varkel_gpu::Buffer uniforms_;
  varkel_gpu::Buffer quad_;
  bool data_textures_ = false;
  StrokeLimits limits_;
};

}  // namespace varkel_plugin_svg::renderers::stroke
