// Images through the plugin on the GPU: loads handed in by hand or fetched from a folder
// served on the loopback interface, the asset cache, animation frames on the board's clock,
// and what reaches the target.
#include <varkel_plugin_image_element/render_plugin.hpp>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <varkel_base/file.hpp>
#include <varkel_base/testing/paths.hpp>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_core/board_asset_urls.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/testing/served_assets.hpp>

namespace varkel_plugin_image_element::renderer {
namespace {

using components::ImagePreloadOnly;
using components::ImageSource;
using varkel_core::components::Transform;
using varkel_utils::image::Animated;
using varkel_utils::image::RgbaImage;
using varkel_utils::image::Static;
namespace runtime = varkel_renderer::runtime;
namespace test_scene = varkel_renderer::test_scene;

constexpr std::uint32_t kWidth = 800;
constexpr std::uint32_t kHeight = 600;

RgbaImage solid(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> colour) {
  RgbaImage image{w, h, {}};
  for (std::uint32_t i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
  return image;
}

struct ImageHarness {
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  varkel_renderer::backend::WgpuBackend backend;
  varkel_base::clock::ManualClock clock{1.7e12};
  std::vector<std::string> fetched;
  std::vector<std::uint32_t> drawn_sides;  // one per fetch
  std::optional<ImagePlugin> plugin;
  VoskWorld world;
  std::vector<EntityId> follow_up;
  runtime::PreviewState preview;
  float zoom = 1.0f;

  // With no fetch given, the plugin's own: the asset fetcher and the decoder.
  void start(bool real_fetch = false) {
    auto shared = varkel_gpu::shared_gpu();
    ASSERT_TRUE(shared) << to_string(shared.error());
    gpu = *shared;
    backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(*gpu));
    if (real_fetch) {
      plugin.emplace(clock);
    } else {
      plugin.emplace(clock, [this](std::string url, std::uint32_t drawn_side, PendingQueue, FailedQueue) {
        fetched.push_back(std::move(url));
        drawn_sides.push_back(drawn_side);
      });
    }
    plugin->init(*backend.gpu_context());
    ASSERT_TRUE(gpu->take_errors().empty());
  }

  EntityId image(std::string url, float x, float y, float w, float h, varkel_core::Vec2 scale = {1, 1},
                 float corner_radius = 0) {
    return world.spawn(Transform{{x, y}, scale, 0, 0}, ImageSource{std::move(url), "", "", w, h, corner_radius});
  }

  std::vector<runtime::RenderItem> prepare(std::vector<EntityId> entities) {
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.preview = &preview;
    context.camera = {800, 600, 0, 0, zoom};
    std::vector<runtime::RenderItem> items;
    plugin->prepare(world, entities, context, items);
    follow_up = context.follow_up;
    return items;
  }

  varkel_gpu::RgbaImage draw(std::vector<EntityId> entities) {
    const auto batches = test_scene::batches_of(prepare(std::move(entities)));
    varkel_gpu::harness::OffscreenTarget target(*gpu, kWidth, kHeight);
    runtime::RenderPlugin* plugins[] = {&*plugin};
    EXPECT_TRUE(test_scene::draw_batches(backend, {&target.colour(), kWidth, kHeight, {0.5, 0.5, 0.5, 1}},
                                         {800, 600, 0, 0, 1}, preview, plugins, batches));
    auto image = target.read();
    EXPECT_TRUE(image) << image.error();
    EXPECT_TRUE(gpu->take_errors().empty());
    if (!image) return {};
    // As the window and `varkel-board render` show the frame.
    varkel_gpu::decode_srgb(image->rgba);
    return *image;
  }

  void deliver(const std::string& url, varkel_utils::image::DecodedImage image, std::uint32_t drawn_side = 0) {
    plugin->pending_queue()->push_back({url, std::move(image), drawn_side});
  }
};

// A picture shows as its file holds it, as a shape's colour does; the clear colour shows as 128.
std::array<int, 4> at(const varkel_gpu::RgbaImage& image, float x, float y) {
  const std::uint8_t* p = image.pixel(static_cast<std::uint32_t>(x + kWidth / 2.0f), static_cast<std::uint32_t>(y + kHeight / 2.0f));
  return {p[0], p[1], p[2], p[3]};
}

bool close(const std::array<int, 4>& a, const std::array<int, 4>& b) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(a[i] - b[i]) > 3) return false;
  }
  return true;
}

