// The grid drawn through the plugin interface into an offscreen target.
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_plugin_grid/components.hpp>
#include <varkel_plugin_grid/render_plugin.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>

namespace varkel_plugin_grid::renderer {
namespace {

using varkel_base::json::Json;
namespace runtime = varkel_renderer::runtime;
namespace test_scene = varkel_renderer::test_scene;

constexpr std::uint32_t kWidth = 160, kHeight = 120;

// Each test gets a fresh plugin, world and camera. A frame goes from prepare, which turns the grid
// entity into render items, through batches to a draw into an offscreen target that is read back
// as an image. Tests change the camera or the configuration between frames and keep the same
// plugin, so what it holds from one frame carries over to the next.
struct GridFixture : ::testing::Test {
  // Declared first, so it is released after the backend and the plugin, which are destroyed in
  // reverse order.
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  varkel_renderer::backend::WgpuBackend backend;
  GridPlugin plugin;
  VoskWorld world;
  EntityId grid_entity;
  varkel_renderer::camera::Camera camera{kWidth, kHeight, 13.0f, -7.0f, 1.0f};

  void SetUp() override {
    auto shared = varkel_gpu::shared_gpu();
    // A fatal failure here ends SetUp and the test body is not run, so no test uses a null gpu.
    ASSERT_TRUE(shared) << to_string(shared.error());
    gpu = *shared;
    backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(*gpu));
    // Has to come before any prepare: a plugin that was not initialised yields no items, as the
    // last test shows.
    plugin.init(*backend.gpu_context());
    grid_entity = world.spawn(components::Grid{});
  }

  // The camera is copied at each call, so a context made before a camera change keeps the old
  // view.
  runtime::PrepareContext prepare_context() const {
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.camera = camera;
    return context;
  }

  std::vector<runtime::RenderItem> prepare() {
    auto context = prepare_context();
    std::vector<runtime::RenderItem> items;
    const EntityId entities[] = {grid_entity};
    plugin.prepare(world, entities, context, items);
    return items;
  }

  // Draws one frame with the current camera and configuration. The draw count is written only when
  // a pointer is given and the draw succeeded; otherwise the caller's value stays as it was.
  varkel_gpu::RgbaImage draw(std::uint32_t* draw_calls = nullptr) {
    const auto items = prepare();
    EXPECT_EQ(items.size(), 1u);
    varkel_gpu::harness::OffscreenTarget target(*gpu, kWidth, kHeight);
    const runtime::PreviewState preview;
    runtime::RenderPlugin* const plugins[] = {&plugin};
    const auto batches = test_scene::batches_of(items);
    const auto draws = test_scene::draw_batches(backend, {&target.colour(), kWidth, kHeight}, camera, preview,
                                                plugins, batches);
    EXPECT_TRUE(draws) << varkel_renderer::backend::to_string(draws.error());
    if (draw_calls != nullptr && draws) *draw_calls = *draws;
    auto image = target.read();
    EXPECT_TRUE(image) << image.error();
    // Checked after the readback, so errors from both drawing and reading count against this
    // frame.
    EXPECT_TRUE(gpu->take_errors().empty());
    return image ? *image : varkel_gpu::RgbaImage{};
  }
};

std::filesystem::path reference(const char* name) { return varkel_base::testing::source_path("plugins/grid/tests/references") / name; }

TEST_F(GridFixture, LinesAtTwoZooms) {
  std::uint32_t draws = 0;
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(draw(&draws), reference("grid_lines.png")));
  EXPECT_EQ(draws, 1u);
  camera.zoom = 4.0f;
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(draw(&draws), reference("grid_lines_zoom4.png")));
  EXPECT_EQ(draws, 1u);  // one three-vertex draw whatever the zoom
}

TEST_F(GridFixture, DotsAndNone) {
  plugin.configure(Json::parse(R"({"gridType": "dots", "backgroundColor": "#FFFFFF"})"));
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(draw(), reference("grid_dots.png")));
  plugin.configure(Json::parse(R"({"gridType": "none", "backgroundColor": "#336699"})"));
  const auto image = draw();
  // Fatal, so that no pixel is looked up in an image of another size, such as the default one
  // returned after a failed read.
  ASSERT_EQ(image.width, kWidth);
  // Only the background: every pixel alike.
  for (std::uint32_t y = 0; y < kHeight; y += 7) {
    // The steps of 7 and 5 sample 18 rows of 32 pixels, 576 in all, each compared by its four
    // bytes with the corner pixel.
    for (std::uint32_t x = 0; x < kWidth; x += 5) {
      ASSERT_EQ(std::memcmp(image.pixel(x, y), image.pixel(0, 0), 4), 0) << x << "," << y;
    }
  }
}

// The first number of stats rises when the camera changes and the second when the grid settings
// do, so the two uploads are tracked apart.
TEST_F(GridFixture, SecondIdenticalFrameUploadsNothing) {
  (void)prepare();
  EXPECT_EQ(plugin.stats(), (std::array<std::uint32_t, 2>{1, 1}));
  (void)prepare();
  EXPECT_EQ(plugin.stats(), (std::array<std::uint32_t, 2>{1, 1}));
  camera.centre_x += 1.0f;  // the camera alone: spacing unchanged
  (void)prepare();
  EXPECT_EQ(plugin.stats(), (std::array<std::uint32_t, 2>{2, 1}));
  // Going from lines to dots changes the settings while the camera stays put, so only the second
  // number moves.
  plugin.configure(Json::parse(R"({"gridType": "dots"})"));
  (void)prepare();
  EXPECT_EQ(plugin.stats(), (std::array<std::uint32_t, 2>{2, 2}));
}

TEST_F(GridFixture, ItemPerGridEntityWithItsBounds) {
  const EntityId plain = world.spawn_empty();
  const varkel_core::components::BoundingBox box{{-5, -5}, {5, 5}};
  ASSERT_TRUE(world.insert(grid_entity, box));
  auto context = prepare_context();
  std::vector<runtime::RenderItem> items;
  // The entity without a Grid component comes first, so the single item must come from the
  // component and not from the position in the list.
  const EntityId entities[] = {plain, grid_entity};
  plugin.prepare(world, entities, context, items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].entity, grid_entity);
  EXPECT_EQ(items[0].plugin_id, "grid");
  EXPECT_EQ(items[0].bounds, box);
  EXPECT_EQ(items[0].layer, 1);

  GridPlugin uninitialised;
  // Emptied so that the check below speaks only of the second prepare.
  items.clear();
  uninitialised.prepare(world, entities, context, items);
  EXPECT_TRUE(items.empty());
}

}  // namespace
}  // namespace varkel_plugin_grid::renderer
