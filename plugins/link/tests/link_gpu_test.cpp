// Badges and favicons as the GPU draws them: one call for every badge, one more per favicon,
// and the card's margin left untouched where its shadow does not reach.
#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_link/factory.hpp>
#include <varkel_plugin_link/render_plugin.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>

namespace varkel_plugin_link::render {
namespace {

using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
namespace runtime = varkel_renderer::runtime;
namespace test_scene = varkel_renderer::test_scene;

// The target has the size of the camera's view, and the camera is centred on (200,150) at zoom 1,
// so a pixel read back has the same coordinates as the world.
constexpr std::uint32_t kWidth = 400;
constexpr std::uint32_t kHeight = 300;
constexpr const char* kFavicon = "https://icons.example/b.png";

// Draws with the real GPU but fetches nothing: the plugin's fetch function is empty, and a test
// plays its part by pushing pixels into the pending queue.
struct LinkGpu : ::testing::Test {
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  varkel_renderer::backend::WgpuBackend backend;
  LinkRenderPlugin plugin{[](std::string, PendingQueue, FailureQueue) {}};
  VoskWorld world;
  std::vector<EntityId> entities;
  runtime::PreviewState preview;
  varkel_renderer::camera::Camera camera{kWidth, kHeight, 200, 150, 1};

  void SetUp() override {
    auto shared = varkel_gpu::shared_gpu();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a GPU.
    ASSERT_TRUE(shared) << to_string(shared.error());
    gpu = *shared;
    backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(*gpu));
    // The backend must have its context first, since init is handed that one. Taking the errors
    // afterwards also empties them, so a later check reports only what drawing caused.
    plugin.init(*backend.gpu_context());
    ASSERT_TRUE(gpu->take_errors().empty());
  }

  // Elements are 100 units square with their top at 20, so a badge covers y from 24 to 48 and ends
  // 4 pixels before the element's right edge.
  void link(float x, Json record) {
    const EntityId e = world.spawn_empty();
    world.put_all(e, Transform{{x, 20}, {1, 1}, 0, 0}, BoundingBox{{0, 0}, {100, 100}});
    (void)factory::LinkFactory().add_to_entity(world, e, record);
    entities.push_back(e);
  }

  // Besides collecting the items, this is the step that turns pixels waiting in the pending queue
  // into a texture, so a test calls it again after pushing some.
  std::vector<runtime::RenderItem> prepare() {
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.preview = &preview;
    context.camera = camera;
    std::vector<runtime::RenderItem> items;
    plugin.prepare(world, entities, context, items);
    return items;
  }

