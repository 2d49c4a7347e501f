/*
 * Turns a parsed composition into flat arrays of curves, paths and grid cells, frame by frame, for
 * a shader to draw. bake_composition walks the frames from a start frame to the end of the
 * composition or to where a budget runs out, so the result may be only a window. For each frame
 * process_layers_sdf appends to one curve list and one path list, recursing through shape groups
 * and precompositions. Positions in those lists count from the frame's start until
 * bake_composition shifts them into the shared arrays. The order of appending matters, as mattes
 * and grid cells name paths by position.
 */
#include <varkel_plugin_animation/renderer_sdf/bake.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/unordered/unordered_flat_map.hpp>
#include <fmt/format.h>
#include <varkel_base/log.hpp>

namespace varkel_plugin_animation::renderer_sdf {
namespace {

using lottie::Affine;
using lottie::Layer;

// M × N: N applied first.
Affine operator*(const Affine& m, const Affine& n) {
  // An axis is a direction, so only the linear part of m applies to it; the translation is a point
  // and goes through m whole.
  const auto axis = [&](Vec2 v) { return Vec2{m.x_axis.x * v.x + m.y_axis.x * v.y, m.x_axis.y * v.x + m.y_axis.y * v.y}; };
  return {axis(n.x_axis), axis(n.y_axis), m.apply(n.translation)};
}

float axis_length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

std::int32_t saturate_i32(double value) {
  // NaN would pass through the clamp unchanged, and casting it to an integer is undefined.
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(value, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                              static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

std::array<float, 4> premultiplied(const lottie::Color& color, float alpha) {
  return {color.r * alpha, color.g * alpha, color.b * alpha, alpha};
}

// A stroke evaluated at one time. Its lengths are in the shape's own units until
// process_shape_group_sdf scales them.
struct StrokeLook {
  std::array<float, 4> color{};
  float width = 0.0f;
  std::uint32_t cap = kLineCapButt;
  std::vector<float> pattern;  // empty: undashed
  float offset = 0.0f;
};

struct FillLook {
  std::array<float, 4> color{};
  std::uint32_t rule = 0;
};

StrokeLook stroke_look(const lottie::Stroke& stroke, float t, float opacity) {
  StrokeLook look;
  // Opacity is a percentage times the factor handed down: 50 under a layer at 0.5 gives an alpha
  // of 0.25.
  const float a = stroke.opacity.evaluate(t) / 100.0f * opacity;
  look.color = premultiplied(stroke.color.evaluate(t), a);
  look.width = stroke.width.evaluate(t);
  // Values other than 2 and 3 fall back to a butt cap.
  look.cap = stroke.line_cap == 2 ? kLineCapRound : stroke.line_cap == 3 ? kLineCapSquare : kLineCapButt;
  if (stroke.dashes) {
    std::vector<float> dashes;
    float gap = 0.0f;
    for (const auto& entry : *stroke.dashes) {
      if (entry.name == "d") dashes.push_back(entry.value.evaluate(t));
      if (entry.name == "g") gap = entry.value.evaluate(t);
      if (entry.name == "o") look.offset = entry.value.evaluate(t);
    }
    if (!dashes.empty() && gap > 0.0f) {
      // Each dash is followed by the same gap: dashes 10 and 4 with gap 3 give 10, 3, 4, 3.
      // Without a dash or a positive gap the pattern stays empty and the stroke is solid.
      for (const float dash : dashes) look.pattern.insert(look.pattern.end(), {dash, gap});
    }
  }
  return look;
}

// Start and count are in whole curves of three points each, not in points.
PathGpu record(std::uint32_t first_curve, std::uint32_t count, std::array<float, 4> color) {
  PathGpu path;
  path.curve_start = static_cast<std::int32_t>(first_curve);
  path.curve_count = static_cast<std::int32_t>(count);
  path.color = color;
  return path;
}

// The frame's 32 × 32 cells and the paths that may touch each, compressed into the block the
// shader reads: 1024 offsets, then each cell's count and indices.
void append_grid(const std::vector<Vec2>& curves, const std::vector<PathGpu>& frame_paths,
                 std::vector<std::uint32_t>& grid) {
  std::vector<std::vector<std::uint32_t>> cells(kGridCells);
  // Maps 0..1 onto cells 0..31. The low edge rounds down and the high edge up, so a span from 0.26
  // to 0.30 covers cells 8 to 10. What lies outside is clamped to the border cells.
  const auto cell_of = [](float v, bool up) {
    const double scaled = static_cast<double>(v) * kGridSide;
    return std::clamp(saturate_i32(up ? std::ceil(scaled) : std::floor(scaled)), 0, static_cast<std::int32_t>(kGridSide - 1));
  };
  for (std::size_t i = 0; i < frame_paths.size(); ++i) {
    const PathGpu& path = frame_paths[i];
    if (path.curve_count <= 0) continue;
    Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
    const std::size_t first = static_cast<std::size_t>(path.curve_start) * 3;
    for (std::size_t p = first; p < first + 3 * static_cast<std::size_t>(path.curve_count); ++p) {
      lo = {std::min(lo.x, curves[p].x), std::min(lo.y, curves[p].y)};
      hi = {std::max(hi.x, curves[p].x), std::max(hi.y, curves[p].y)};
    }
    // A stroke reaches half its width to each side of its curve.
    const float grow = path.stroke_width * 0.5f;
    const auto x0 = cell_of(lo.x - grow, false), y0 = cell_of(lo.y - grow, false);
    const auto x1 = cell_of(hi.x + grow, true), y1 = cell_of(hi.y + grow, true);
    for (std::int32_t gy = y0; gy <= y1; ++gy) {
      for (std::int32_t gx = x0; gx <= x1; ++gx) {
        auto& cell = cells[static_cast<std::size_t>(gy) * kGridSide + static_cast<std::size_t>(gx)];
        // A full cell gives up its earliest path, so it ends up with the last kMaxPathsPerCell in
        // list order.
        if (cell.size() == kMaxPathsPerCell) cell.erase(cell.begin());
        cell.push_back(static_cast<std::uint32_t>(i));
      }
    }
  }
  // Kept as an index, since the pushes below may reallocate grid.
  const std::size_t block = grid.size();
  grid.resize(block + kGridCells);
  std::uint32_t written = 0;
  for (std::size_t c = 0; c < kGridCells; ++c) {
    // Offsets count from the end of the offset table. If cell 0 holds two paths and cell 1 none,
    // the offsets begin 0, 3, 4 and the data 2, a, b, 0.
    grid[block + c] = written;
    grid.push_back(static_cast<std::uint32_t>(cells[c].size()));
    grid.insert(grid.end(), cells[c].begin(), cells[c].end());
    written += 1 + static_cast<std::uint32_t>(cells[c].size());
  }
}

}  // namespace

// Appends a group's outlines, walking its items from last to first. Nested groups are appended as
// they are met, ahead of this group's own outlines, which wait until the whole list is read
// because one fill and one stroke apply to them all. As a later find overwrites an earlier one,
// the fill listed first in the group wins, and so does the stroke.
void AnimationSdfRenderer::process_shape_group_sdf(const lottie::ShapeGroup& group, const Affine& parent,
                                                   std::vector<Vec2>& curves, std::vector<PathGpu>& paths, float t,
                                                   float opacity) {
  work_ += group.shapes.size();
  // Stopping midway leaves a partial frame, which bake_composition discards when it sees
  // over_work.
  if (over_work()) return;
  const Affine r = group.transform ? parent * group.transform->evaluate(t) : parent;
  std::vector<BezierPath> outlines;
  std::optional<FillLook> fill;
  std::optional<StrokeLook> stroke;
  for (auto item = group.shapes.rbegin(); item != group.shapes.rend(); ++item) {
    std::visit(
        [&](const auto& shape) {
          using S = std::decay_t<decltype(shape)>;
          if constexpr (std::is_same_v<S, lottie::Path>) {
            outlines.push_back(path_at_time(shape.path, t));
          } else if constexpr (std::is_same_v<S, lottie::Rect>) {
            outlines.push_back(rect_outline(shape.position.evaluate(t), shape.size.evaluate(t), shape.roundness.evaluate(t)));
          } else if constexpr (std::is_same_v<S, lottie::Ellipse>) {
            outlines.push_back(ellipse_outline(shape.position.evaluate(t), shape.size.evaluate(t)));
          } else if constexpr (std::is_same_v<S, lottie::Polystar>) {
            outlines.push_back(star_outline(shape, t));
          } else if constexpr (std::is_same_v<S, lottie::Fill>) {
            const float a = shape.opacity.evaluate(t) / 100.0f * opacity;
            fill = FillLook{premultiplied(shape.color.evaluate(t), a), shape.fill_rule == 2 ? 1u : 0u};
          } else if constexpr (std::is_same_v<S, lottie::Stroke>) {
            stroke = stroke_look(shape, t, opacity);
          } else if constexpr (std::is_same_v<S, lottie::Group>) {
            process_shape_group_sdf(shape.group, r, curves, paths, t, opacity);
          }
        },
        *item);
  }
  const float width = composition_.width, height = composition_.height;
  // A stroke has a single width, so an uneven transform is averaged: axes of length 2 and 1 give a
  // scale of 1.5.
  const float s = (axis_length(r.x_axis) + axis_length(r.y_axis)) / 2.0f;
  // Written as negations so that a NaN alpha or width drops the fill or stroke too.
  if (fill && !(fill->color[3] > 0.001f)) fill.reset();
  if (stroke && (!(stroke->color[3] > 0.001f) || !(stroke->width > 0.0f))) stroke.reset();
  if (stroke) {
    // Brings the pattern to the transformed size: dash_outline receives the outline together with
    // r, and the dashes it returns are added below with an identity transform.
    for (float& length : stroke->pattern) length *= s;
    stroke->offset *= s;
  }
  for (const BezierPath& outline : outlines) {
    work_ += outline.vertices.size();
    if (over_work()) return;
    const auto first = static_cast<std::uint32_t>(curves.size() / 3);
    const std::uint32_t n = add_bezier_curves(outline, r, curves, width, height);
    if (n == 0) continue;
    if (fill) {
      std::uint32_t start = first, count = n;
      // A fill needs a closed outline, but the stroke must not run along the closing edge. An open
      // outline is therefore added a second time, closed, while the stroke keeps the open range.
      if (!outline.closed) {
        BezierPath closed = outline;
        closed.closed = true;
        start = static_cast<std::uint32_t>(curves.size() / 3);
        count = add_bezier_curves(closed, r, curves, width, height);
      }
      PathGpu path = record(start, count, fill->color);
      path.fill_rule = fill->rule;
      if (count > 0) paths.push_back(path);
    }
    if (!stroke) continue;
    const auto stroked = [&](std::uint32_t start, std::uint32_t count) {
      PathGpu path = record(start, count, stroke->color);
      // Stored as a fraction of the composition's width: 4 units at scale 1.5 in a width of 300
      // give 0.02.
      path.stroke_width = stroke->width * s / width;
      path.line_cap = stroke->cap;
      paths.push_back(path);
    };
    DashResult dashed;
    if (!stroke->pattern.empty()) {
      dashed = dash_outline(outline, r, stroke->pattern, stroke->offset);
      work_ += dashed.dashes.size();
      if (dashed.too_many) ++undashed_;
    }
    // A pattern that yields too many dashes falls back to one whole stroke over the curves already
    // added.
    if (stroke->pattern.empty() || dashed.too_many) {
      stroked(first, n);
      continue;
    }
    for (const BezierPath& dash : dashed.dashes) {
      const auto start = static_cast<std::uint32_t>(curves.size() / 3);
      if (const std::uint32_t count = add_bezier_curves(dash, Affine{}, curves, width, height); count > 0) {
        stroked(start, count);
      }
    }
  }
}

// Handles shapes and precompositions; a layer with other content, or with an asset id that is not
// found, adds nothing.
void AnimationSdfRenderer::process_layer_content_sdf(const Layer& layer, const Affine& transform,
                                                     std::vector<Vec2>& curves, std::vector<PathGpu>& paths, float t,
                                                     float opacity) {
  if (const auto* shapes = std::get_if<lottie::Shapes>(&layer.content)) {
    for (auto group = shapes->groups.rbegin(); group != shapes->groups.rend(); ++group) {
      process_shape_group_sdf(*group, transform, curves, paths, t, opacity);
    }
    return;
  }
  const auto* precomp = std::get_if<lottie::Precomp>(&layer.content);
  if (precomp == nullptr) return;
  const auto asset = std::ranges::find(composition_.assets, precomp->asset_id, &lottie::Asset::id);
  if (asset == composition_.assets.end()) return;
  // A precomposition already being baked on this chain, or one nested too deep, is drawn
  // without that content: a cycle would recurse without end.
  if (std::ranges::find(chain_, &*asset) != chain_.end() || chain_.size() >= kMaxPrecompDepth) return;
  // Popped again after the call, so the same asset can appear beside this one, and only nesting
  // within itself counts as a cycle.
  chain_.push_back(&*asset);
  // The nested layers run on their own clock: at t 45 a start_time of 30 shows them at 15.
  process_layers_sdf(asset->layers, transform, curves, paths, t - layer.start_time, opacity);
  chain_.pop_back();
}

// Bakes one level of layers at time t: it evaluates the transforms, settles the order and the
// matte sources, then appends matte layers before the others. Precompositions come back here with
// the same two lists, so path positions stay valid across levels.
void AnimationSdfRenderer::process_layers_sdf(const std::vector<Layer>& layers, const Affine& parent_transform,
                                              std::vector<Vec2>& curves, std::vector<PathGpu>& paths, float t,
                                              float opacity) {
  work_ += layers.size();
  if (over_work()) return;
  boost::unordered_flat_map<std::uint32_t, Affine> transforms;
  // A parent is the first layer of its index.
  boost::unordered_flat_map<std::uint32_t, const Layer*> by_index;
  for (const Layer& layer : layers) {
    transforms[layer.index] = layer.transform.evaluate(t);
    by_index.emplace(layer.index, &layer);
  }
  std::vector<std::size_t> order(layers.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Higher indices come first, so layer 3 is appended before layer 1; equal indices keep their
  // order in the list.
  std::ranges::stable_sort(order, std::greater<>{}, [&](std::size_t i) { return layers[i].index; });

  std::vector<std::optional<std::uint32_t>> matte_source(layers.size());
  std::optional<std::uint32_t> remembered;
  // A matte layer serves just the next layer that is not a matte. With matte 1 followed by layers
  // 2 and 3 that both have a matte mode, layer 2 gets source 1 and layer 3 gets none.
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].is_matte) {
      remembered = layers[i].index;
      continue;
    }
    if (layers[i].matte_mode) matte_source[i] = remembered;
    remembered.reset();
  }

