// Lines drawn through the plugin interface into an offscreen sRGB target. Strokes are
// translucent mid-tones, so a join covered twice shows darker and a blend slip shows.
#include <varkel_plugin_line_element/render_plugin.hpp>
#include <varkel_base/testing/paths.hpp>

#include <filesystem>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/handles.hpp>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>

namespace varkel_plugin_line_element::plugin {
namespace {

using namespace components;
namespace runtime = varkel_renderer::runtime;
namespace test_scene = varkel_renderer::test_scene;

// Resolved from the source tree, so the test doesn't depend on the directory it is run from.
std::filesystem::path reference(const char* name) { return varkel_base::testing::source_path("elements/line-element/tests/references") / name; }

constexpr Color kTeal{0.1f, 0.5f, 0.55f, 0.6f};
constexpr Color kPlum{0.55f, 0.25f, 0.5f, 0.6f};
constexpr Color kInk{0.15f, 0.15f, 0.3f, 0.8f};

// Draws scenes the way a host would: add fills the world and the draw list, draw runs the plugin's
// prepare step, batches its items and reads the pixels back, and each test compares the image with
// a stored reference.
struct LineFixture : ::testing::Test {
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  varkel_renderer::backend::WgpuBackend backend;
  LineElementPlugin plugin;
  VoskWorld world;
  // What prepare is given to draw. An entity spawned in the world without being listed here
  // wouldn't be passed on, which is why the tests go through add.
  std::vector<EntityId> entities;
  std::uint32_t width = 480, height = 300;
  // Repeats the target's width and height, so the sizes have to be changed together. The scenes
  // keep their points within 240 of the origin in x and 150 in y.
  varkel_renderer::camera::Camera camera{480, 300, 0.0f, 0.0f, 1.0f};

  // The order matters: the backend needs the device before it can hand out the context that the
  // plugin is initialised with, and the line renderer is expected only after that.
  void SetUp() override {
    auto shared = varkel_gpu::shared_gpu();
    // If no device can be had the test fails here with the reason; it isn't skipped.
    ASSERT_TRUE(shared) << to_string(shared.error());
    gpu = *shared;
    backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(*gpu));
    plugin.init(*backend.gpu_context());
    ASSERT_NE(plugin.line_renderer(), nullptr);
    // Catches errors raised while the plugin sets itself up, so that those found in draw come from
    // the drawing.
    ASSERT_TRUE(gpu->take_errors().empty());
  }

  static LineGeometry line(Vec2 a, Vec2 b, Color color, float thickness,
                           LineElementPattern pattern = LineElementPattern::Solid) {
    LineGeometry l;
    l.start = a;
    l.end = b;
    l.color = color;
    l.thickness = thickness;
    l.pattern = pattern;
    return l;
  }
  static PolylineGeometry polyline(std::vector<Vec2> points, Color color, float thickness) {
    PolylineGeometry p;
    p.points = std::move(points);
    p.color = color;
    p.thickness = thickness;
    return p;
  }

  // Returns the id so that a test can attach more components, such as a gap or a box, before draw
  // reads the world.
  template <class T>
  EntityId add(T record) {
    const EntityId e = world.spawn(std::move(record));
    entities.push_back(e);
    return e;
  }

