#pragma once
// The image pass: one textured quad per page image (and per page background and image
// box), placed and clipped in its shader, so that moving a page rewrites one 64-byte uniform
// per quad. Also the scissor rectangles that keep a page's drawing on the page.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_pdf/document/types.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_utils/image/rgba.hpp>

namespace varkel_plugin_pdf::renderer::image_pass {

// x, y, width, height in physical pixels.
struct Scissor {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Scissor&, const Scissor&) = default;
};

// min x, min y, max x, max y in world units.
using WorldRect = std::array<float, 4>;

struct ImageUniform {
  std::array<float, 2> affine_ab{};
  std::array<float, 2> affine_cd{};
  std::array<float, 2> affine_t{};
  std::array<float, 2> quad_size{};
  std::array<float, 2> clip_o{};
  std::array<float, 2> clip_e1{};
  std::array<float, 2> clip_e2{};
  float clip_on = 0.0F;
  float padding = 0.0F;
};
static_assert(sizeof(ImageUniform) == 64);

// A clip parallelogram in world coordinates: origin and two edges.
struct WorldClip {
  std::array<float, 2> origin{}, e1{}, e2{};
};

// A texture's view with the bytes its levels take on the GPU.
struct PageTexture {
  varkel_gpu::TextureView view;
  std::uint64_t bytes = 0;
};

// One drawable quad of a page.
struct PageImage {
  varkel_gpu::Buffer uniform;
  varkel_gpu::BindGroup bind_group;
  document::Affine32 local{};  // quad space to page coordinates
  std::array<float, 2> quad_size{};
  std::optional<document::ClipQuad> clip;
  std::optional<WorldRect> world_clip_bounds;
};

// The texture's levels: level 0 premultiplied (each colour channel × alpha / 255, rounded
// down), each next one half the size (at least 1) averaging 2 × 2 texels of the one before,
// edges clamped. An image larger than `max_side` either way is first shrunk to fit, its
// aspect kept.
[[nodiscard]] std::vector<varkel_utils::image::RgbaImage> mip_levels(const varkel_utils::image::RgbaImage& image,
                                                                     std::uint32_t max_side);

// The rectangle's on-screen bounds in physical pixels, within the viewport; none when empty.
[[nodiscard]] std::optional<Scissor> world_rect_to_scissor(const varkel_renderer::camera::Camera& camera,
                                                           const WorldRect& rect, std::uint32_t viewport_width,
                                                           std::uint32_t viewport_height, float scale);
// The view box placed by the page-to-world transform, as a scissor.
[[nodiscard]] std::optional<Scissor> page_world_scissor(const document::Affine32& page_to_world,
                                                        const std::array<float, 4>& view_box,
                                                        const varkel_renderer::camera::Camera& camera,
                                                        std::uint32_t viewport_width, std::uint32_t viewport_height,
                                                        float scale);
[[nodiscard]] std::optional<Scissor> intersect(const Scissor& a, const Scissor& b);

class PdfImageRenderer {
 public:
  [[nodiscard]] static std::expected<PdfImageRenderer, varkel_gpu::GpuError> create(
      const varkel_renderer::gpu::GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout);

  // Shrunk to the device's largest texture when larger.
  [[nodiscard]] PageTexture make_texture(const varkel_renderer::gpu::GpuContext& context,
                                         const varkel_utils::image::RgbaImage& image) const;
  [[nodiscard]] PageImage make_image_view(const varkel_renderer::gpu::GpuContext& context,
                                          const varkel_gpu::TextureView& view, const document::Affine32& local,
                                          std::array<float, 2> quad_size,
                                          const std::optional<document::ClipQuad>& clip) const;
  // Writes the quad's whole uniform.
  static void set_world(const varkel_renderer::gpu::GpuContext& context, const PageImage& image,
                        const document::Affine32& world, const std::optional<WorldClip>& clip);
  void render(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, const PageImage& image) const;

 private:
  PdfImageRenderer() = default;

  varkel_gpu::BindGroupLayout layout_;
  varkel_gpu::Sampler sampler_;
  varkel_gpu::Buffer compat_vertices_;
  varkel_gpu::RenderPipeline pipeline_;
};

}  // namespace varkel_plugin_pdf::renderer::image_pass
