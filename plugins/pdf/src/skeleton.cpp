/*
 * Turns the glyphs of a text page into a few rectangles that can stand in for its text. Each glyph
 * instance becomes an axis-aligned box, boxes with close vertical centres form lines, lines are
 * cut into runs at wide gaps, and runs near one another are merged into blocks. The distance
 * thresholds for lines, runs and blocks are multiples of the median glyph height, so the result
 * follows the scale of the text. A separate function decides from the height on screen, with
 * hysteresis, whether the skeleton is wanted.
 */
#include <varkel_plugin_pdf/skeleton.hpp>

#include <algorithm>
#include <compare>

#include <varkel_plugin_pdf/renderer/affine.hpp>

namespace varkel_plugin_pdf::skeleton {
namespace {

using renderer::affine::affine_mul;
using renderer::affine::apply_affine_pt;

// A total order over floats, NaN included. An infinite box can have a NaN centre, and plain <
// would then break the ordering that the sorts require.
bool before(float a, float b) { return std::strong_order(a, b) < 0; }

float centre(const Rect& r) { return (r[1] + r[3]) / 2.0F; }

std::vector<Rect> glyph_boxes(std::span<const document::DocInstance> instances,
                              std::span<const document::Affine32> glyph_quads) {
  std::vector<Rect> boxes;
  boxes.reserve(instances.size());
  for (const document::DocInstance& instance : instances) {
    // A glyph index past the table falls back to the identity, so the box is the unit square under
    // the instance's own transform.
    const document::Affine32 quad = instance.glyph < glyph_quads.size() ? glyph_quads[instance.glyph]
                                                                        : renderer::affine::kIdentity;
    const document::Affine32 m = affine_mul(instance.affine, quad);
    Rect box{0, 0, 0, 0};
    bool first = true;
    for (const renderer::affine::Point corner : {renderer::affine::Point{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
      const auto p = apply_affine_pt(m, corner);
      box = first ? Rect{p[0], p[1], p[0], p[1]}
                  : Rect{std::min(box[0], p[0]), std::min(box[1], p[1]), std::max(box[2], p[0]), std::max(box[3], p[1])};
      first = false;
    }
    // Boxes without area are dropped, and so are those with NaN edges, since both comparisons must
    // hold.
    if (box[2] > box[0] && box[3] > box[1]) boxes.push_back(box);
  }
  return boxes;
}

// Needs at least one box. With an even count it takes the upper of the two middle heights: heights
// 8, 9, 11, 12 give 11.
float median_height(const std::vector<Rect>& boxes) {
  std::vector<float> heights;
  heights.reserve(boxes.size());
  for (const Rect& r : boxes) heights.push_back(r[3] - r[1]);
  std::ranges::sort(heights, before);
  return heights[heights.size() / 2];
}

// Each line's boxes left to right, joined into runs while the gap stays within 1.2 lines.
std::vector<Rect> runs_of_lines(std::vector<Rect> boxes, float line) {
  std::ranges::stable_sort(boxes, [](const Rect& a, const Rect& b) { return before(centre(a), centre(b)); });
  std::vector<Rect> runs;
  // The band is measured from the line's first centre, not from the previous box, so a slope
  // cannot chain lines together. With line = 10, centres 0, 4 and 8 give a line of two and a new
  // line at 8.
  for (std::size_t start = 0; start < boxes.size();) {
    std::size_t end = start + 1;
    while (end < boxes.size() && centre(boxes[end]) - centre(boxes[start]) <= 0.7F * line) ++end;
    std::vector<Rect> members(boxes.begin() + static_cast<std::ptrdiff_t>(start),
                              boxes.begin() + static_cast<std::ptrdiff_t>(end));
    std::ranges::stable_sort(members, [](const Rect& a, const Rect& b) { return before(a[0], b[0]); });
    Rect run = members.front();
    for (std::size_t i = 1; i < members.size(); ++i) {
      const Rect& r = members[i];
      // Overlapping boxes have a negative gap and join too. With line = 10 a gap of 11 joins and
      // one of 13 starts a new run.
      if (r[0] - run[2] <= 1.2F * line) {
        // The left edge stays as it is because the members are sorted by it.
        run = {run[0], std::min(run[1], r[1]), std::max(run[2], r[2]), std::max(run[3], r[3])};
      } else {
        runs.push_back(run);
        run = r;
      }
    }
    runs.push_back(run);
    start = end;
  }
  return runs;
}

}  // namespace

std::vector<Rect> build_text_skeleton_rects(std::span<const document::DocInstance> instances,
                                            std::span<const document::Affine32> glyph_quads) {
  const std::vector<Rect> boxes = glyph_boxes(instances, glyph_quads);
  if (boxes.empty()) return {};
  // The floor of one unit keeps the thresholds from vanishing for tiny glyphs.
  const float line = std::max(median_height(boxes), 1.0F);
  std::vector<Rect> blocks;
  for (const Rect& r : runs_of_lines(boxes, line)) {
    bool taken = false;
    // Newest block first. One that starts too far below the run is passed over, while one that
    // ends too far above it stops the search.
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) {
      if ((*b)[1] > r[3] + 1.5F * line) continue;
      if (r[1] - (*b)[3] > 1.5F * line) break;
      const bool overlap = (*b)[2] + 0.5F * line > r[0] && r[2] + 0.5F * line > (*b)[0];
      const float merged = std::max((*b)[3], r[3]) - std::min((*b)[1], r[1]);
      // The height cap splits long paragraphs: with line = 10, rows at 0-10, 12-22 and 24-34 would
      // merge to 34, over 32, so the third row opens a new block.
      if (overlap && merged <= 3.2F * line) {
        *b = {std::min((*b)[0], r[0]), std::min((*b)[1], r[1]), std::max((*b)[2], r[2]), std::max((*b)[3], r[3])};
        taken = true;
        break;
      }
    }
    if (!taken) blocks.push_back(r);
  }
  return blocks;
}

// Turns on below 42 and off at 50 or more, so a height of 45 keeps the current state. Turning on
// is immediate; turning off also waits until the camera is still, so at 60 a moving camera keeps
// the skeleton.
bool next_skeleton_flag(bool skeleton, float screen_height, bool camera_still) {
  const bool small = screen_height < (skeleton ? 50.0F : 42.0F);
  return small || camera_still ? small : skeleton;
}

}  // namespace varkel_plugin_pdf::skeleton