  // A chain stops at a parent it met already: the walk of the layer numbered `walk` marks
  // each parent it passes with that number.
  std::vector<std::size_t> met_by(layers.size(), 0);
  std::size_t walk = 0;
  const auto world_of = [&](const Layer& layer) {
    Affine world = transforms[layer.index];
    // The first walk is number 1, so the zeros in met_by mean a parent not met yet.
    ++walk;
    const Layer* current = &layer;
    while (current->parent) {
      const std::uint32_t p = *current->parent;
      const auto parent = by_index.find(p);
      if (parent == by_index.end()) break;
      std::size_t& met = met_by[static_cast<std::size_t>(parent->second - layers.data())];
      if (met == walk) break;
      met = walk;
      ++work_;
      // The parent goes on the left and so applies after what was gathered below it, as the loop
      // climbs from child to root.
      world = transforms[p] * world;
      current = parent->second;
    }
    return parent_transform * world;
  };

  // For a matte layer's index, the start and count of its paths in the list.
  boost::unordered_flat_map<std::uint32_t, std::pair<std::int32_t, std::int32_t>> masks;
  // Mattes go first, whatever their index, because a masked layer needs the path range of its
  // matte to be known.
  for (const bool matte_pass : {true, false}) {
    for (const std::size_t i : order) {
      const Layer& layer = layers[i];
      // A layer shows from its in point up to, but not at, its out point.
      if (layer.is_matte != matte_pass || !(layer.in_point <= t && t < layer.out_point)) continue;
      // The count is a member, so visits in nested precompositions add up. This bounds
      // compositions whose assets multiply by nesting, which the depth limit alone would let
      // through.
      if (++visits_ > kMaxLayerVisits || over_work()) return;
      const float effective = std::clamp(layer.opacity.evaluate(t) / 100.0f, 0.0f, 1.0f) * opacity;
      const std::size_t before = paths.size();
      process_layer_content_sdf(layer, world_of(layer), curves, paths, t, effective);
      const std::size_t after = paths.size();
      if (matte_pass) {
        // Matte paths stay in the list, where masked paths refer to them, but lose the flag that
        // makes them visible.
        for (std::size_t r = before; r < after; ++r) paths[r].flags &= ~kPathFlagVisible;
        if (after > before) {
          masks[layer.index] = {static_cast<std::int32_t>(before), static_cast<std::int32_t>(after - before)};
        }
        continue;
      }
      if (!layer.matte_mode || after == before) continue;
      // An explicit matte_parent takes precedence over the matte found by list order.
      const std::optional<std::uint32_t> source = layer.matte_parent ? layer.matte_parent : matte_source[i];
      const auto mask = source ? masks.find(*source) : masks.end();
      if (mask == masks.end() || mask->second.second <= 0) continue;
      const bool inverted = *layer.matte_mode == 2 || *layer.matte_mode == 4;
      for (std::size_t r = before; r < after; ++r) {
        paths[r].matte_path_start = mask->second.first;
        paths[r].matte_path_count = mask->second.second;
        if (inverted) paths[r].flags |= kPathFlagMatteInverted;
      }
    }
  }
}

std::string message(const BakeError& error) {
  switch (error.kind) {
    case BakeError::Kind::NoFrames: return "no frames";
    case BakeError::Kind::TooManyVisits:
      return fmt::format("more than {} layer visits at frame {}", kMaxLayerVisits, error.frame);
    case BakeError::Kind::FrameOverWork:
      return fmt::format("frame {} alone exceeds the bake's work budget of {} steps", error.frame, kMaxBakeWork);
    case BakeError::Kind::FrameOverBytes:
      // The shift turns bytes into MiB: 67108864 becomes 64.
      return fmt::format("frame {} alone exceeds the bake budget of {} MiB", error.frame, error.budget >> 20);
    case BakeError::Kind::DeviceCannotHold: return fmt::format("the device cannot hold the {}", error.array);
  }
  return "no frames";
}

std::size_t baked_bytes(const BakedComposition& baked) {
  return baked.curves.size() * sizeof(Vec2) + baked.paths.size() * sizeof(PathGpu) +
         baked.frames.size() * sizeof(FrameGpu) + baked.grid.size() * 4;
}

// Running out of work or bytes is an error only on the window's first frame; on a later one it
// just ends the window. Too many layer visits fail the whole bake at whichever frame they occur.
std::expected<BakedComposition, BakeError> bake_composition(const lottie::Composition& composition,
                                                            std::int64_t first, std::size_t max_bytes) {
  max_bytes = std::min(max_bytes, kMaxBakeBytes);
  const std::int64_t ipi = saturate_i32(composition.in_point), opi = saturate_i32(composition.out_point);
  const std::int64_t frames = opi - ipi;
  if (frames <= 0) return std::unexpected(BakeError{.kind = BakeError::Kind::NoFrames});
  BakedComposition baked;
  // Wraps into range, negative values included: with 60 frames, 130 becomes 10 and -5 becomes 55.
  baked.first_frame = (first % frames + frames) % frames;
  baked.total_frames = frames;
  baked.width = composition.width;
  baked.height = composition.height;
  AnimationSdfRenderer renderer(composition);
  std::vector<Vec2> curves;
  std::vector<PathGpu> paths;
  for (std::int64_t j = baked.first_frame; j < frames; ++j) {
    curves.clear();
    paths.clear();
    renderer.begin_frame();
    // j counts from the start of the composition, while layer times do not, hence the added in
    // point.
    renderer.process_layers_sdf(composition.layers, Affine{}, curves, paths, static_cast<float>(ipi + j), 1.0f);
    if (renderer.over_visits()) {
      return std::unexpected(BakeError{.kind = BakeError::Kind::TooManyVisits, .frame = j});
    }
    if (renderer.over_work()) {
      // As with bytes: the window ends before this frame, which a later bake starts from.
      if (baked.frames.empty()) {
        return std::unexpected(BakeError{.kind = BakeError::Kind::FrameOverWork, .frame = j});
      }
      break;
    }
    const auto base = static_cast<std::int32_t>(baked.curves.size() / 3);
    const auto path_start = static_cast<std::int32_t>(baked.paths.size());
    const auto grid_offset = static_cast<std::int32_t>(baked.grid.size());
    // Appended before the size check, since the grid's size is known only once it is built; a
    // frame that does not fit has its block cut off again. It also has to come before the shift
    // below, as it reads the frame's own curve positions.
    append_grid(curves, paths, baked.grid);
    // An empty array gets a dummy entry later: its room is kept. The frame table is uploaded
    // with the rest and counts as well.
    const std::size_t bytes = std::max<std::size_t>(baked.curves.size() + curves.size(), 1) * sizeof(Vec2) +
                              std::max<std::size_t>(baked.paths.size() + paths.size(), 1) * sizeof(PathGpu) +
                              (baked.frames.size() + 1) * sizeof(FrameGpu) + baked.grid.size() * 4;
    if (bytes > max_bytes) {
      // The window ends before the frame that does not fit; the player bakes the next one
      // when its playhead gets there.
      if (baked.frames.empty()) {
        return std::unexpected(BakeError{.kind = BakeError::Kind::FrameOverBytes, .frame = j, .budget = max_bytes});
      }
      baked.grid.resize(static_cast<std::size_t>(grid_offset));
      break;
    }
    baked.curves.insert(baked.curves.end(), curves.begin(), curves.end());
    for (PathGpu path : paths) {
      // Shifts positions into the shared arrays: after a first frame of 12 points, which is four
      // curves, a curve_start of 1 becomes 5. A negative matte_path_start means no matte and must
      // stay negative.
      path.curve_start += base;
      if (path.matte_path_start >= 0) path.matte_path_start += path_start;
      baked.paths.push_back(path);
    }
    baked.frames.push_back({path_start, static_cast<std::int32_t>(paths.size()), grid_offset, 0});
  }
  if (renderer.undashed_strokes() > 0) {
    static const auto logger = varkel_base::log::logger("varkel_plugin_animation::renderer_sdf");
    logger->info("{} dashed strokes drawn whole: their patterns are too fine for their outlines",
                 renderer.undashed_strokes());
  }
  // A window of blank frames still gets a curve point and a path, so neither array is empty. The
  // dummy path has no flags set, and frames without paths have a count of 0 and do not reach it.
  if (baked.curves.empty() || baked.paths.empty()) {
    baked.curves.push_back({0.0f, 0.0f});
    PathGpu dummy{};
    dummy.flags = 0;
    dummy.matte_path_start = -1;
    baked.paths.push_back(dummy);
  }
  if (baked.grid.empty()) baked.grid.assign(kGridCells, 0);
  return baked;
}

}  // namespace varkel_plugin_animation::renderer_sdf
