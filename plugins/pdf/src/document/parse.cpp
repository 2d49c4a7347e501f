/*
 * Turns page SVG text into a document of glyph instances, mesh vertices, placed images and paint
 * operations. The reader gives a flat element list in which each element's end index closes its
 * subtree. Passes over that list first collect ids, glyph outlines, clips, images and masks, and a
 * recursive walk then draws using those tables, so the order of the passes matters. Drawing state
 * is handed down by value, while budgets are counted across the whole parse; passing most of them
 * refuses the page, whereas a few drawing limits merely leave content out and record why.
 */
#include <varkel_plugin_pdf/document/parse.hpp>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>


#include <varkel_plugin_pdf/document/attributes.hpp>
#include <varkel_plugin_pdf/document/path.hpp>
#include <varkel_plugin_pdf/document/tessellate.hpp>
#include <varkel_plugin_pdf/document/transform.hpp>
#include <varkel_renderer/budgets.hpp>

#include "document/numbers.hpp"
#include "document/reader.hpp"

namespace varkel_plugin_pdf::document {

namespace {

using transform::Affine;
using transform::Color;
using varkel_utils::image::RgbaImage;

// One step of an 8-bit channel; paint fainter than this is skipped.
constexpr float kVisible = 1.0F / 255.0F;
// Bounds the recursion of walk and use together. Deeper content is skipped without refusing the
// page.
constexpr std::uint32_t kMaxLevel = 256;
constexpr std::string_view kTangledFills = "path fills too large or too tangled to tessellate";
constexpr std::string_view kImagesLeftOut = "images beyond the page's image budget";

// What an element inherits on the way down. The defaults are an opaque black fill and a stroke
// with zero alpha, which is not drawn. Only place_image reads clip and mask.
struct State {
  Affine transform;
  Color fill{0, 0, 0, 1};
  Color stroke{0, 0, 0, 0};
  float stroke_width = 1;
  float opacity = 1;
  std::optional<ClipQuad> clip;
  // Points into masks_, which is complete before the walk starts and does not change during it.
  const RgbaImage* mask = nullptr;
};

std::string_view strip_hashes(std::string_view id) {
  while (id.starts_with('#')) id.remove_prefix(1);
  return id;
}

// Plain decimal notation with the fewest digits that read back to the same 32-bit value.
std::string plain_number(float value) {
  // Fixed notation keeps exponents out of the path text that define_clip builds.
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (error != std::errc{}) return "0";
  return {buffer.data(), end};
}

class Parser {
 public:
  explicit Parser(const ElementList& elements) : elements_(elements) {}

  std::expected<SvgDocument, ParseError> run() {
    read_view_box();
    index_ids();
    define_glyphs_clips_images();
    define_masks();
    // Element 0 is the root. The walk starts with its children, so the root's own drawing
    // attributes do not enter the state.
    if (!refused_) walk(0, 0, State{});
    if (refused_) return std::unexpected(*refused_);
    return std::move(document_);
  }

 private:
  void refuse(ParseError error) {
    // The first error is kept; the loops test refused_ and unwind from there.
    if (!refused_) refused_ = error;
  }

  // Records a reason once, however often it occurs, and lets parsing go on, unlike refuse.
  void leave_out(std::string_view reason) {
    if (std::ranges::find(document_.left_out, reason) == document_.left_out.end()) {
      document_.left_out.emplace_back(reason);
    }
  }

  void read_view_box() {
    // The element list must not be empty.
    const Element& root = elements_[0];
    if (const auto text = root.attr("viewBox")) {
      const auto numbers = parse_view_box(*text);
      // Unreadable pieces were dropped by parse_view_box, so "0 0 x 90" has three numbers and
      // falls through to width and height.
      if (numbers.size() == 4) {
        document_.view_box = {numbers[0], numbers[1], numbers[2], numbers[3]};
        return;
      }
    }
    document_.view_box = {0, 0, parse_length(root.attr("width")).value_or(595.5F),
                          parse_length(root.attr("height")).value_or(842.25F)};
  }

