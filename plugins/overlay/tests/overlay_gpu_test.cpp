// The overlay driven through the plugin interface into an offscreen target.
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_overlay/render_plugin.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>

namespace varkel_plugin_overlay::renderer {
namespace {

namespace preview = varkel_core::preview;
namespace runtime = varkel_renderer::runtime;
namespace test_scene = varkel_renderer::test_scene;
using varkel_core::components::runtime_resources::LaserTrails;
using varkel_core::components::handles::HandleMode;

// With the camera at the origin and zoom 1, the target shows world x from -80 to 80 and y from -60
// to 60.
constexpr std::uint32_t kWidth = 160, kHeight = 120;

// Member order matters: the clock must exist before the overlay that takes it, and destruction
// runs backwards, so the overlay goes before the backend and the GPU handle.
struct OverlayFixture : ::testing::Test {
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  varkel_renderer::backend::WgpuBackend backend;
  // Stands at 10000 ms, so the laser points below have fixed ages and the images can be repeated.
  std::shared_ptr<varkel_base::clock::ManualClock> clock = std::make_shared<varkel_base::clock::ManualClock>(10000);
  OverlayPlugin overlay{clock};
  VoskWorld world;
  EntityId element;
  runtime::EntitySet visible;
  runtime::PreviewState preview;
  varkel_renderer::camera::Camera camera{kWidth, kHeight, 0.0f, 0.0f, 1.0f};

  void SetUp() override {
    auto shared = varkel_gpu::shared_gpu();
    ASSERT_TRUE(shared) << to_string(shared.error());
    gpu = *shared;
    // Must come before init, which is given the context the backend stores here.
    backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(*gpu));
    overlay.init(*backend.gpu_context());
    // The overlay draws only with an anchor: a selected element.
    element = world.spawn(varkel_core::components::BoundingBox{{-20, -15}, {20, 15}},
                          varkel_core::components::Transform{{0, 0}, {1, 1}, 0});
    preview.selection = {element};
  }

  // Runs the plugin's prepare alone, so a test can look at the items without drawing. The entity
  // span is empty because the plugin ignores it.
  std::vector<runtime::RenderItem> prepare() {
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.preview = &preview;
    context.visible = &visible;
    context.camera = camera;
    std::vector<runtime::RenderItem> items;
    overlay.prepare(world, {}, context, items);
    return items;
  }

  // The frame is always read back: reading waits until the GPU has run it, so no work is
  // left in flight when the process exits (the driver's shader compiler must not outlive
  // its own static state).
  std::uint32_t draw(varkel_gpu::RgbaImage* image = nullptr) {
    // Preparing comes first, as it fills the lists and buffers that the plugin's render reads
    // during draw_batches.
    const auto items = prepare();
    varkel_gpu::harness::OffscreenTarget target(*gpu, kWidth, kHeight);
    runtime::RenderPlugin* const plugins[] = {&overlay};
    const auto batches = test_scene::batches_of(items);
    const auto draws = test_scene::draw_batches(backend, {&target.colour(), kWidth, kHeight}, camera, preview,
                                                plugins, batches);
    EXPECT_TRUE(draws) << varkel_renderer::backend::to_string(draws.error());
    auto read = target.read();
    EXPECT_TRUE(read) << read.error();
    if (read && image != nullptr) *image = std::move(*read);
    // Errors the GPU raised during the frame would not show in the draw result, so they are
    // collected here, after the read has waited for the work to finish.
    EXPECT_TRUE(gpu->take_errors().empty());
    // The number of draw calls, or 0 for a failed frame, which the check above has already
    // reported.
    return draws ? *draws : 0;
  }

