#include <varkel_plugin_pdf/renderer/page_content.hpp>

#include <cmath>
#include <limits>
#include <unordered_map>

#include <xxhash.h>

#include <varkel_plugin_pdf/renderer/affine.hpp>
#include <varkel_plugin_pdf/skeleton.hpp>

namespace varkel_plugin_pdf::renderer::page_content {
namespace {

using affine::affine_mul;
using affine::apply_affine_pt;
using image_pass::PageImage;
using image_pass::PageTexture;
using image_pass::Scissor;
using varkel_renderer::gpu::GpuContext;
using varkel_utils::image::RgbaImage;

RgbaImage one_texel(std::array<std::uint8_t, 4> rgba) { return {1, 1, {rgba[0], rgba[1], rgba[2], rgba[3]}}; }

// Width and height go in ahead of the pixels, so a 2 by 8 and a 4 by 4 image holding the same
// bytes get different hashes.
std::uint64_t pixel_hash(const RgbaImage& image) {
  XXH3_state_t* state = XXH3_createState();
  XXH3_64bits_reset(state);
  XXH3_64bits_update(state, &image.width, sizeof image.width);
  XXH3_64bits_update(state, &image.height, sizeof image.height);
  XXH3_64bits_update(state, image.pixels.data(), image.pixels.size());
  const std::uint64_t hash = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  return hash;
}

// Textures of a page's images; the same pixels (the hash, then the bytes) upload once.
class SharedTextures {
 public:
  // Keeps a pointer to `image`, not a copy, so the image must outlive this object; `build` passes
  // elements of the document it was given. `bytes` grows only when a texture is made. The returned
  // reference may dangle after a later call that adds to the same bucket, so use it at once.
  const varkel_gpu::TextureView& of(const GpuContext& context, const image_pass::PdfImageRenderer& renderer,
                                    const RgbaImage& image, std::uint64_t& bytes) {
    auto& candidates = by_hash_[pixel_hash(image)];
    for (const auto& [pixels, texture] : candidates) {
      // The hash only picks the bucket; comparing whole images keeps two that collide from sharing
      // a texture.
      if (*pixels == image) return texture.view;
    }
    PageTexture made = renderer.make_texture(context, image);
    bytes += made.bytes;
    candidates.emplace_back(&image, std::move(made));
    return candidates.back().second.view;
  }