  // Pass 1: the first element of each id.
  void index_ids() {
    for (std::uint32_t i = 0; i < elements_.size(); ++i) {
      // try_emplace keeps the earliest element when an id is repeated.
      if (const auto id = elements_[i].attr("id")) nodes_by_id_.try_emplace(std::string(*id), i);
    }
  }

  bool take_image_bytes(const RgbaImage& image) {
    // Stored definitions, masks and every placement all count, because each holds pixels of its
    // own. A 1000 by 1000 image defined by id and used twice costs 4,000,000 bytes three times,
    // 12,000,000 in all.
    image_bytes_ += image.pixels.size();
    if (image_bytes_ > kMaxImageBytes) refuse(ParseError::TooManyImageBytes);
    return !refused_;
  }

  // Pass 2: glyph outlines, clip quadrilaterals and images by id.
  void define_glyphs_clips_images() {
    for (std::uint32_t i = 0; i < elements_.size() && !refused_; ++i) {
      const Element& e = elements_[i];
      const auto id = e.attr("id");
      if (!id) continue;
      if (e.name == "path") {
        const auto d = e.attr("d");
        // The first path with a readable outline claims the id, so a later duplicate is skipped
        // before its outline is worked out.
        if (!d || glyph_ids_.contains(std::string(*id))) continue;
        auto outline = path::path_to_glyph_curves(*d);
        if (!outline) continue;
        glyph_curves_ += outline->curves.size();
        if (glyph_curves_ > kMaxGlyphCurves) return refuse(ParseError::TooManyGlyphCurves);
        // The glyph's index is the list size before the push below, so these two steps must stay
        // in this order.
        glyph_ids_.emplace(std::string(*id), static_cast<std::uint32_t>(document_.glyphs.size()));
        document_.glyphs.push_back({std::move(outline)});
      } else if (e.name == "clipPath") {
        define_clip(i, std::string(*id));
      } else if (e.name == "image") {
        if (image_defs_.contains(std::string(*id))) continue;
        auto image = decode_image(e);
        if (!image || !take_image_bytes(*image)) continue;
        const auto stored = image_defs_.emplace(std::string(*id), std::move(*image)).first;
        // The address stays good as image_defs_ grows, since rehashing an unordered_map does not
        // move its elements. A later image with the same id gets no entry here and is decoded when
        // drawn.
        decoded_elements_.emplace(i, &stored->second);
      }
    }
  }

  void define_clip(std::uint32_t clip_path, std::string id) {
    // Steps from one direct child to the next by jumping over each subtree. The first child that
    // yields a quad settles the clip, and a later clipPath with the same id replaces it.
    for (std::uint32_t child = clip_path + 1; child < elements_[clip_path].end; child = elements_[child].end) {
      const Element& c = elements_[child];
      const Affine matrix = transform::compose(Affine{}, c);
      std::optional<ClipQuad> quad;
      if (c.name == "path") {
        if (const auto d = c.attr("d")) quad = path::path_quad(*d, matrix);
      } else if (c.name == "rect") {
        const float x = parse_length(c.attr("x")).value_or(0), y = parse_length(c.attr("y")).value_or(0);
        const float w = parse_length(c.attr("width")).value_or(0), h = parse_length(c.attr("height")).value_or(0);
        // A rect becomes path text so that path_quad handles both shapes: x 10, y 20, width 30,
        // height 40 give "M10 20H40V60H10Z".
        const std::string d = "M" + plain_number(x) + " " + plain_number(y) + "H" + plain_number(x + w) + "V" +
                              plain_number(y + h) + "H" + plain_number(x) + "Z";
        quad = path::path_quad(d, matrix);
      }
      if (quad) {
        clip_quads_.insert_or_assign(std::move(id), *quad);
        return;
      }
    }
  }

