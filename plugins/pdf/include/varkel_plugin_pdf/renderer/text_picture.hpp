#pragma once
// A page's text drawn once into a texture whose texels are the screen's pixels, and shown
// from it by the image pass while nothing but whole pixels of movement separates the view
// from the one it was drawn for: a pan, or a page moved, shows the picture again instead of
// walking every glyph's curves in every pixel.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>

#include <varkel_plugin_pdf/renderer/image_pass.hpp>
#include <varkel_plugin_pdf/renderer/vector_renderer.hpp>
#include <varkel_renderer/camera.hpp>

namespace varkel_plugin_pdf::renderer::text_picture {

// Pixels past the viewport's edges that a picture also covers, so that short pans reuse it.
inline constexpr std::uint32_t kMargin = 256;

// The viewport in physical pixels and the camera it shows.
struct View {
  varkel_renderer::camera::Camera camera;
  std::uint32_t width = 1, height = 1;
  float scale = 1.0F;
};

// x, y, width, height in physical pixels of the view; x and y may be negative.
struct PixelRect {
  std::int64_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The whole pixels the page's view box covers, within the viewport widened by kMargin; none
// when that is empty or a side exceeds `max_side`.
[[nodiscard]] std::optional<PixelRect> needed_pixels(const document::Affine32& page_to_world,
                                                     const std::array<float, 4>& view_box, const View& view,
                                                     std::uint32_t max_side);

struct Picture {
  varkel_gpu::Texture texture;
  image_pass::PageImage quad;
  PixelRect pixels;                      // where it stood in the view it was drawn for
  varkel_renderer::camera::Camera camera;  // that view's
  float scale = 1.0F;
  document::Affine32 page_to_world{};     // the page's placement then
  document::Affine32 world{};            // the quad's world transform as last written
  std::uint64_t bytes = 0;
};

// The picture's quad in world units for the page placed by `page_to_world` in the view, when
// the picture can show it there: the same zoom, scale and page shape, the page moved on
// screen by whole pixels, and every pixel it needs covered.
[[nodiscard]] std::optional<document::Affine32> reuse(const Picture& picture, const document::Affine32& page_to_world,
                                                      const PixelRect& needed, const View& view);

class Painter {
 public:
  [[nodiscard]] static Painter create(const varkel_renderer::gpu::GpuContext& context,
                                      const varkel_gpu::BindGroupLayout& camera_layout);

  // Draws the page's glyph instances (placed for `page_to_world`) into a new picture of the
  // needed pixels, submitted before the frame that shows it.
  [[nodiscard]] Picture paint(const varkel_renderer::gpu::GpuContext& context, const vector::PdfVectorRenderer& glyphs,
                              const vector::PageVectorGpu& page, const image_pass::PdfImageRenderer& images,
                              const document::Affine32& page_to_world, const PixelRect& needed, const View& view) const;
  // The device's largest texture side.
  [[nodiscard]] std::uint32_t max_side() const { return max_side_; }

 private:
  std::uint32_t max_side_ = 0;
  varkel_gpu::Buffer camera_buffer_;
  varkel_gpu::BindGroup camera_;
};

}  // namespace varkel_plugin_pdf::renderer::text_picture