// What the fetcher gives for a missing file.
loader::LoadError not_found() {
  return {varkel_utils::net::fetch::FetchError{varkel_utils::net::fetch::FetchError::Kind::Http, "404 Not Found"}};
}

struct ImageFixture : ::testing::Test, ImageHarness {
  void SetUp() override { start(); }
};

TEST_F(ImageFixture, OneFetchPerUrlAndTheBoardsUrlWins) {
  const EntityId a = image("/a.png", 0, 0, 10, 10);
  const EntityId b = image("/a.png", 50, 0, 10, 10);
  world.insert_resource(varkel_core::board_asset_urls::BoardAssetUrls{{{"key", "/signed/k.png?x=1"}}});
  const EntityId c = world.spawn(Transform{}, ImageSource{"/stored.png", "key", "", 10, 10, 0});
  const EntityId blank = image("", 0, 0, 10, 10);
  EXPECT_TRUE(prepare({a, b, c, blank}).empty());  // nothing drawn while loading
  EXPECT_EQ(fetched, (std::vector<std::string>{"/a.png", "/signed/k.png?x=1"}));
  EXPECT_TRUE(plugin->requires_continuous_update());
  EXPECT_FALSE(plugin->assets_settled(world));
  (void)prepare({a, b, c});
  EXPECT_EQ(fetched.size(), 2u);

  deliver("/a.png", Static{solid(4, 4, {255, 0, 0, 255})});
  deliver("/signed/k.png?x=1", Static{solid(2, 2, {0, 0, 255, 255})});
  EXPECT_FALSE(plugin->assets_settled(world));  // decoded, not yet on the GPU
  const auto image = draw({a, b, c});
  EXPECT_TRUE(plugin->assets_settled(world));
  EXPECT_FALSE(plugin->requires_continuous_update());
  EXPECT_PRED2(close, at(image, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));  // c over a
  EXPECT_PRED2(close, at(image, 50, 0), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(plugin->instance(c)->url, "/signed/k.png?x=1");
  EXPECT_EQ(plugin->instance(blank), nullptr);
}

// An image whose picture arrives in a frame that hands in only another image is prepared again
// in the next frame: nothing else would hand it in.
TEST_F(ImageFixture, WaitingImageIsPreparedAgainWhenItsPictureArrives) {
  const EntityId waiting = image("/late.png", 0, 0, 10, 10);
  const EntityId failing = image("/missing.png", 30, 0, 10, 10);
  const EntityId other = image("/other.png", 60, 0, 10, 10);
  (void)prepare({waiting, failing});
  deliver("/late.png", Static{solid(2, 2, {0, 255, 0, 255})});
  plugin->failed_queue()->emplace_back("/missing.png", not_found());
  (void)prepare({other});
  EXPECT_EQ(follow_up, (std::vector<EntityId>{waiting, failing}));
  EXPECT_EQ(prepare(follow_up).size(), 1u);
  EXPECT_TRUE(follow_up.empty());
}

TEST_F(ImageFixture, FailuresSettleAndAreLoggedOnce) {
  EXPECT_TRUE(plugin->assets_settled(world));  // no images at all
  const EntityId a = image("/missing.png", 0, 0, 10, 10);
  const EntityId b = image("/missing.png", 20, 0, 10, 10);
  (void)prepare({a, b});
  plugin->failed_queue()->emplace_back("/missing.png", not_found());
  varkel_base::testing::CapturedLog log("varkel_plugin_image_element::renderer", spdlog::level::err);
  EXPECT_TRUE(prepare({a, b}).empty());
  EXPECT_TRUE(prepare({a, b}).empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Image load failed: /missing.png (HTTP error: 404 Not Found)"});
  EXPECT_TRUE(plugin->assets_settled(world));
  EXPECT_EQ(fetched.size(), 1u);  // a failed picture is not fetched again while in use
}

// A picture is fetched for the largest side its images take on screen, and once more, one
// fetch at a time, when one is drawn larger than its textures while its file holds more; the
// budget counts the textures it holds, the larger copy in place of the smaller.
TEST_F(ImageFixture, PicturesAreFetchedForTheSizeTheyAreDrawnAt) {
  const EntityId small = image("/big.png", 0, 0, 100, 50);
  const EntityId scaled = image("/big.png", 200, 0, 200, 100, {1.5f, 1.5f});
  const EntityId natural = image("/natural.png", -200, 0, 0, 0);
  (void)prepare({small, scaled, natural});
  EXPECT_EQ(fetched, (std::vector<std::string>{"/big.png", "/natural.png"}));
  EXPECT_EQ(drawn_sides, (std::vector<std::uint32_t>{300, 0}));

  deliver("/big.png", Static{solid(300, 150, {255, 0, 0, 255}), {1200, 600}}, 300);
  deliver("/natural.png", Static{solid(4, 2, {255, 0, 0, 255})});
  (void)prepare({small, scaled});
  EXPECT_TRUE(plugin->assets_settled(world));
  EXPECT_EQ(plugin->budget_use(), (BudgetUse{texture_bytes(300, 150) + texture_bytes(4, 2), 0}));
  const auto* ready = std::get_if<AssetReady>(plugin->asset("/big.png"));
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->width, 1200.0f);  // laid out at the file's size

  zoom = 1.5f;  // 450 pixels: the textures' 300 no longer do
  (void)prepare({small, scaled});
  zoom = 3.0f;
  (void)prepare({small, scaled});
  EXPECT_EQ(fetched, (std::vector<std::string>{"/big.png", "/natural.png", "/big.png"}));
  EXPECT_EQ(drawn_sides.back(), 450u);
  EXPECT_FALSE(plugin->assets_settled(world));
  EXPECT_EQ(prepare({small, scaled}).size(), 2u);  // the smaller copy is drawn meanwhile

  deliver("/big.png", Static{solid(600, 300, {0, 255, 0, 255}), {1200, 600}}, 450);
  (void)prepare({});
  EXPECT_EQ(follow_up, (std::vector<EntityId>{small, scaled}));
  EXPECT_EQ(plugin->budget_use(), (BudgetUse{texture_bytes(600, 300) + texture_bytes(4, 2), 0}));
  EXPECT_EQ(prepare(follow_up).size(), 2u);
  EXPECT_EQ(fetched.size(), 4u);  // 900 pixels wanted now, and the file holds 1200
  deliver("/big.png", Static{solid(1200, 600, {0, 0, 255, 255}), {1200, 600}}, 900);
  (void)prepare({small, scaled});
  zoom = 8.0f;  // drawn larger than the file: nothing more to fetch
  (void)prepare({small, scaled});
  EXPECT_EQ(fetched.size(), 4u);
  EXPECT_TRUE(plugin->assets_settled(world));
}

TEST_F(ImageFixture, PreloadOnlyLoadsWithoutDrawing) {
  const EntityId hidden = image("/p.png", 0, 0, 10, 10);
  ASSERT_TRUE(world.insert(hidden, ImagePreloadOnly{}));
  (void)prepare({hidden});
  EXPECT_FALSE(plugin->assets_settled(world));
  deliver("/p.png", Static{solid(1, 1, {1, 2, 3, 255})});
  EXPECT_TRUE(prepare({hidden}).empty());
  EXPECT_TRUE(plugin->assets_settled(world));
  EXPECT_EQ(plugin->instance(hidden), nullptr);
}

TEST_F(ImageFixture, AnimationFramesFollowTheBoardsClock) {
  const EntityId a = image("/anim.gif", -100, 0, 40, 40);
  const EntityId b = image("/anim.gif", 100, 0, 40, 40);
  (void)prepare({a, b});
  deliver("/anim.gif", Animated{{solid(2, 2, {255, 0, 0, 255}), solid(2, 2, {0, 255, 0, 255}), solid(2, 2, {0, 0, 255, 255})},
                                {100, 20, 100}});
  const std::array<std::array<int, 4>, 3> colours{{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}}};
  const double offsets[] = {0, 50, 65};
  for (std::size_t frame = 0; frame < 3; ++frame) {
    clock.set(1.7e12 + offsets[frame]);
    // Only still images wait to be handed in: the animated ones are revisited every frame.
    const auto image = draw(frame == 0 ? std::vector<EntityId>{a, b} : std::vector<EntityId>{});
    EXPECT_EQ(plugin->instance(a)->frame, frame);
    EXPECT_PRED2(close, at(image, -100, 0), colours[frame]);
    EXPECT_PRED2(close, at(image, 100, 0), colours[frame]);  // copies in step
  }
  EXPECT_TRUE(plugin->requires_continuous_update());
  EXPECT_EQ(plugin->continuous_entities(), (std::vector<EntityId>{a, b}));
  // Out of view, an animation stops asking for frames.
  ASSERT_TRUE(world.insert(a, Transform{{5000, 0}, {1, 1}, 0, 0}));
  ASSERT_TRUE(world.insert(b, Transform{{5000, 0}, {1, 1}, 0, 0}));
  (void)prepare({a, b});
  EXPECT_FALSE(plugin->requires_continuous_update());
}