  // Pass 3: each mask's first image.
  void define_masks() {
    for (std::uint32_t i = 0; i < elements_.size() && !refused_; ++i) {
      const Element& m = elements_[i];
      const auto id = m.attr("id");
      if (m.name != "mask" || !id) continue;
      // Visits descendants at every depth, not just children. A "use" is resolved through
      // image_defs_, so pass 2 must have run.
      for (std::uint32_t d = i + 1; d < m.end; ++d) {
        std::optional<RgbaImage> image;
        if (elements_[d].name == "image") {
          image = decode_image(elements_[d]);
        } else if (elements_[d].name == "use") {
          if (const auto link = href(elements_[d])) {
            if (const auto def = image_defs_.find(std::string(strip_hashes(*link))); def != image_defs_.end()) {
              image = def->second;
            }
          }
        }
        if (image) {
          if (take_image_bytes(*image)) masks_.insert_or_assign(std::string(*id), std::move(*image));
          // Ends at the first picture that decodes, even if the byte budget then refused it.
          break;
        }
      }
    }
  }

  template <typename Table>
  auto* by_url(const Table& table, const Element& e, std::string_view attribute) const {
    // A missing attribute, text that is not a url() and an unknown id all give null, which leaves
    // the inherited value in force.
    const auto id = parse_url_id(e.attr(attribute));
    const auto found = id ? table.find(*id) : table.end();
    return found == table.end() ? nullptr : &found->second;
  }

  void inherit_clip_and_mask(const Element& e, State& child) const {
    // A clip or mask that resolves replaces the inherited one outright.
    if (const auto* clip = by_url(clip_quads_, e, "clip-path")) child.clip = *clip;
    if (const auto* mask = by_url(masks_, e, "mask")) child.mask = mask;
  }

  State group_state(const Element& e, const State& s) const {
    State child = s;
    // Transforms accumulate and opacity multiplies, so 0.5 inside 0.5 gives 0.25, while colours
    // and stroke width are taken from the nearest element that sets them.
    child.transform = transform::compose(s.transform, e);
    child.fill = transform::parse_color(e.attr("fill")).value_or(s.fill);
    child.stroke = transform::parse_color(e.attr("stroke")).value_or(s.stroke);
    child.stroke_width = attr_number(e, s.stroke_width);
    child.opacity = attr_opacity(e) * s.opacity;
    inherit_clip_and_mask(e, child);
    return child;
  }

  void walk(std::uint32_t parent, std::uint32_t level, const State& s) {
    if (level > kMaxLevel) return;
    for (std::uint32_t child = parent + 1; child < elements_[parent].end && !refused_; child = elements_[child].end) {
      // Counts repeated expansions through "use" as well, which bounds small files whose nested
      // references multiply.
      if (++visits_ > kMaxVisits) return refuse(ParseError::TooManyVisits);
      const Element& e = elements_[child];
      const std::string_view name = e.name;
      // Definitions draw nothing where they stand; they take effect when referenced.
      if (name == "defs" || name == "clipPath" || name == "symbol" || name == "mask") continue;
      if (name == "g" || name == "svg" || name == "a") {
        walk(child, level + 1, group_state(e, s));
      } else if (name == "use") {
        use(child, level, s);
      } else if (name == "path") {
        draw_path(child, s);
      } else if (name == "image") {
        // Reuses the picture from pass 2 when there is one; images without an id are decoded here.
        if (const auto found = decoded_elements_.find(child); found != decoded_elements_.end()) {
          place_image(*found->second, e, s);
        } else if (auto image = decode_image(e)) {
          place_image(*image, e, s);
        }
      } else {
        // Unknown elements are transparent to the walk: their children are drawn with the parent's
        // state unchanged.
        walk(child, level + 1, s);
      }
    }
  }

