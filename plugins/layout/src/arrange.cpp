/*
 * Computes rectangles for two kinds of arrangement, without touching any world state. For a grid,
 * layout_grid takes the largest fixed size in each column and row, lets size_tracks share out the
 * space, turns what is left over into offsets, and places each leaf in its cell. For wrapped rows
 * of nodes, flow_scale searches for a scale at which the rows fit the height, and flow_boxes
 * places the nodes at a given scale. Both of these go through pack, so boxes match the tested fit
 * only when they are given the same width and gaps.
 */
#include <varkel_plugin_layout/arrange.hpp>

#include <algorithm>
#include <cmath>

namespace varkel_plugin_layout::arrange {
namespace {

using components::AlignContent;
using components::Justify;

// Tracks of minmax(auto, 1fr): each at least its largest leaf, the rest of the space shared
// equally among the tracks that the share does not undercut.
std::vector<float> size_tracks(const std::vector<float>& base, float space) {
  // Tracks whose base exceeds the equal share are frozen at their base, and the share is worked
  // out again from the rest. For bases 100, 20, 20 in a space of 210 the first share is 70, so 100
  // is frozen; the second is 110 / 2 = 55, giving 100, 55, 55. Each further pass needs a newly
  // frozen track, so the loop ends.
  std::vector<bool> flexible(base.size(), true);
  float fr = 0.0f;
  for (bool settled = false; !settled;) {
    settled = true;
    float leftover = space;
    std::size_t count = 0;
    for (std::size_t i = 0; i < base.size(); ++i) {
      if (flexible[i]) {
        ++count;
      } else {
        leftover -= base[i];
      }
    }
    // With no tracks, or with all of them frozen because the bases overflow the space, there is
    // nothing to divide by.
    if (count == 0) break;
    fr = leftover / static_cast<float>(count);
    for (std::size_t i = 0; i < base.size(); ++i) {
      if (flexible[i] && base[i] > fr) {
        flexible[i] = false;
        settled = false;
      }
    }
  }
  std::vector<float> sizes(base.size());
  for (std::size_t i = 0; i < base.size(); ++i) sizes[i] = flexible[i] ? std::max(base[i], fr) : base[i];
  return sizes;
}

struct Distribution {
  float offset = 0.0f;
  float between = 0.0f;
};

// free is the space left after tracks and gaps, and is negative when the tracks overflow. Centring
// then spills equally on both sides: -20 gives an offset of -10. The spacing modes never return a
// negative between, so tracks are not pushed over each other.
Distribution distribute(Justify justify, float free, std::size_t tracks) {
  const auto n = static_cast<float>(tracks);
  switch (justify) {
    case Justify::Center: return {free / 2.0f, 0.0f};
    case Justify::End: return {free, 0.0f};
    case Justify::SpaceBetween:
      // A single track has no neighbour to be spaced from, and n - 1 would be a zero divisor.
      if (free < 0.0f || tracks < 2) return {0.0f, 0.0f};
      return {0.0f, free / (n - 1.0f)};
    case Justify::SpaceAround:
      if (free < 0.0f) return {free / 2.0f, 0.0f};
      // Half a share goes before the first track and a full one between tracks: 60 over 3 tracks
      // gives an offset of 10 and 20 between.
      return {free / (2.0f * n), free / n};
    case Justify::SpaceEvenly:
      if (free < 0.0f) return {free / 2.0f, 0.0f};
      // The edges count as full shares here, so 60 over 3 tracks splits into four parts of 15.
      return {free / (n + 1.0f), free / (n + 1.0f)};
    case Justify::Start: break;
  }
  return {0.0f, 0.0f};
}

Justify as_justify(AlignContent align) {
  switch (align) {
    case AlignContent::Center: return Justify::Center;
    case AlignContent::End: return Justify::End;
    case AlignContent::SpaceBetween: return Justify::SpaceBetween;
    case AlignContent::SpaceAround: return Justify::SpaceAround;
    default: return Justify::Start;  // stretch: the flexible tracks already fill the space
  }
}

// Start of each track along one axis.
std::vector<float> track_starts(const std::vector<float>& sizes, float origin, float gap, Distribution d) {
  std::vector<float> starts(sizes.size());
  float at = origin + d.offset;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    starts[i] = at;
    at += sizes[i] + gap + d.between;
  }
  return starts;
}

// A fractional length depends on the track it sits in, so it counts as zero while the track itself
// is being sized.
float definite(const LeafLength& length) { return length.fraction ? 0.0f : length.value; }

float resolved(const LeafLength& length, float track) { return length.fraction ? length.value * track : length.value; }

float sum(const std::vector<float>& values) {
  float total = 0.0f;
  for (const float v : values) total += v;
  return total;
}

}  // namespace

