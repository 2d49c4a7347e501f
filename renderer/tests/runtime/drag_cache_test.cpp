#include <varkel_renderer/runtime/drag_cache.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include <varkel_base/clock.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_renderer/runtime/loop.hpp>

#include "runtime_fixture.hpp"

namespace varkel_renderer::runtime::drag_cache {
namespace {

using testing::spawn_rect;
using testing::test_gpu;
using testing_plugins::TestRectPlugin;

void expect_uniform_near(const BlitUniform& actual, const BlitUniform& expected) {
  const auto near = [](std::array<float, 2> a, std::array<float, 2> b) {
    EXPECT_NEAR(a[0], b[0], 1e-5f);
    EXPECT_NEAR(a[1], b[1], 1e-5f);
  };
  near(actual.inverse_row0, expected.inverse_row0);
  near(actual.inverse_row1, expected.inverse_row1);
  near(actual.base_center, expected.base_center);
  near(actual.current_center, expected.current_center);
}

TEST(DragCacheMovingSet, SeventeenLevelsOfChildrenAddSixteen) {
  VoskWorld world;
  const EntityId root = world.spawn(Transform{});
  EntityId parent = root;
  for (int level = 0; level < 17; ++level) parent = world.spawn(testing::Parent{parent});
  EXPECT_EQ(moving_set(world, EntitySet{root}).size(), 17u);
  EXPECT_TRUE(moving_set(world, EntitySet{}).empty());
}

TEST(DragCacheUniform, MapsTheCurrentPoseBackToTheSnapshot) {
  DragCache cache;
  cache.moving_camera = camera::Camera{100.0f, 50.0f, 0.0f, 0.0f, 1.0f};
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  struct Case {
    const char* what;
    Transform base;
    Transform current;
    BlitUniform expected;
  };
  const Case cases[] = {
      {"identity", Transform{}, Transform{}, {{1, 0}, {0, 1}, {0.5f, 0.5f}, {0.5f, 0.5f}}},
      // The object moved 10 right: the target's centre shows what was 10 left of it.
      {"translation", Transform{}, Transform{{10, 0}}, {{1, 0}, {0, 1}, {0.4f, 0.5f}, {0.5f, 0.5f}}},
      // Turned about its own origin at the camera centre; the viewport's aspect scales the rows.
      {"rotation", Transform{}, Transform{{0, 0}, {1, 1}, 0.5f},
       {{c, s * 0.5f}, {-s * 2.0f, c}, {0.5f, 0.5f}, {0.5f, 0.5f}}},
      {"scale", Transform{}, Transform{{0, 0}, {2, 4}}, {{0.5f, 0}, {0, 0.25f}, {0.5f, 0.5f}, {0.5f, 0.5f}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    expect_uniform_near(cache.object_space_uniform(k.base, k.current, 0, 0, 1, 100, 50), k.expected);
  }
}

TEST(DragCacheUniform, ClampsDegenerateInputs) {
  DragCache cache;
  cache.moving_camera = camera::Camera{0.0f, 0.0f, 3.0f, 4.0f, 1.0f};
  const Transform base{{1, 2}, {1, 1}, 0.2f};
  const auto at = [&](const Transform& current, float zoom, float w, float h) {
    return cache.object_space_uniform(base, current, 5, 6, zoom, w, h);
  };
  const Transform plain{{3, 1}, {1, 1}, 0.1f};
  EXPECT_EQ(at(plain, 0.0f, 80, 60), at(plain, 0.0001f, 80, 60));
  EXPECT_EQ(at(plain, -2.0f, 80, 60), at(plain, 2.0f, 80, 60));
  EXPECT_EQ(at(plain, 1.0f, 0, 0), at(plain, 1.0f, 1, 1));
  EXPECT_EQ(at(Transform{{3, 1}, {0.00001f, -0.00001f}, 0.1f}, 1, 80, 60),
            at(Transform{{3, 1}, {0.0001f, -0.0001f}, 0.1f}, 1, 80, 60));
  // The moving viewport of 0 counts as 0.001: finite, however large.
  const BlitUniform clamped = at(plain, 1, 80, 60);
  EXPECT_TRUE(std::isfinite(clamped.inverse_row0[0]) && std::isfinite(clamped.base_center[1]));
}

TEST(DragCacheSnapshot, FramesTheBoxWithAMarginWithinTheLimits) {
  const camera::Camera camera{800, 600, 7, 9, 1.0f};
  struct Case {
    const char* what;
    std::optional<BoundingBox> box;
    camera::Camera camera;
    float scale_factor;
    std::uint32_t max_side;
    camera::Camera expected;
    std::uint32_t width, height;
  };
  // A 100 x 50 box pads to 280 x 220 (a tenth of the extent plus 80 each side).
  const Case cases[] = {
      {"at the camera's zoom", BoundingBox{{0, 0}, {100, 50}}, camera, 1.0f, 4096, {280, 220, 50, 25, 1.0f}, 280,
       220},
      {"device pixels", BoundingBox{{0, 0}, {100, 50}}, camera, 2.0f, 4096, {280, 220, 50, 25, 1.0f}, 560, 440},
      {"never above the camera's zoom", BoundingBox{{0, 0}, {100, 50}}, camera::Camera{800, 600, 0, 0, 0.5f}, 1.0f,
       4096, {140, 110, 50, 25, 0.5f}, 140, 110},
      // 8000 x 10 pads to 9760 x 172: at most 2048 pixels, the zoom follows.
      {"the limit", BoundingBox{{0, 0}, {8000, 10}}, camera, 1.0f, 2048,
       {2048, 172.0f * 2048 / 9760, 4000, 5, 2048.0f / 9760}, 2048, 37},
      {"no box: the real camera", std::nullopt, camera, 1.0f, 4096, camera, 800, 600},
      {"an infinite box: the real camera", BoundingBox{{0, 0}, {INFINITY, 1}}, camera, 1.0f, 4096, camera, 800, 600},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const SnapshotView view = snapshot_view(k.box, k.camera, k.scale_factor, k.max_side);
    EXPECT_NEAR(view.camera.viewport_width, k.expected.viewport_width, 1e-2f);
    EXPECT_NEAR(view.camera.viewport_height, k.expected.viewport_height, 1e-2f);
    EXPECT_EQ(view.camera.centre_x, k.expected.centre_x);
    EXPECT_EQ(view.camera.centre_y, k.expected.centre_y);
    EXPECT_NEAR(view.camera.zoom, k.expected.zoom, 1e-6f);
    EXPECT_EQ(view.width, k.width);
    EXPECT_EQ(view.height, k.height);
  }
  EXPECT_EQ(max_snapshot_side(nullptr), 2048u);
  const gpu::GpuContext context = gpu::GpuContext::for_board(test_gpu());
  EXPECT_LE(max_snapshot_side(&context), 4096u);
  EXPECT_GE(max_snapshot_side(&context), 2048u);
}

// ---- drawing through the cache on the GPU ----

struct DragBoard {
  varkel_base::clock::ManualClock clock{1000.0};
  loop::GpuRuntimeLoop loop{std::make_unique<backend::WgpuBackend>(), clock};
  TestRectPlugin* plugin = nullptr;
  VoskWorld world;
  PreviewState preview;
  camera::Camera camera{64.0f, 64.0f, 0.0f, 0.0f, 1.0f};
  varkel_gpu::harness::OffscreenTarget target{test_gpu(), 64, 64};

  explicit DragBoard(bool snapshot) {
    loop.set_gpu_context(gpu::GpuContext::for_board(test_gpu()));
    auto owned = std::make_unique<TestRectPlugin>(&test_gpu());
    plugin = owned.get();
    plugin->snapshot_all = snapshot;
    loop.register_plugin(std::move(owned));
    // A still background of stripes.
    for (int i = 0; i < 8; ++i) spawn_rect(world, -32.0f + 8.0f * i, -32.0f, 4, 64, {0.0f, 0.0f, 1.0f, 1.0f});
  }
  // Waits for the frames in flight, which the software driver may still be compiling for.
  ~DragBoard() { (void)target.read(); }
  DragBoard(const DragBoard&) = delete;
  DragBoard& operator=(const DragBoard&) = delete;
  void tick() { (void)loop.tick_to_texture(world, camera, preview, target.colour(), 1.0f, 64, 64); }
  // Starts the drag and settles the camera: the last of these frames draws the background.
  void start_drag(std::vector<EntityId> dragged) {
    tick();  // the board's creation is behind, not part of the drag
    preview.selection = std::move(dragged);
    preview.dragging = true;
    for (int i = 0; i < 4; ++i) tick();
    ASSERT_TRUE(loop.last_cache_decision().use_cache);
  }
  void move_to(EntityId entity, Transform pose, bool in_world) {
    if (in_world) world.put(entity, pose);
    preview.set_transform(entity, pose);
  }
  varkel_gpu::RgbaImage read() {
    auto image = target.read();
    EXPECT_TRUE(image) << image.error();
    return image.value_or(varkel_gpu::RgbaImage{});
  }
  // The same world drawn directly.
  varkel_gpu::RgbaImage direct() {
    preview = PreviewState{};
    tick();
    EXPECT_FALSE(loop.last_cache_decision().use_cache);
    return read();
  }
};

// Pixels whose channels differ by more than 2 (the sRGB target round-trips); a snapshot
// drawn at another texel grid is resampled, which may blur the edges of the moved elements
// and nothing else, so up to `edge_pixels` may differ.
void expect_images_near(const varkel_gpu::RgbaImage& a, const varkel_gpu::RgbaImage& b, std::size_t edge_pixels = 0) {
  ASSERT_EQ(a.rgba.size(), b.rgba.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    bool differs = false;
    for (std::size_t c = 0; c < 4; ++c) differs = differs || std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 2;
    if (differs) ++differing;
  }
  EXPECT_LE(differing, edge_pixels);
}

std::array<std::uint8_t, 4> pixel(const varkel_gpu::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

TEST(DragCacheDraw, TranslatedSnapshotEqualsTheDirectDraw) {
  DragBoard board(true);
  const EntityId a = spawn_rect(board.world, -20, -10, 10, 10);
  const EntityId b = spawn_rect(board.world, 0, 5, 6, 12, {0.0f, 1.0f, 0.0f, 1.0f});
  board.start_drag({a, b});
  const std::size_t snapshots = board.plugin->update_camera_calls;
  for (int step = 1; step <= 3; ++step) {
    board.move_to(a, Transform{{-20.0f + 3.0f * step, -10.0f + 2.0f * step}}, false);
    board.move_to(b, Transform{{0.0f + 3.0f * step, 5.0f + 2.0f * step}}, false);
    board.tick();
  }
  EXPECT_EQ(board.loop.background_draws(), 1u);
  EXPECT_EQ(board.plugin->update_camera_calls, snapshots);  // the snapshot was not drawn again
  const auto cached = board.read();
  board.world.put(a, Transform{{-11, -4}});
  board.world.put(b, Transform{{9, 11}});
  // The outlines of the two rectangles: 2 x (10 + 10) + 2 x (6 + 12) pixels.
  expect_images_near(cached, board.direct(), 76);
}

TEST(DragCacheDraw, PosesTheSnapshotCannotFollowAreDrawnLive) {
  struct Case {
    const char* what;
    Transform a, b;
  };
  const Case cases[] = {
      {"moved apart", Transform{{-15, -10}}, Transform{{0.2f, 5}}},
      {"one rotated", Transform{{-20, -10}}, Transform{{0, 5}, {1, 1}, 0.3f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DragBoard board(true);
    const EntityId a = spawn_rect(board.world, -20, -10, 10, 10);
    const EntityId b = spawn_rect(board.world, 0, 5, 6, 12, {0.0f, 1.0f, 0.0f, 1.0f});
    board.start_drag({a, b});
    // Only the preview moves: drawn live, the elements stay where the world has them and
    // the hidden snapshot leaves no copy at the previewed poses.
    board.move_to(a, k.a, false);
    board.move_to(b, k.b, false);
    board.tick();
    const auto cached = board.read();
    expect_images_near(cached, board.direct());
  }
}

TEST(DragCacheDraw, ElementsWithoutTheSnapshotAreDrawnLiveOverTheBackground) {
  DragBoard board(false);
  const EntityId a = spawn_rect(board.world, -20, -10, 10, 10);
  board.start_drag({a});
  for (int step = 1; step <= 5; ++step) {
    board.move_to(a, Transform{{-20.0f + 4.0f * step, -10.0f}}, true);
    board.tick();
  }
  EXPECT_TRUE(board.loop.last_cache_decision().snapshot.empty());
  EXPECT_EQ(board.loop.background_draws(), 1u);
  const auto cached = board.read();
  expect_images_near(cached, board.direct());
}

TEST(DragCacheDraw, ARotatedSnapshotFollowsWithoutARedraw) {
  DragBoard board(true);
  // A bar across the centre, turned a quarter about its middle by the drag.
  const EntityId bar = board.world.spawn(testing_plugins::TestRect{{1.0f, 0.0f, 0.0f, 1.0f}},
                                         BoundingBox{{-20, -3}, {20, 3}}, Transform{{4, 4}});
  board.start_drag({bar});
  const std::size_t snapshots = board.plugin->update_camera_calls;
  board.move_to(bar, Transform{{4, 4}, {1, 1}, std::numbers::pi_v<float> / 2}, false);
  board.tick();
  EXPECT_EQ(board.plugin->update_camera_calls, snapshots);
  EXPECT_EQ(board.loop.background_draws(), 1u);
  const auto image = board.read();
  if (std::getenv("DUMP")) (void)varkel_gpu::harness::write_png("/tmp/i40/rot.png", image);
  // Target pixels: the centre (32, 32) shows world (0, 0); the bar now stands upright at x 4.
  const auto upright = pixel(image, 36, 20);
  const auto across = pixel(image, 20, 36);
  EXPECT_GT(upright[0], 200);
  EXPECT_LT(upright[1], 50);
  EXPECT_LT(across[0], 50);
}

}  // namespace
}  // namespace varkel_renderer::runtime::drag_cache