  void use(std::uint32_t index, std::uint32_t level, const State& s) {
    const Element& e = elements_[index];
    const auto link = href(e);
    if (!link) return;
    const std::string id(strip_hashes(*link));
    // Glyphs are tried first, then images, then any other element. A glyph becomes an instance
    // pointing at the shared outline and adds no paint operation.
    if (const auto glyph = glyph_ids_.find(id); glyph != glyph_ids_.end()) {
      const Color fill = transform::parse_color(e.attr("fill")).value_or(s.fill);
      const float alpha = fill.a * attr_opacity(e) * s.opacity;
      if (alpha < kVisible) return;
      if (document_.instances.size() >= kMaxGlyphInstances) return refuse(ParseError::TooManyGlyphInstances);
      document_.instances.push_back(
          {{fill.r, fill.g, fill.b}, alpha, transform::to_affine32(transform::compose(s.transform, e)), glyph->second});
      return;
    }
    if (const auto image = image_defs_.find(id); image != image_defs_.end()) return place_image(image->second, e, s);
    const auto target = nodes_by_id_.find(id);
    if (target == nodes_by_id_.end()) return;
    const std::uint32_t r = target->second;
    // A reference back into what is being expanded would repeat it down to the level limit.
    if (std::ranges::find(expanding_, r) != expanding_.end()) return;
    State child = s;
    // walk covers only the target's children, so the target's own transform has to be composed
    // here.
    child.transform = transform::compose(transform::compose(s.transform, e), elements_[r]);
    child.opacity = attr_opacity(e) * s.opacity;
    inherit_clip_and_mask(e, child);
    // Holds just the targets now being expanded, so one target may be used twice side by side but
    // not inside itself. The pop must follow every push.
    expanding_.push_back(r);
    walk(r, level + 1, child);
    expanding_.pop_back();
  }

  // A path's outline bounds and triangles, worked out on its first draw: a path used many
  // times is read and tessellated once.
  struct PathEntry {
    path::PathMesh mesh;
    std::optional<Bounds> outline;  // none: no drawable segments
  };

  PathEntry& path_entry(std::uint32_t index, std::string_view d) {
    // Keyed by element index, so repeated draws share an entry, and the returned reference
    // survives later insertions.
    auto [entry, added] = paths_.try_emplace(index, PathEntry{path::PathMesh(d), std::nullopt});
    if (added) {
      if (const auto outline = path::path_to_quad_curves(d)) entry->second.outline = outline->bounds;
    }
    return entry->second;
  }

  void draw_path(std::uint32_t index, const State& s) {
    const Element& e = elements_[index];
    const auto d = e.attr("d");
    if (!d) return;
    const Color fill = transform::parse_color(e.attr("fill")).value_or(s.fill);
    const float fill_alpha = fill.a * attr_opacity(e) * s.opacity;
    const Color stroke = transform::parse_color(e.attr("stroke")).value_or(s.stroke);
    const auto stroke_opacity_text = e.attr("stroke-opacity");
    const float stroke_opacity =
        (stroke_opacity_text ? numbers::read_f32(*stroke_opacity_text) : std::nullopt).value_or(1.0F);
    const float stroke_alpha = stroke.a * stroke_opacity * s.opacity;
    const float width = attr_number(e, s.stroke_width);
    // Tested before path_entry, so invisible paths are never read for their outline.
    if (fill_alpha < kVisible && stroke_alpha < kVisible) return;
    PathEntry& entry = path_entry(index, *d);
    if (!entry.outline) return;
    const auto& b = *entry.outline;
    // An outline with no width or no height has no area to fill, but a stroke can still show: a
    // line from (0, 5) to (10, 5) is drawn only if stroked.
    if ((b[0] >= b[2] || b[1] >= b[3]) && stroke_alpha < kVisible) return;
    const auto vertices = entry.mesh.paint(transform::compose(s.transform, e), {fill.r, fill.g, fill.b, fill_alpha, true},
                                           {stroke.r, stroke.g, stroke.b, stroke_alpha, width, true});
    if (entry.mesh.fill_left_out()) leave_out(kTangledFills);
    if (vertices.empty()) return;
    auto& mesh = document_.mesh_vertices;
    // Tested before the insert, so the list never grows past its budget.
    if (mesh.size() + vertices.size() > kMaxMeshVertices) return refuse(ParseError::TooManyMeshVertices);
    const auto start = static_cast<std::uint32_t>(mesh.size());
    const auto count = static_cast<std::uint32_t>(vertices.size());
    mesh.insert(mesh.end(), vertices.begin(), vertices.end());
    auto& ops = document_.ops;
    // Adjacent meshes merge into one operation: start 0 with count 6, followed by 3 more vertices,
    // becomes count 9. An image in between makes the last operation an Image, so a new one is
    // started and paint order holds.
    if (!ops.empty() && ops.back().tag == PaintOp::Tag::Mesh && ops.back().start + ops.back().count == start) {
      ops.back().count += count;
    } else {
      ops.push_back({PaintOp::Tag::Mesh, start, count});
    }
  }

