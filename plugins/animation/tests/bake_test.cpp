// Frames baked into path records: drawing order, time windows, parents, mattes,
// precompositions, the paint rules of a group, and the packed arrays with their grids and
// limits.
#include <varkel_plugin_animation/renderer_sdf/bake.hpp>

#include <gtest/gtest.h>

namespace varkel_plugin_animation::renderer_sdf {
namespace {

using namespace lottie;

Fill fill_of(Color color) { return {{color}, {100.0f}, 1}; }
Rect rect_of(Vec2 at, Vec2 size) { return {{at}, {size}, {0.0f}}; }

Layer shape_layer(std::uint32_t index, std::vector<Shape> shapes) {
  Layer layer;
  layer.index = index;
  layer.in_point = 0.0f;
  layer.out_point = 100.0f;
  layer.content = Shapes{{ShapeGroup{"g", std::move(shapes), std::nullopt}}};
  return layer;
}

Composition comp(std::vector<Layer> layers, float in = 0.0f, float out = 1.0f) {
  Composition c;
  c.layers = std::move(layers);
  c.in_point = in;
  c.out_point = out;
  c.width = 200.0f;
  c.height = 100.0f;
  return c;
}

// The records of one frame at t.
std::vector<PathGpu> frame(const Composition& c, float t) {
  AnimationSdfRenderer renderer(c);
  std::vector<Vec2> curves;
  std::vector<PathGpu> paths;
  renderer.process_layers_sdf(c.layers, Affine{}, curves, paths, t, 1.0f);
  return paths;
}

const Color kRed{1, 0, 0}, kBlue{0, 0, 1};

TEST(AnimationBake, LayersInDrawingOrderAndTime) {
  const Composition two = comp({shape_layer(1, {rect_of({10, 10}, {4, 4}), fill_of(kRed)}),
                                shape_layer(2, {rect_of({10, 10}, {4, 4}), fill_of(kBlue)})});
  const auto paths = frame(two, 0.0f);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].color[2], 1.0f);  // the bottom layer, index 2, first
  const Composition unnumbered = comp({shape_layer(0, {rect_of({0, 0}, {4, 4}), fill_of(kRed)}),
                                       shape_layer(0, {rect_of({0, 0}, {4, 4}), fill_of(kBlue)})});
  EXPECT_EQ(frame(unnumbered, 0.0f)[0].color[0], 1.0f);

  Composition windowed = comp({shape_layer(1, {rect_of({0, 0}, {4, 4}), fill_of(kRed)})});
  windowed.layers[0].in_point = 10.0f;
  windowed.layers[0].out_point = 20.0f;
  EXPECT_EQ(frame(windowed, 9.0f).size(), 0u);
  EXPECT_EQ(frame(windowed, 10.0f).size(), 1u);
  EXPECT_EQ(frame(windowed, 19.0f).size(), 1u);
  EXPECT_EQ(frame(windowed, 20.0f).size(), 0u);

  Composition looped = comp({shape_layer(1, {rect_of({0, 0}, {4, 4}), fill_of(kRed)}),
                             shape_layer(2, {rect_of({0, 0}, {4, 4}), fill_of(kRed)})});
  looped.layers[0].parent = 2;
  looped.layers[1].parent = 1;
  EXPECT_EQ(frame(looped, 0.0f).size(), 2u);  // the chain is cut, nothing hangs
  Layer solid = shape_layer(3, {});
  solid.content = Solid{};
  EXPECT_EQ(frame(comp({solid}), 0.0f).size(), 0u);
}

TEST(AnimationBake, MattesMaskTheirTargets) {
  Layer source = shape_layer(1, {rect_of({0, 0}, {4, 4}), fill_of(kRed)});
  source.is_matte = true;
  Layer target = shape_layer(2, {rect_of({0, 0}, {8, 8}), fill_of(kBlue)});
  target.matte_mode = 2;
  const auto paths = frame(comp({source, target}), 0.0f);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].flags, 0u);  // the mask is not drawn itself
  EXPECT_EQ(paths[1].matte_path_start, 0);
  EXPECT_EQ(paths[1].matte_path_count, 1);
  EXPECT_EQ(paths[1].flags, kPathFlagVisible | kPathFlagMatteInverted);
  source.out_point = 0.0f;  // the mask draws nothing at this frame
  EXPECT_EQ(frame(comp({source, target}), 0.0f).back().matte_path_count, 0);
}

