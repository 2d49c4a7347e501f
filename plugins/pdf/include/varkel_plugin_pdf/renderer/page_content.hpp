#pragma once
// A page's GPU content, built once from its document: the glyph atlas and instances, the
// images (identical ones sharing a texture), the background, the triangle mesh, the skeleton
// bars (one instanced draw) and image boxes. Placed again only when the page-to-world transform changes.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_plugin_pdf/document/types.hpp>
#include <varkel_plugin_pdf/renderer/bar_pass.hpp>
#include <varkel_plugin_pdf/renderer/image_pass.hpp>
#include <varkel_plugin_pdf/renderer/mesh_pass.hpp>
#include <varkel_plugin_pdf/renderer/text_picture.hpp>
#include <varkel_plugin_pdf/renderer/vector_renderer.hpp>
#include <varkel_renderer/budgets.hpp>
#include <varkel_renderer/camera.hpp>

namespace varkel_plugin_pdf::renderer::page_content {

struct Renderers {
  const vector::PdfVectorRenderer& vector;
  const image_pass::PdfImageRenderer& image;
  const mesh_pass::PdfMeshRenderer& mesh;
  const bar_pass::PdfBarRenderer& bars;
};

struct PageGpu {
  vector::PageVectorGpu glyphs;
  std::vector<document::DocInstance> instances;
  std::vector<image_pass::PageImage> images;
  std::vector<image_pass::PageImage> image_boxes;  // one per image, drawn in skeleton mode
  bar_pass::PageBars skeleton_bars;
  std::vector<document::PaintOp> ops;
  image_pass::PageImage background;
  std::array<float, 4> view_box{};
  std::optional<mesh_pass::PageMesh> mesh;
  std::optional<document::Affine32> page_to_world;  // the last one placed
  bool skeleton = false;
  std::optional<text_picture::Picture> text_picture;
  std::uint64_t bytes = 0;  // textures and buffers made for it
  // What the page's reading and its limits kept out of it, each reason once.
  std::vector<std::string> left_out;
};

// Where a page element stands: its world placement and its size.
struct Placement {
  float x = 0, y = 0, scale_x = 1, scale_y = 1, rotation = 0;
  float width = 0, height = 0;
};

// The view box centred on the element's position and stretched to its size.
[[nodiscard]] document::Affine32 page_to_world(const Placement& placement, const std::array<float, 4>& view_box);

// The page's content with glyph grids of at most `grid_bytes`.
[[nodiscard]] std::expected<PageGpu, varkel_gpu::GpuError> build(
    const varkel_renderer::gpu::GpuContext& context, const Renderers& renderers, const document::SvgDocument& document,
    std::uint64_t grid_bytes = varkel_renderer::budgets::kPdfGlyphGridBytes);

// Why a page's glyphs are not all drawn.
inline constexpr std::string_view kGlyphsLeftOut = "glyph outlines beyond the glyph grid budget";

// Writes instances and uniforms for the transform; nothing when it equals the stored one in
// all six numbers. True when it wrote.
bool place(const varkel_renderer::gpu::GpuContext& context, const Renderers& renderers, PageGpu& page,
           const document::Affine32& page_to_world);

using View = text_picture::View;

// What became of a page's text picture in a frame's preparation.
enum class TextPicture : std::uint8_t {
  None,     // skeleton mode, no glyphs, or larger on screen than a texture: glyphs drawn directly
  Shown,    // the picture shows the page again, moved by whole pixels at the same scale
  Drawn,    // drawn anew for this view
  Waiting,  // not drawn while the camera moves: glyphs drawn directly until a still frame
};

// After `place`, in the frame's preparation: the page's text picture for the view. A new one
// is drawn only when `may_draw`, so that a zoom in motion does not draw a picture a frame.
TextPicture show_text(const varkel_renderer::gpu::GpuContext& context, const Renderers& renderers,
                      const text_picture::Painter& painter, PageGpu& page, const View& view, bool may_draw = true);

// Background, images and mesh runs in paint order under the page's scissor; returns the draw
// calls recorded.
std::uint32_t draw_base_layer(WGPURenderPassEncoder pass, const Renderers& renderers,
                              const varkel_gpu::BindGroup& camera, const PageGpu& page, const View& view);
// The text picture, the glyphs, or the skeleton bars in skeleton mode, under the page's
// scissor.
std::uint32_t draw_text_layer(WGPURenderPassEncoder pass, const Renderers& renderers,
                              const varkel_gpu::BindGroup& camera, const PageGpu& page, const View& view);

}  // namespace varkel_plugin_pdf::renderer::page_content