  varkel_gpu::RgbaImage draw(const runtime::PreviewState& preview = {}) {
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.camera = camera;
    // Only a pointer is kept. The preview, even the default argument, lives until draw returns,
    // which is as long as the context needs it.
    context.preview = &preview;
    std::vector<runtime::RenderItem> items;
    plugin.prepare(world, entities, context, items);
    const auto batches = test_scene::batches_of(items);
    varkel_gpu::harness::OffscreenTarget target(*gpu, width, height);
    // The batches come from items this plugin prepared, so the same instance has to be passed for
    // drawing.
    runtime::RenderPlugin* const plugins[] = {&plugin};
    const auto drawn = test_scene::draw_batches(backend, {&target.colour(), width, height, {1, 1, 1, 1}}, camera,
                                                preview, plugins, batches);
    EXPECT_TRUE(drawn);
    auto image = target.read();
    EXPECT_TRUE(image) << image.error();
    // Device errors are collected apart from the return values, so they are checked once the
    // read-back has finished.
    EXPECT_TRUE(gpu->take_errors().empty());
    // After a failed read an empty image goes to the comparison, since there is no value to
    // dereference.
    return image ? *image : varkel_gpu::RgbaImage{};
  }
};

// Four patterns straight and curved, flat against round caps, and a curved thin line.
TEST_F(LineFixture, PatternsAndCaps) {
  const LineElementPattern patterns[] = {LineElementPattern::Solid, LineElementPattern::Dashed,
                                         LineElementPattern::Dotted, LineElementPattern::Wavy};
  for (int i = 0; i < 4; ++i) {
    // The step isn't a whole number, so the rows start at -120.5, -86.25, -52 and -17.75 and cover
    // different sub-pixel positions.
    const float y = -120.5f + static_cast<float>(i) * 34.25f;
    add(line({-220.5f, y}, {-20.25f, y + 6.0f}, i % 2 == 0 ? kTeal : kPlum, 6.0f, patterns[i]));
    LineGeometry curve = line({10.5f, y + 10.0f}, {220.5f, y + 10.0f}, i % 2 == 0 ? kPlum : kTeal, 5.0f, patterns[i]);
    // One control lies above and one below the line through the ends, so the curve bends both ways
    // and its pattern has to follow a change of direction.
    curve.ctrl1 = Vec2{70.0f, y - 30.0f};
    curve.ctrl2 = Vec2{160.0f, y + 40.0f};
    add(curve);
  }
  add(line({-220.5f, 40.5f}, {-40.5f, 40.5f}, kInk, 14.0f));  // flat, anti-aliased ends
  // Same length, thickness and colour as the flat line above it, so the two differ only in their
  // caps.
  PolylineGeometry round = polyline({{-220.5f, 80.5f}, {-40.5f, 80.5f}}, kInk, 14.0f);
  round.round_caps = true;
  add(round);
  add(line({-220.5f, 110.25f}, {-40.5f, 125.75f}, kPlum, 0.5f));  // thin: faded, not narrower than a pixel
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(draw(), reference("patterns_caps.png")));
}

// Straight junctions clipped on the bisector, corner fills of handled polylines, rounded
// joints, a closed path and dashed per-segment periods.
TEST_F(LineFixture, JunctionsCornerFillsAndRoundedJoints) {
  add(polyline({{-220.25f, -110.5f}, {-150.25f, -40.5f}, {-80.25f, -110.5f}, {-20.25f, -60.5f}}, kTeal, 12.0f));
  // The path is closed by repeating its first point as the last, so the seam at {20.25, -120.5}
  // has to be joined like the other corners.
  PolylineGeometry closed = polyline({{20.25f, -120.5f}, {120.25f, -120.5f}, {70.25f, -30.5f}, {20.25f, -120.5f}},
                                     kPlum, 10.0f);
  add(closed);
  PolylineGeometry handled = polyline({{150.5f, -110.5f}, {200.5f, -40.5f}, {230.5f, -110.5f}}, kTeal, 12.0f);
  // One entry per point, as offsets from it, with the unused outer handles empty. At the middle
  // point the curve arrives along {5, 20} and leaves along {5, -20}; the directions differ, so a
  // real corner remains to be filled.
  handled.handles = HandleList{{{}, Vec2{10, 10}}, {Vec2{-5, -20}, Vec2{5, -20}}, {Vec2{0, 10}, {}}};
  add(handled);
  // Holds a right angle and then a sharper turn back, so rounding is tested on two different
  // angles.
  PolylineGeometry rounded = polyline({{-220.5f, 20.5f}, {-120.5f, 20.5f}, {-120.5f, 110.5f}, {-40.5f, 60.5f}},
                                      kPlum, 10.0f);
  rounded.joint_rounded = true;
  add(rounded);
  // The legs are 100, 90 and 110 long, so dashes fitted to each segment have three different
  // lengths to work with.
  PolylineGeometry dashed = polyline({{10.5f, 20.5f}, {110.5f, 20.5f}, {110.5f, 110.5f}, {220.5f, 110.5f}}, kInk, 6.0f);
  dashed.pattern = LineElementPattern::Dashed;
  add(dashed);
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(draw(), reference("junctions.png")));
}