  void expect_reference(const char* name) {
    varkel_gpu::RgbaImage image;
    draw(&image);
    EXPECT_TRUE(varkel_gpu::harness::matches_reference(
        image, varkel_base::testing::source_path("plugins/overlay/tests/references") / name));
  }
};

TEST_F(OverlayFixture, SelectionFrameSamePixelSizeAtZoomOneAndTwo) {
  preview.overlays = {preview::SelectionBox{HandleMode::CornersAndEdges, true, -20, -15, 20, 15, 0.0f, std::nullopt}};
  expect_reference("selection_zoom1.png");
  camera.zoom = 2.0f;
  // Half the box at twice the zoom covers the same pixels: 10 * 2 = 20 and 7.5 * 2 = 15. What
  // could still differ is the size of strokes, handles and icon, which must not grow with zoom.
  preview.overlays = {
      preview::SelectionBox{HandleMode::CornersAndEdges, true, -10, -7.5f, 10, 7.5f, 0.0f, std::nullopt}};
  expect_reference("selection_zoom2.png");
}

TEST_F(OverlayFixture, MarqueeLassoGuidesAndLaser) {
  preview.overlays = {preview::ScreenRect{20, 20, 90, 70}};
  expect_reference("marquee.png");
  preview.overlays = {preview::ScreenPolyline{{{20, 90}, {60, 20}, {120, 40}, {140, 100}, {20, 90}}}};
  expect_reference("lasso.png");
  // On pixel centres: a 1.5-pixel guide then covers one pixel row mostly, not two faintly.
  preview.overlays = {preview::GuideLine{{-70, 10.5f}, {70, 10.5f}, {1, 0.2f, 0.4f, 1}},
                      preview::GuideLine{{-24.5f, -55}, {-24.5f, 55}, {1, 0.2f, 0.4f, 1}}};
  expect_reference("guides.png");
  preview.overlays.clear();
  LaserTrails trails;
  for (int i = 0; i <= 20; ++i) {
    const float a = float(i) / 20.0f * 3.0f;
    // 21 points, 40 ms apart, stamped 9000 to 9800. Against the clock they are 1000 down to 200 ms
    // old, well inside the 2000 ms a point lives.
    trails.push("u", {0.9f, 0.1f, 0.1f}, -60.0f + 6.0f * float(i), 30.0f * std::sin(a), 10000.0 - 1000 + i * 40);
  }
  world.insert_resource(std::move(trails));
  expect_reference("laser.png");
  // A live trail fades with time alone, so frames are needed even when nothing else changes.
  EXPECT_TRUE(overlay.requires_continuous_update());
}

TEST_F(OverlayFixture, BuffersGrowByPowersOfTwoAndNeverShrink) {
  // The instance and icon buffers are reserved in init; the laser buffer is made on its first
  // write and so starts at 0.
  EXPECT_EQ(overlay.instance_capacity(), 64u);
  EXPECT_EQ(overlay.icon_capacity(), 16u);
  EXPECT_EQ(overlay.laser_capacity(), 0u);
  // One more than the 64 that fit, which forces the first doubling.
  preview.overlays.assign(65, preview::StyledLine{1, {0, 0}, {10, 0}, {0, 0, 0, 1}});
  draw();
  EXPECT_EQ(overlay.instance_capacity(), 128u);

  // Two points: one segment of three quads, 18 vertices.
  LaserTrails trails;
  trails.push("u", {1, 0, 0}, 0, 0, 9990);
  trails.push("u", {1, 0, 0}, 10, 0, 9995);
  world.insert_resource(std::move(trails));
  preview.overlays.clear();
  draw();
  EXPECT_EQ(overlay.lists().laser_vertices.size(), 18u);
  EXPECT_EQ(overlay.laser_capacity(), 256u);
  // A run of 3 points curves into 17 (16 segments, 288 vertices) and one of 2 adds 18: 306.
  LaserTrails more;
  // The jump from 9020 to 9500 ms is long enough to split the five points into a run of three and
  // a run of two.
  for (const auto& [x, t] : {std::pair{0.0f, 9000.0}, {10.0f, 9010.0}, {20.0f, 9020.0}, {0.0f, 9500.0}, {9.0f, 9510.0}}) {
    more.push("u", {1, 0, 0}, x, x * 0.5f, t);
  }
  world.insert_resource(std::move(more));
  draw();
  EXPECT_EQ(overlay.lists().laser_vertices.size(), 306u);
  EXPECT_EQ(overlay.laser_capacity(), 512u);

  // Seventeen rotate icons: the icon buffer grows rather than being written past its end.
  world.remove_resource<LaserTrails>();
  preview.overlays.assign(17, preview::SelectionBox{HandleMode::None, true, 0, 0, 10, 10, 0.0f, std::nullopt});
  // 17 boxes without handles give 68 edges, drawn in one call, and the icons take the second. The
  // trail was removed above, or its ribbon would add a third.
  EXPECT_EQ(draw(), 2u);
  EXPECT_EQ(overlay.lists().icon_instances.size(), 17u);
  EXPECT_EQ(overlay.icon_capacity(), 32u);

  preview.overlays.clear();
  // An empty frame writes nothing to the buffers, so the capacities checked below stay as they
  // were.
  draw();
  EXPECT_EQ(overlay.instance_capacity(), 128u);
  EXPECT_EQ(overlay.icon_capacity(), 32u);
}

TEST_F(OverlayFixture, AThousandPrimitivesInAtMostFourDraws) {
  for (int i = 0; i < 1000; ++i) {
    const float x = float(i % 40) * 4.0f - 80.0f, y = float(i / 40) * 4.0f - 50.0f;
    switch (i % 4) {
      case 0: preview.overlays.push_back(preview::HighlightRect{x, y, x + 2, y + 2}); break;
      case 1: preview.overlays.push_back(preview::Dot{2, 1, {x, y}, {1, 1, 1, 1}, {0, 0, 1, 1}}); break;
      case 2: preview.overlays.push_back(preview::StyledLine{1, {x, y}, {x + 3, y}, {0, 0, 0, 1}}); break;
      default:
        preview.overlays.push_back(
            preview::SelectionBox{HandleMode::None, true, x, y, x + 3, y + 3, 0.0f, std::nullopt});
    }
  }
  LaserTrails trails;
  trails.push("u", {1, 0, 0}, 0, 0, 9990);
  trails.push("u", {1, 0, 0}, 10, 0, 9995);
  world.insert_resource(std::move(trails));
  // The 250 highlights are one draw in the layer pass. The ribbon, the shapes with the head dot,
  // and the 250 icons are three more in the overlay pass. The count depends on the kinds present
  // and not on how many there are.
  EXPECT_EQ(draw(), 4u);
}

TEST_F(OverlayFixture, NothingToDrawOrNoAnchorGivesNoItem) {
  // The selected element could serve as anchor here, but the lists are empty, and that is tested
  // first.
  EXPECT_TRUE(prepare().empty());
  EXPECT_EQ(draw(), 0u);
  preview.overlays = {preview::WorldRect{0, 0, 10, 10}};
  preview.selection.clear();
  EXPECT_TRUE(prepare().empty());  // uploaded, but without an anchor no item
  visible.insert(element);         // a visible entity anchors it too
  const auto anchored = prepare();
  ASSERT_EQ(anchored.size(), 1u);
  EXPECT_EQ(anchored[0].entity, element);
  EXPECT_EQ(anchored[0].pass, kOverlayPass);
  EXPECT_EQ(anchored[0].layer, 2);
  EXPECT_EQ(anchored[0].z, 4294967295);
}

}  // namespace
}  // namespace varkel_plugin_overlay::renderer