TEST(AnimationBake, GroupsPaintTheirOutlines) {
  const auto order = frame(comp({shape_layer(1, {rect_of({0, 0}, {4, 4}), Ellipse{{Vec2{0, 0}}, {Vec2{4, 4}}},
                                                 fill_of(kRed)})}),
                           0.0f);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].curve_count, 12);  // the ellipse first: four quarter circles of three pieces
  EXPECT_EQ(order[1].curve_count, 4);
  const auto first_fill = frame(comp({shape_layer(1, {fill_of(kRed), fill_of(kBlue), rect_of({0, 0}, {4, 4})})}), 0.0f);
  EXPECT_EQ(first_fill[0].color, (std::array<float, 4>{1, 0, 0, 1}));

  Layer scaled = shape_layer(1, {rect_of({0, 0}, {4, 4}), Stroke{{kRed}, {100.0f}, {2.0f}, std::nullopt, 1, 1, 0}});
  scaled.transform.scale = {Vec2{50.0f, 50.0f}};
  EXPECT_FLOAT_EQ(frame(comp({scaled}), 0.0f)[0].stroke_width, 0.005f);

  Path open;
  open.path = {BezierPath{{{0, 0}, {10, 0}, {10, 10}}, {{}, {}, {}}, {{}, {}, {}}, false}};
  const auto both = frame(comp({shape_layer(1, {open, fill_of(kRed), Stroke{{kBlue}, {100.0f}, {1.0f}, std::nullopt,
                                                                             2, 1, 0}})}),
                          0.0f);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].curve_count, 3);  // the fill over the closed copy
  EXPECT_EQ(both[1].curve_count, 2);  // the stroke over the open path
  EXPECT_EQ(both[1].line_cap, kLineCapRound);
}

TEST(AnimationBake, PrecompositionsShiftTimeAndStopAtCycles) {
  Layer inner = shape_layer(1, {rect_of({0, 0}, {4, 4}), fill_of(kRed)});
  inner.out_point = 1.0f;  // only its frame 0
  Layer outer;
  outer.index = 1;
  outer.out_point = 100.0f;
  outer.start_time = 5.0f;
  outer.content = Precomp{"a"};
  Composition c = comp({outer});
  c.assets.push_back({"a", {inner}});
  EXPECT_EQ(frame(c, 4.0f).size(), 0u);
  EXPECT_EQ(frame(c, 5.0f).size(), 1u);
  EXPECT_EQ(frame(c, 6.0f).size(), 0u);
  // An asset that shows itself is entered once.
  Composition self = comp({outer});
  Layer again = outer;
  again.start_time = 0.0f;
  self.assets.push_back({"a", {again, shape_layer(2, {rect_of({0, 0}, {4, 4}), fill_of(kRed)})}});
  EXPECT_EQ(frame(self, 5.0f).size(), 1u);
}