// A picture whose left half is dark and right half light: mirroring swaps the halves, a round
// mask clears the corners, a box of 0 takes the picture's own size.
TEST_F(ImageFixture, MirroredRoundAndNaturalSize) {
  RgbaImage halves = solid(4, 4, {200, 200, 200, 255});
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 2; ++x) std::fill_n(halves.pixels.begin() + (y * 4 + x) * 4, 3, std::uint8_t{20});
  }
  const EntityId plain = image("/h.png", -200, 0, 100, 100);
  const EntityId mirrored = image("/h.png", 0, 0, 100, 100, {-1, 1});
  const EntityId round = image("/h.png", 200, 0, 100, 100, {-1, 1}, 1000);
  const EntityId natural = image("/n.png", 0, 200, 0, 0, {10, 10});
  (void)prepare({plain, mirrored, round, natural});
  deliver("/h.png", Static{halves});
  deliver("/n.png", Static{solid(3, 2, {0, 0, 0, 255})});
  const auto image = draw({plain, mirrored, round, natural});
  EXPECT_PRED2(close, at(image, -235, 0), (std::array<int, 4>{20, 20, 20, 255}));
  EXPECT_PRED2(close, at(image, -165, 0), (std::array<int, 4>{200, 200, 200, 255}));
  EXPECT_PRED2(close, at(image, -35, 0), (std::array<int, 4>{200, 200, 200, 255}));
  EXPECT_PRED2(close, at(image, 35, 0), (std::array<int, 4>{20, 20, 20, 255}));
  // The mirrored avatar is round: its corners show the background, its edges the picture.
  EXPECT_PRED2(close, at(image, 155, -45), (std::array<int, 4>{128, 128, 128, 255}));
  EXPECT_PRED2(close, at(image, 245, 0), (std::array<int, 4>{20, 20, 20, 255}));
  EXPECT_PRED2(close, at(image, 0, 200), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_PRED2(close, at(image, 0, 188), (std::array<int, 4>{128, 128, 128, 255}));  // 3 × 2 at scale 10: 20 high
  EXPECT_PRED2(close, at(image, 14, 200), (std::array<int, 4>{0, 0, 0, 255}));       // and 30 wide
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A fetched picture arrives with its lower mip levels already made, a still's and each frame
// of an animation's, so that drawing it only copies them to the GPU.
TEST(ImageLoads, PicturesArriveWithTheirMipLevels) {
  ImageHarness h;
  h.start(/*real_fetch=*/true);
  const varkel_utils::testing::ServedAssets served(varkel_base::testing::source_path("board/tests/image_assets"));
  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  const auto entered = tasks.enter();
  const std::vector<EntityId> entities{h.image("/assets/img/natural.png", -100, 0, 40, 24),
                                       h.image("/assets/img/anim.gif", 100, 0, 40, 40)};
  (void)h.prepare(entities);
  const auto& pending = *h.plugin->pending_queue();
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (pending.size() < 2 && std::chrono::steady_clock::now() < until) {
    if (tasks.poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(pending.size(), 2u);
  for (const PendingImage& arrived : pending) {
    const auto* animated = std::get_if<varkel_utils::image::Animated>(&arrived.image);
    const std::vector<varkel_utils::image::RgbaImage> frames =
        animated != nullptr ? animated->frames
                            : std::vector{std::get<varkel_utils::image::Static>(arrived.image).image};
    ASSERT_EQ(arrived.mips.size(), frames.size()) << arrived.url;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const auto& levels = arrived.mips[i];
      ASSERT_EQ(levels.size() + 1, mip_level_count(frames[i].width, frames[i].height)) << arrived.url;
      std::uint32_t width = frames[i].width, height = frames[i].height;
      for (const auto& level : levels) {
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
        EXPECT_EQ(std::pair(level.width, level.height), std::pair(width, height)) << arrived.url;
        EXPECT_EQ(level.pixels.size(), std::size_t{width} * height * 4);
      }
    }
  }
  (void)h.prepare(entities);
  EXPECT_NE(h.plugin->instance(entities[0]), nullptr);
  EXPECT_NE(h.plugin->instance(entities[1]), nullptr);
}

// Files that cannot be pictures, served on the loopback interface: each fails once with its
// reason, none makes the process grow much, and the good picture beside them is drawn.
TEST(ImageLoads, BadFilesFailAloneAndSmall) {
  const auto root = std::filesystem::temp_directory_path() / ("varkel-image-bad-" + std::to_string(::getpid()));
  const auto dir = root / "assets" / "bad";
  std::filesystem::create_directories(dir);
  const auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  const std::vector<std::uint8_t> png_signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  write("truncated.png", png_signature);
  std::vector<std::uint8_t> jpeg_as_png = png_signature;
  jpeg_as_png.insert(jpeg_as_png.end(), {0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F', 0});
  write("signature.png", jpeg_as_png);
  // 60,000 × 60,000 in its header: the size is refused before any pixel is allocated.
  std::vector<std::uint8_t> giant = png_signature;
  const std::vector<std::uint8_t> header{'I', 'H', 'D', 'R', 0, 0, 0xea, 0x60, 0, 0, 0xea, 0x60, 8, 6, 0, 0, 0};
  boost::crc_32_type crc;
  crc.process_bytes(header.data(), header.size());
  giant.insert(giant.end(), {0, 0, 0, 13});
  giant.insert(giant.end(), header.begin(), header.end());
  for (int shift = 24; shift >= 0; shift -= 8) giant.push_back(static_cast<std::uint8_t>(crc.checksum() >> shift));
  giant.insert(giant.end(), {0, 0, 0, 2, 'I', 'D', 'A', 'T', 0x78, 0x9c, 0, 0, 0, 0});
  write("giant.png", giant);
  write("huge.png", std::vector<std::uint8_t>(std::size_t{70} << 20, 0));
  const auto good = varkel_base::file::read_all(varkel_base::testing::source_path("board/tests/image_assets/assets/img/natural.png"));
  ASSERT_TRUE(good);
  write("good.png", *good);
  {
    varkel_utils::testing::ServedAssets served(root);
    ImageHarness h;
    h.start(/*real_fetch=*/true);
    const long before = peak_rss_kib();
    varkel_utils::net::local_tasks::LocalTaskSet tasks;
    const auto entered = tasks.enter();
    varkel_base::testing::CapturedLog log("varkel_plugin_image_element::renderer", spdlog::level::err);
    std::vector<EntityId> entities;
    const auto settle = [&] {
      (void)h.prepare(entities);
      // Polled with a generous limit: the loads run on the loopback interface and the workers.
      for (int i = 0; i < 60'000 && !h.plugin->assets_settled(h.world); ++i) {
        if (tasks.poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        (void)h.prepare(entities);
      }
      return h.plugin->assets_settled(h.world);
    };
    float x = -300;
    for (const char* name : {"truncated.png", "signature.png", "giant.png", "good.png"}) {
      entities.push_back(h.image(std::string("/assets/bad/") + name, x, 0, 40, 40));
      x += 120;
    }
    ASSERT_TRUE(settle());
    EXPECT_LT(peak_rss_kib() - before, 128 * 1024);
    // Alone: the test's server holds the 70 MiB file whole while it serves it.
    entities.push_back(h.image("/assets/bad/huge.png", x, 0, 40, 40));
    ASSERT_TRUE(settle());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    for (const char* name : {"truncated.png", "signature.png", "giant.png", "huge.png"}) {
      EXPECT_EQ(std::ranges::count_if(lines, [&](const std::string& line) {
                  return line.starts_with(std::string("Image load failed: /assets/bad/") + name + " (");
                }), 1) << name;
    }
    EXPECT_NE(std::ranges::find(lines, "Image load failed: /assets/bad/giant.png (Decode error: decode: image too large (60000 × 60000))"),
              lines.end());
    EXPECT_NE(h.plugin->instance(entities[3]), nullptr);
    EXPECT_EQ(h.prepare(entities).size(), 1u);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace varkel_plugin_image_element::renderer