  // The frame's draw calls and what reached the target.
  std::pair<std::uint32_t, varkel_gpu::RgbaImage> draw(std::vector<runtime::RenderItem> items) {
    const auto batches = test_scene::batches_of(std::move(items));
    varkel_gpu::harness::OffscreenTarget target(*gpu, kWidth, kHeight);
    runtime::RenderPlugin* plugins[] = {&plugin};
    // The target is cleared to transparent black, so a pixel that nothing was drawn on reads as
    // four zeros.
    const auto calls =
        test_scene::draw_batches(backend, {&target.colour(), kWidth, kHeight, {0, 0, 0, 0}}, camera, preview, plugins, batches);
    // Expectations that don't return are used because the function has a value to give back; on
    // failure it is zero calls and an empty image.
    EXPECT_TRUE(calls);
    auto image = target.read();
    EXPECT_TRUE(image) << image.error();
    EXPECT_TRUE(gpu->take_errors().empty());
    return {calls.value_or(0), image ? *image : varkel_gpu::RgbaImage{}};
  }
};

// Widened to int so that a failed comparison prints numbers and not characters.
std::array<int, 4> at(const varkel_gpu::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST_F(LinkGpu, ThreeBadgesAndOneFavicon) {
  // The three badges cover x from 92 to 116, 212 to 236 and 332 to 356. The first link is internal
  // and the other two external, of which only the middle one has a favicon.
  link(20, Json{{"url", "/board/x"}});
  link(140, Json{{"url", "https://web.example/"}, {"faviconUrl", kFavicon}});
  link(260, Json{{"url", "https://web.example/"}});
  (void)prepare();
  // The first prepare entered the URL in the table as wanted; the pixels pushed next are the
  // result for that entry.
  ASSERT_NE(plugin.favicon(kFavicon), nullptr);
  plugin.pending_queue()->push_back({kFavicon, std::vector<std::uint8_t>(16 * 16 * 4, 0), 16, 16});
  // Sets red and alpha in each pixel, which makes the zeroed picture opaque red.
  for (std::size_t i = 0; i < 16 * 16; ++i) plugin.pending_queue()->back().pixels[i * 4] = 255, plugin.pending_queue()->back().pixels[i * 4 + 3] = 255;
  const auto items = prepare();
  // Three badges share a single item, placed at the first linked element.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].entity, entities[0]);
  EXPECT_EQ(items[0].z, -2);
  EXPECT_EQ(items[0].layer, 2);
  ASSERT_TRUE(std::holds_alternative<FaviconReady>(*plugin.favicon(kFavicon)));
  ASSERT_EQ(plugin.badges().size(), 3u);
  EXPECT_EQ(plugin.badges()[1].badge_type, kFaviconBadge);
  ASSERT_EQ(plugin.favicon_instances().size(), 1u);
  // The favicon is 14 pixels wide, centred in the badge of 24: (24 - 14) / 2 = 5 pixels in from
  // (212,24).
  EXPECT_EQ(plugin.favicon_instances()[0], (LinkBadgeInstance{{217, 29}, {231, 43}, 0, {}}));

  const auto [calls, image] = draw(items);
  EXPECT_EQ(calls, 1u);  // one render, however many quads
  // Inside each arrow's head the icon colour, sRGB-encoded by the target; the favicon fills
  // the middle badge's centre.
  const std::array<int, 4> blue{133, 183, 250, 255};
  // Allows each channel to be off by 3, since the icon colour goes through blending and the
  // target's encoding.
  const auto near = [](std::array<int, 4> a, std::array<int, 4> b) {
    for (int i = 0; i < 4; ++i) {
      if (std::abs(a[i] - b[i]) > 3) return false;
    }
    return true;
  };
  EXPECT_TRUE(near(at(image, 106, 36), blue)) << ::testing::PrintToString(at(image, 106, 36));
  // Compared exactly, because 0 and 255 are unchanged by the sRGB encoding.
  EXPECT_EQ(at(image, 224, 36), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_TRUE(near(at(image, 347, 32), blue)) << ::testing::PrintToString(at(image, 347, 32));
  // A white card around the icon.
  EXPECT_EQ(at(image, 214, 46), (std::array<int, 4>{255, 255, 255, 255}));
  // The far corner of the 6-pixel margin is beyond the shadow: discarded.
  EXPECT_EQ(at(image, 86, 18), (std::array<int, 4>{0, 0, 0, 0}));
  // Column 357 is just past the third badge's right edge at 356, but row 18 is 6 pixels above its
  // top at 24, so the shadow must not reach the top of the margin here either.
  EXPECT_EQ(at(image, 357, 18), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(LinkGpu, NoBadgesNoDrawCall) {
  link(140, Json{{"url", "https://web.example/"}, {"faviconUrl", kFavicon}});
  (void)prepare();
  plugin.pending_queue()->push_back({kFavicon, std::vector<std::uint8_t>(4 * 4 * 4, 255), 4, 4});
  const auto items = prepare();
  ASSERT_EQ(items.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<FaviconReady>(*plugin.favicon(kFavicon)));
  // Zoomed out until the element is too small: the item of the earlier frame draws nothing.
  camera.zoom = 0.25f;
  // At zoom 0.25 the element is 25 pixels wide, under the 32 a badge needs. This prepare also
  // empties the badge list that the draw below relies on.
  EXPECT_TRUE(prepare().empty());
  EXPECT_TRUE(plugin.badges().empty());
  // The items are those of the earlier frame. Drawing goes by the badges of the latest prepare, so
  // an outdated item costs no draw call.
  EXPECT_EQ(draw(items).first, 0u);
}

}  // namespace
}  // namespace varkel_plugin_link::render