TEST(AnimationBake, FramesGridsAndLimits) {
  const Layer square = shape_layer(1, {rect_of({100, 50}, {200, 100}), fill_of(kRed)});
  for (const auto& [in, out, count] : {std::tuple{0.0f, 60.0f, 60u}, {0.9f, 60.9f, 60u}}) {
    EXPECT_EQ(bake_composition(comp({square}, in, out))->frames.size(), count);
  }
  EXPECT_EQ(message(bake_composition(comp({square}, 5.0f, 5.0f)).error()), "no frames");
  // Longer than the byte budget holds: a window of frames from the one asked for, which wraps;
  // every array uploaded counts.
  const auto bytes = [](const BakedComposition& b) { return baked_bytes(b); };
  for (const auto& [in, out, first, expected_first] :
       {std::tuple{0.0f, 1e9f, std::int64_t{0}, std::int64_t{0}},
        {0.0f, 1e9f, std::int64_t{400'000'000}, std::int64_t{400'000'000}},
        {-2e9f, 2e9f, std::int64_t{-1}, std::int64_t{3'999'999'999}}}) {
    const auto window = bake_composition(comp({square}, in, out), first);
    ASSERT_TRUE(window) << first;
    EXPECT_EQ(window->first_frame, expected_first);
    EXPECT_EQ(window->total_frames, static_cast<std::int64_t>(out) - static_cast<std::int64_t>(in));
    EXPECT_GE(window->frames.size(), expected_first == 3'999'999'999 ? 1u : 1000u);
    EXPECT_LE(bytes(*window), kMaxBakeBytes);
    // No block of a frame left out: the last frame's block ends the grid.
    const auto last = static_cast<std::size_t>(window->frames.back().grid_offset) + kGridCells;
    const std::size_t last_cell = last + window->grid[last - 1];
    EXPECT_EQ(window->grid.size(), last_cell + 1 + window->grid[last_cell]);
  }
  // What the board's budget leaves bounds the window: a shorter one, or none when a frame
  // alone does not fit.
  const auto left = bake_composition(comp({square}, 0.0f, 1e9f), 0, std::size_t{1} << 20);
  ASSERT_TRUE(left);
  EXPECT_LE(bytes(*left), std::size_t{1} << 20);
  EXPECT_GE(left->frames.size(), 50u);
  EXPECT_EQ(message(bake_composition(comp({square}, 0.0f, 60.0f), 0, 1000).error()),
            "frame 0 alone exceeds the bake budget of 0 MiB");

  const auto whole = bake_composition(comp({square}));
  ASSERT_TRUE(whole);
  for (std::uint32_t c = 0; c < kGridCells; ++c) {
    const std::uint32_t at = kGridCells + whole->grid[c];
    ASSERT_EQ(whole->grid[at], 1u) << c;
  }
  // A box over x 0.40 … 0.45, y 0.10 … 0.20 of the unit square.
  const auto small = bake_composition(comp({shape_layer(1, {rect_of({85, 15}, {10, 10}), fill_of(kRed)})}));
  std::vector<std::uint32_t> listed;
  for (std::uint32_t c = 0; c < kGridCells; ++c) {
    if (small->grid[kGridCells + small->grid[c]] > 0) listed.push_back(c);
  }
  EXPECT_EQ(listed.front(), 3u * kGridSide + 12u);
  EXPECT_EQ(listed.back(), 7u * kGridSide + 15u);
  EXPECT_EQ(listed.size(), 5u * 4u);

  std::vector<Shape> many;
  for (int i = 0; i < 70; ++i) many.push_back(Group{ShapeGroup{"", {rect_of({100, 50}, {4, 4}), fill_of(kRed)}, {}}});
  const auto crowded = bake_composition(comp({shape_layer(1, many)}));
  const std::uint32_t cell = 16 * kGridSide + 16, at = kGridCells + crowded->grid[cell];
  ASSERT_EQ(crowded->grid[at], kMaxPathsPerCell);
  EXPECT_EQ(crowded->grid[at + 1], 6u);  // the six lowest were dropped

  const auto empty = bake_composition(comp({}, 0.0f, 2.0f));
  EXPECT_EQ(empty->curves.size(), 1u);
  EXPECT_EQ(empty->paths.size(), 1u);
  EXPECT_EQ(empty->paths[0].matte_path_start, -1);
  EXPECT_EQ(empty->grid.size(), 2u * 2u * kGridCells);
  EXPECT_EQ(empty->grid[kGridCells - 1], kGridCells - 1);

  // A mask referenced in a later frame points into the whole array.
  Layer source = square;
  source.is_matte = true;
  Layer target = square;
  target.index = 2;
  target.matte_mode = 1;
  const auto masked = bake_composition(comp({source, target}, 0.0f, 4.0f));
  EXPECT_EQ(masked->paths[masked->frames[3].path_start + 1].matte_path_start, masked->frames[3].path_start);

  // Ten layers a level, nine levels of precompositions: refused by the visit budget.
  Composition deep = comp({});
  const auto level_layers = [](int level) {
    std::vector<Layer> layers;
    for (std::uint32_t i = 0; i < 10; ++i) {
      Layer layer;
      layer.index = i;
      layer.out_point = 100.0f;
      layer.content = level == 8 ? LayerContent{Solid{}} : LayerContent{Precomp{std::to_string(level + 1)}};
      layers.push_back(layer);
    }
    return layers;
  };
  deep.layers = level_layers(0);
  for (int level = 1; level <= 8; ++level) deep.assets.push_back({std::to_string(level), level_layers(level)});
  const auto refused = bake_composition(deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(message(refused.error()), "more than 20000 layer visits at frame 0");
}

// Small files whose frames cost far more than the bytes they bake: the work budget ends the
// window early, or refuses a frame that alone passes it.
TEST(AnimationBake, WorkBudgetBoundsABake) {
  // Ten thousand layers showing one precomposition of a hundred fills with nothing to fill:
  // about a million steps a frame and no bytes.
  Composition fills = comp({}, 0.0f, 8192.0f);
  for (std::uint32_t i = 0; i < 9999; ++i) {
    Layer layer;
    layer.index = i;
    layer.out_point = 1e9f;
    layer.content = Precomp{"a"};
    fills.layers.push_back(layer);
  }
  fills.assets.push_back({"a", {shape_layer(1, std::vector<Shape>(100, Shape{fill_of(kRed)}))}});
  const auto window = bake_composition(fills);
  ASSERT_TRUE(window);
  EXPECT_GE(window->frames.size(), 8u);
  EXPECT_LE(window->frames.size(), 17u);
  EXPECT_EQ(window->total_frames, 8192);

  // Twenty thousand layers, each the parent of the next: every layer walks its chain.
  Composition chain = comp({});
  for (std::uint32_t i = 0; i < 20000; ++i) {
    Layer layer;
    layer.index = i;
    if (i > 0) layer.parent = i - 1;
    layer.out_point = 1e9f;
    layer.content = Solid{};
    chain.layers.push_back(layer);
  }
  const auto refused = bake_composition(chain);
  ASSERT_FALSE(refused);
  EXPECT_EQ(message(refused.error()), "frame 0 alone exceeds the bake's work budget of 16777216 steps");
  // A shorter chain is walked whole.
  chain.layers.resize(2000);
  EXPECT_TRUE(bake_composition(chain));
}

}  // namespace
}  // namespace varkel_plugin_animation::renderer_sdf