std::vector<Rect> layout_grid(const Grid& grid, std::span<const Leaf> leaves) {
  // At least one column keeps the modulo and divisions below valid.
  const std::size_t columns = std::max<std::uint32_t>(grid.columns, 1);
  // The division rounds up, so 7 leaves in 3 columns need (7 + 2) / 3 = 3 rows. A smaller
  // requested row count is raised to that, which keeps i / columns inside row_base.
  const std::size_t rows = std::max<std::size_t>(grid.rows, (leaves.size() + columns - 1) / columns);
  const float inner_w = grid.width - grid.padding.left - grid.padding.right;
  const float inner_h = grid.height - grid.padding.top - grid.padding.bottom;

  std::vector<float> column_base(columns, 0.0f), row_base(rows, 0.0f);
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    column_base[i % columns] = std::max(column_base[i % columns], definite(leaves[i].width));
    row_base[i / columns] = std::max(row_base[i / columns], definite(leaves[i].height));
  }
  // Gaps lie only between tracks: an inner width of 320 with 3 columns and a gap of 10 leaves 300
  // for the columns.
  const float space_x = inner_w - grid.gap_x * static_cast<float>(columns - 1);
  const float space_y = inner_h - grid.gap_y * static_cast<float>(rows - 1);
  const auto column_sizes = size_tracks(column_base, space_x);
  const auto row_sizes = size_tracks(row_base, space_y);
  const auto column_starts = track_starts(column_sizes, grid.padding.left, grid.gap_x,
                                          distribute(grid.justify, space_x - sum(column_sizes), columns));
  const auto row_starts = track_starts(row_sizes, grid.padding.top, grid.gap_y,
                                       distribute(as_justify(grid.align_content), space_y - sum(row_sizes), rows));

  std::vector<Rect> out;
  out.reserve(leaves.size());
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const std::size_t c = i % columns, r = i / columns;
    const float w = resolved(leaves[i].width, column_sizes[c]);
    const float h = resolved(leaves[i].height, row_sizes[r]);
    float y = row_starts[r];
    if (grid.align == components::Align::Center) y += (row_sizes[r] - h) / 2.0f;
    if (grid.align == components::Align::End) y += row_sizes[r] - h;
    const float x = column_starts[c];
    // Whole units, edges rounded so that neighbours stay neighbours.
    const float x0 = std::round(x), y0 = std::round(y);
    // The size is the difference of the rounded edges, not a rounded size. With x = 10.4 and w =
    // 20.3 the box runs from 10 to 31, meeting a neighbour that starts at 30.7.
    out.push_back({x0, y0, std::round(x + w) - x0, std::round(y + h) - y0});
  }
  return out;
}

namespace {

struct Packed {
  std::vector<std::size_t> row_of;  // per node
  std::vector<float> row_heights;
  float total_height = 0.0f;
};

// Fills rows greedily in node order. The scale applies to the nodes but not to the gaps. At scale
// 1, three nodes 40 wide with a gap of 10 in a width of 100 use 90 for the first two, and the
// third opens a new row.
Packed pack(std::span<const FlowNode> nodes, float scale, float inner_width, float gap_x, float gap_y) {
  Packed packed;
  float row_width = 0.0f;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const float w = std::max(nodes[i].width, 1.0f) * scale;
    const float h = std::max(nodes[i].height, 1.0f) * scale;
    // The first node opens a row even if it is too wide by itself, and the negated test also
    // starts a new row when the sum is NaN.
    if (packed.row_heights.empty() || !(row_width + gap_x + w <= inner_width)) {
      packed.row_heights.push_back(h);
      row_width = w;
    } else {
      row_width += gap_x + w;
      packed.row_heights.back() = std::max(packed.row_heights.back(), h);
    }
    packed.row_of.push_back(packed.row_heights.size() - 1);
  }
  packed.total_height = sum(packed.row_heights);
  if (!packed.row_heights.empty()) packed.total_height += gap_y * static_cast<float>(packed.row_heights.size() - 1);
  return packed;
}

}  // namespace

float flow_scale(std::span<const FlowNode> nodes, float inner_width, float inner_height, float gap_x, float gap_y) {
  const float limit = std::max(inner_height, 1.0f);
  const auto fits = [&](float s) { return pack(nodes, s, inner_width, gap_x, gap_y).total_height <= limit; };
  if (fits(1.0f)) return 1.0f;
  // Bisection keeps hi at a scale that failed. The width of the range drops below 0.0005 after 11
  // halvings, well within the limit of 24.
  float lo = 0.0001f, hi = 1.0f;
  for (int round = 0; round < 24 && !(hi - lo < 0.0005f); ++round) {
    const float mid = (lo + hi) * 0.5f;
    (fits(mid) ? lo : hi) = mid;
  }
  // lo is the largest scale that was found to fit, or the starting 0.0001 if none did.
  return lo;
}

std::vector<Rect> flow_boxes(std::span<const FlowNode> nodes, float scale, float left, float top, float inner_width,
                             float gap_x, float gap_y) {
  const Packed packed = pack(nodes, scale, inner_width, gap_x, gap_y);
  std::vector<Rect> out;
  out.reserve(nodes.size());
  float x = left, y = top;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // The row changed, so move down by the height of the row just finished, which is that of its
    // tallest node.
    if (i > 0 && packed.row_of[i] != packed.row_of[i - 1]) {
      y += packed.row_heights[packed.row_of[i - 1]] + gap_y;
      x = left;
    }
    const float w = std::max(nodes[i].width, 1.0f) * scale, h = std::max(nodes[i].height, 1.0f) * scale;
    out.push_back({x, y, w, h});
    x += w + gap_x;
  }
  return out;
}

}  // namespace varkel_plugin_layout::arrange