// Six arrow styles at both ends of straight and curved lines, and a label gap.
TEST_F(LineFixture, ArrowStylesAndLabelGap) {
  for (int s = 0; s < 6; ++s) {
    const float y = -125.5f + static_cast<float>(s) * 36.5f;
    LineGeometry straight = line({-210.5f, y}, {-30.5f, y + 8.0f}, s % 2 == 0 ? kTeal : kPlum, 4.0f);
    straight.arrow_mode = ArrowMode::Both;
    // The cast relies on the styles being numbered 0 to 5 without gaps; a style added in between
    // would change what each row shows.
    straight.arrow_style = static_cast<ArrowStyle>(s);
    add(straight);
    LineGeometry curve = line({10.5f, y + 12.0f}, {200.5f, y + 12.0f}, s % 2 == 0 ? kPlum : kTeal, 3.0f);
    curve.ctrl1 = Vec2{60.0f, y - 15.0f};
    curve.ctrl2 = Vec2{150.0f, y + 40.0f};
    // The straight line carries arrows at both ends, the curve only at its end, so both modes are
    // drawn with each style.
    curve.arrow_mode = ArrowMode::End;
    curve.arrow_style = static_cast<ArrowStyle>(s);
    add(curve);
  }
  const EntityId gapped = add(line({-210.5f, 120.5f}, {200.5f, 135.5f}, kInk, 8.0f));
  // The gap has no label entity and must still be cut. With 0.4 of the way along, it is centred
  // near x = -210.5 + 0.4·411 = -46.1, y = 126.5.
  world.put(gapped, LineGap{30.0f, 12.0f, std::nullopt, 0.4f, 0.0f});
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(draw(), reference("arrows_gap.png")));
}

// A selected curve whose middle is dragged: drawn through the pointer, with its thin blue
// outline, white end dots and the blue middle dot under the pointer; the unselected
// polyline beside it shows no dots.
TEST_F(LineFixture, SelectedCurveMidDragWithItsDots) {
  LineGeometry curve = line({-180.5f, 60.5f}, {170.5f, 40.5f}, kTeal, 6.0f);
  curve.ctrl1 = Vec2{-80.0f, -60.0f};
  curve.ctrl2 = Vec2{60.0f, 120.0f};
  const EntityId selected = add(curve);
  // Set by hand and not computed from the curve. No transform is added, so the entity is drawn
  // without a position, turn or scale of its own.
  world.put(selected, varkel_core::components::BoundingBox{{-200, -100}, {200, 130}});
  add(polyline({{-200.5f, -120.5f}, {-60.5f, -60.5f}, {80.5f, -120.5f}}, kPlum, 5.0f));
  runtime::PreviewState preview;
  // Only the curve is listed, which is what separates it from the polyline when the dots are
  // drawn.
  preview.selection = {selected};
  // The box centre is (0, 15): the pointer is at (20, -45) on the board.
  preview.set_custom(varkel_core::preview::kHandleEditPreviewKey,
                     varkel_core::components::handles::HandleEditPreview{selected, 2, {20.0f, -45.0f}});
  // Nothing is applied to the world: the stored curve keeps its old controls, and the dragged
  // shape in the image comes from the preview record alone.
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(draw(preview), reference("selected_curve_drag.png")));
}

}  // namespace
}  // namespace varkel_plugin_line_element::plugin