 private:
  std::unordered_map<std::uint64_t, std::vector<std::pair<const RgbaImage*, PageTexture>>> by_hash_;
};

// Describes the moved quad as corner 0 plus the edges to corners 1 and 3; corner 2 counts only
// towards `bounds`. A clip of (0,0), (10,0), (10,5), (0,5) under a scale of 2 gives origin (0,0),
// edges (20,0) and (0,10), and bounds 0, 0, 20, 10.
std::optional<image_pass::WorldClip> world_clip(const document::Affine32& p, const document::ClipQuad& clip,
                                                image_pass::WorldRect& bounds) {
  std::array<affine::Point, 4> c{};
  bounds = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (std::size_t i = 0; i < 4; ++i) {
    c[i] = apply_affine_pt(p, clip.points[i]);
    bounds = {std::min(bounds[0], c[i][0]), std::min(bounds[1], c[i][1]), std::max(bounds[2], c[i][0]),
              std::max(bounds[3], c[i][1])};
  }
  return image_pass::WorldClip{c[0], {c[1][0] - c[0][0], c[1][1] - c[0][1]}, {c[3][0] - c[0][0], c[3][1] - c[0][1]}};
}

// Falls back to the whole view when the page has not been placed or no scissor comes back, so the
// caller can set the result as it is.
Scissor page_scissor(const PageGpu& page, const View& view) {
  const Scissor full{0, 0, view.width, view.height};
  if (!page.page_to_world) return full;
  return image_pass::page_world_scissor(*page.page_to_world, page.view_box, view.camera, view.width, view.height,
                                        view.scale)
      .value_or(full);
}

// Whether the page's picture, as last placed, shows its text in this view: the camera may
// have moved since the page was last prepared, by whole pixels or not.
bool picture_shows_text(const PageGpu& page, const View& view) {
  if (!page.text_picture || !page.page_to_world) return false;
  // No texture is made here, so the side limit is lifted; the question is only whether the
  // existing picture covers enough.
  const auto needed = text_picture::needed_pixels(*page.page_to_world, page.view_box, view,
                                                  std::numeric_limits<std::uint32_t>::max());
  if (!needed) return false;
  const auto world = text_picture::reuse(*page.text_picture, *page.page_to_world, *needed, view);
  // A different transform means the quad's uniform still holds an old position. Nothing is
  // uploaded here, so the answer is no and the glyphs are drawn directly.
  return world && *world == page.text_picture->world;
}

void set_scissor(WGPURenderPassEncoder pass, const Scissor& s) {
  wgpuRenderPassEncoderSetScissorRect(pass, s.x, s.y, s.width, s.height);
}

}  // namespace

// The view box's centre moves to the origin first, then come scale, rotation and translation, so
// the page turns about its centre and `placement.x`, `placement.y` is where that centre lands.
// With view box 0, 0, 600, 800 placed 300 by 400 at (100, 100) unrotated and unscaled, the factors
// are 0.5 and page point (0, 0) lands at (-50, -100).
document::Affine32 page_to_world(const Placement& placement, const std::array<float, 4>& view_box) {
  const auto [vx, vy, vw, vh] = view_box;
  // An empty view box side gets factor 1 instead of a division by zero.
  const float kx = vw != 0.0F ? placement.width / vw : 1.0F;
  const float ky = vh != 0.0F ? placement.height / vh : 1.0F;
  const float cos_r = std::cos(placement.rotation);
  const float sin_r = std::sin(placement.rotation);
  const document::Affine32 translate{1, 0, 0, 1, placement.x, placement.y};
  const document::Affine32 rotate{cos_r, sin_r, -sin_r, cos_r, 0, 0};
  const document::Affine32 scale{kx * placement.scale_x, 0, 0, ky * placement.scale_y, 0, 0};
  const document::Affine32 centre{1, 0, 0, 1, -(vx + vw / 2.0F), -(vy + vh / 2.0F)};
  return affine_mul(affine_mul(affine_mul(translate, rotate), scale), centre);
}

// Only the glyph step can return an error. The result has no `page_to_world` yet, so `place` has
// to run before the page is drawn in position.
std::expected<PageGpu, varkel_gpu::GpuError> build(const GpuContext& context, const Renderers& renderers,
                                                   const document::SvgDocument& document, std::uint64_t grid_bytes) {
  auto glyphs = renderers.vector.build_page(context, document, grid_bytes);
  if (!glyphs) return std::unexpected(glyphs.error());
  PageGpu page;
  page.glyphs = std::move(*glyphs);
  page.left_out = document.left_out;
  if (page.glyphs.atlas.left_out > 0) page.left_out.emplace_back(kGlyphsLeftOut);

  const auto& image = renderers.image;
  // The bars are sized from the atlas quads, so the glyphs must be built first.
  page.skeleton_bars = renderers.bars.make_bars(
      context, skeleton::build_text_skeleton_rects(document.instances, page.glyphs.atlas.quads));
  // One texel serves every image's placeholder, stretched by that image's own transform and size.
  const PageTexture box = image.make_texture(context, one_texel(skeleton::kImageBoxColor));
  SharedTextures textures;
  // Both lists grow together, so index i means the same image in each; `place` and
  // `draw_base_layer` depend on that.
  for (const document::DocImage& doc_image : document.images) {
    page.image_boxes.push_back(image.make_image_view(context, box.view, doc_image.affine, doc_image.size, doc_image.clip));
    const auto& view = textures.of(context, image, doc_image.image, page.bytes);
    page.images.push_back(image.make_image_view(context, view, doc_image.affine, doc_image.size, doc_image.clip));
  }
  const PageTexture white = image.make_texture(context, one_texel({255, 255, 255, 255}));
  const auto [vx, vy, vw, vh] = document.view_box;
  page.background = image.make_image_view(context, white.view, {1, 0, 0, 1, vx, vy}, {vw, vh}, std::nullopt);
  // One uniform for the background and two per image, its box and itself: three images make seven.
  // The image textures were already counted by `textures.of`.
  page.bytes += page.skeleton_bars.bytes + box.bytes + white.bytes +
                sizeof(image_pass::ImageUniform) * (1 + 2 * page.images.size());

  if (!document.mesh_vertices.empty()) {
    page.mesh = renderers.mesh.make_mesh(context, document.mesh_vertices);
    page.bytes += page.mesh->vertex_count * sizeof(mesh_pass::MeshVertex) + sizeof(mesh_pass::MeshUniform);
  }
  page.bytes += page.glyphs.bytes;
  // The page keeps its own instances because `place` uploads them again for each new transform.
  page.instances = document.instances;
  page.ops = document.ops;
  page.view_box = document.view_box;
  return page;
}

// Returns false, uploading nothing, when the transform equals the last one; a page not yet placed
// never matches. The text picture is left alone here, and `show_text` moves or replaces it.
bool place(const GpuContext& context, const Renderers& renderers, PageGpu& page, const document::Affine32& p) {
  if (page.page_to_world == p) return false;
  page.page_to_world = p;
  const std::uint64_t glyph_bytes = page.glyphs.bytes;
  renderers.vector.upload_instances(context, page.glyphs, p, page.instances);
  // Only the change in glyph memory is added. Should it shrink, the unsigned difference wraps and
  // the sum still comes out right: 500 down to 300 takes 200 off.
  page.bytes += page.glyphs.bytes - glyph_bytes;
  using image_pass::PdfImageRenderer;
  PdfImageRenderer::set_world(context, page.background, affine_mul(p, page.background.local), std::nullopt);
  bar_pass::PdfBarRenderer::set_world(context, page.skeleton_bars, p);
  for (std::size_t i = 0; i < page.images.size(); ++i) {
    // The image and its placeholder get the same placement and clip, so switching the skeleton on
    // or off needs no upload.
    for (PageImage* quad : {&page.images[i], &page.image_boxes[i]}) {
      std::optional<image_pass::WorldClip> clip;
      quad->world_clip_bounds.reset();
      if (quad->clip) {
        image_pass::WorldRect bounds{};
        clip = world_clip(p, *quad->clip, bounds);
        quad->world_clip_bounds = bounds;
      }
      PdfImageRenderer::set_world(context, *quad, affine_mul(p, quad->local), clip);
    }
  }
  if (page.mesh) mesh_pass::PdfMeshRenderer::set_world(context, *page.mesh, p);
  return true;
}

// Decides how the text will be shown: `None` drops any picture, `Shown` reuses it, `Drawn` has
// just painted one, and `Waiting` means a new one is needed but `may_draw` forbids it for now.
TextPicture show_text(const GpuContext& context, const Renderers& renderers, const text_picture::Painter& painter,
                      PageGpu& page, const View& view, bool may_draw) {
  const auto needed = page.page_to_world && !page.skeleton && page.glyphs.count > 0
                          ? text_picture::needed_pixels(*page.page_to_world, page.view_box, view, painter.max_side())
                          : std::nullopt;
  if (!needed) {
    if (page.text_picture) page.bytes -= page.text_picture->bytes;
    page.text_picture.reset();
    return TextPicture::None;
  }
  if (page.text_picture) {
    if (const auto world = text_picture::reuse(*page.text_picture, *page.page_to_world, *needed, view)) {
      // The uniform is written only if the quad really moved; a camera pan alone leaves its world
      // transform as it was.
      if (*world != page.text_picture->world) {
        image_pass::PdfImageRenderer::set_world(context, page.text_picture->quad, *world, std::nullopt);
        page.text_picture->world = *world;
      }
      return TextPicture::Shown;
    }
  }
  // An outdated picture stays in place while waiting; `picture_shows_text` turns it down, so the
  // glyphs are drawn instead.
  if (!may_draw) return TextPicture::Waiting;
  if (page.text_picture) page.bytes -= page.text_picture->bytes;
  page.text_picture =
      painter.paint(context, renderers.vector, page.glyphs, renderers.image, *page.page_to_world, *needed, view);
  page.bytes += page.text_picture->bytes;
  return TextPicture::Drawn;
}

// Paints the background, then the operations in document order, since later ones cover earlier
// ones. Returns the number of draws, starting at one for the background.
std::uint32_t draw_base_layer(WGPURenderPassEncoder pass, const Renderers& renderers, const varkel_gpu::BindGroup& camera,
                              const PageGpu& page, const View& view) {
  const Scissor full{0, 0, view.width, view.height};
  const Scissor scissor = page_scissor(page, view);
  set_scissor(pass, scissor);
  renderers.image.render(pass, camera, page.background);
  std::uint32_t draws = 1;
  const auto& quads = page.skeleton ? page.image_boxes : page.images;
  for (const document::PaintOp& op : page.ops) {
    if (op.tag == document::PaintOp::Tag::Mesh) {
      // For a mesh `start` is a first vertex; for the images below it is an index into `quads`.
      // Operations starting out of range are skipped.
      if (page.mesh && op.count > 0 && op.start < page.mesh->vertex_count) {
        renderers.mesh.render(pass, camera, *page.mesh, op.start, op.count);
        ++draws;
      }
      continue;
    }
    if (op.start >= quads.size()) continue;
    const PageImage& quad = quads[op.start];
    const auto clip = quad.world_clip_bounds ? image_pass::world_rect_to_scissor(view.camera, *quad.world_clip_bounds,
                                                                                 view.width, view.height, view.scale)
                                             : std::nullopt;
    if (!clip) {
      renderers.image.render(pass, camera, quad);
      ++draws;
      continue;
    }
    const auto narrowed = image_pass::intersect(*clip, scissor);
    // The clip and the page's visible part do not overlap, so nothing of the image could show.
    if (!narrowed) continue;
    set_scissor(pass, *narrowed);
    renderers.image.render(pass, camera, quad);
    ++draws;
    // The scissor is state of the pass, so the page's own must return before the next operation.
    set_scissor(pass, scissor);
  }
  set_scissor(pass, full);
  return draws;
}

// Draws one of three things: bars for a skeleton, the picture if it still fits this view, or the
// glyphs themselves. Returns 0 or 1, and leaves the scissor at the full view for whatever follows
// in the pass.
std::uint32_t draw_text_layer(WGPURenderPassEncoder pass, const Renderers& renderers, const varkel_gpu::BindGroup& camera,
                              const PageGpu& page, const View& view) {
  set_scissor(pass, page_scissor(page, view));
  std::uint32_t draws = 0;
  if (page.skeleton) {
    if (renderers.bars.render(pass, camera, page.skeleton_bars)) ++draws;
  } else if (picture_shows_text(page, view)) {
    renderers.image.render(pass, camera, page.text_picture->quad);
    ++draws;
  } else if (renderers.vector.draw(page.glyphs, camera, pass)) {
    ++draws;
  }
  set_scissor(pass, {0, 0, view.width, view.height});
  return draws;
}

}  // namespace varkel_plugin_pdf::renderer::page_content