  void place_image(const RgbaImage& decoded, const Element& e, const State& s) {
    // Each placed image is a quad with buffers and bind groups of its own on the GPU.
    if (document_.images.size() >= varkel_renderer::budgets::kPdfPageImages) return leave_out(kImagesLeftOut);
    if (!take_image_bytes(decoded)) return;
    // A copy, because the mask is written into the alpha and the decoded picture may be placed
    // again.
    RgbaImage image = decoded;
    if (s.mask != nullptr) apply_mask_alpha(image, *s.mask);
    const float x = parse_length(e.attr("x")).value_or(0), y = parse_length(e.attr("y")).value_or(0);
    // The x and y offset is applied in the element's own coordinates, before its transform and the
    // inherited ones.
    const Affine matrix = transform::affine_multiply(transform::compose(s.transform, e), Affine{1, 0, 0, 1, x, y});
    const float width = parse_length(e.attr("width")).value_or(static_cast<float>(image.width));
    const float height = parse_length(e.attr("height")).value_or(static_cast<float>(image.height));
    const auto index = static_cast<std::uint32_t>(document_.images.size());
    // For an image, start is its index in the images list and count is unused, so the index is
    // taken before the push.
    document_.ops.push_back({PaintOp::Tag::Image, index, 0});
    document_.images.push_back({std::move(image), {width, height}, transform::to_affine32(matrix), s.clip});
  }

  // A reference, so the list must outlive the parser; parse_svg_document holds it until run
  // returns.
  const ElementList& elements_;
  SvgDocument document_;
  std::unordered_map<std::string, std::uint32_t> nodes_by_id_;
  std::unordered_map<std::string, std::uint32_t> glyph_ids_;
  std::unordered_map<std::string, ClipQuad> clip_quads_;
  std::unordered_map<std::string, RgbaImage> image_defs_;
  std::unordered_map<std::string, RgbaImage> masks_;
  // Image elements whose picture pass 2 decoded, so that drawing them copies it.
  std::unordered_map<std::uint32_t, const RgbaImage*> decoded_elements_;
  std::unordered_map<std::uint32_t, PathEntry> paths_;
  std::vector<std::uint32_t> expanding_;  // "use" targets on the way down to the current element
  std::size_t visits_ = 0;
  std::size_t glyph_curves_ = 0;
  std::size_t image_bytes_ = 0;
  std::optional<ParseError> refused_;
};

}  // namespace

// Reader errors are passed on unchanged, and the parser is built only for a list that was read
// successfully.
std::expected<SvgDocument, ParseError> parse_svg_document(std::string_view text) {
  const auto elements = reader::read_elements(text);
  if (!elements) return std::unexpected(elements.error());
  return Parser(*elements).run();
}

}  // namespace varkel_plugin_pdf::document
