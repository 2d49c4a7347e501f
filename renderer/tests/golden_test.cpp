// Reference images that see the faults a board picture can have: a wrong colour space moves
// the mid-tones, a wrong blend factor the translucent overlaps, a half-pixel offset the
// anti-aliased edges of shapes at non-integer positions.
#include <filesystem>

#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>
#include <varkel_renderer/test_scene/rect_scene.hpp>

namespace varkel_renderer {
namespace {

using test_scene::RectInstance;

constexpr std::uint32_t kWidth = 64, kHeight = 48;

TEST(Golden, TranslucentMidTonesWithAntiAliasedEdges) {
  auto gpu = varkel_gpu::shared_gpu();
  ASSERT_TRUE(gpu) << to_string(gpu.error());
  backend::WgpuBackend backend;
  backend.set_gpu_context(gpu::GpuContext::for_board(**gpu));
  auto camera = runtime::SharedCameraResources::create((*gpu)->device(), (*gpu)->queue());
  // Off-centre and zoomed, so that no edge falls on a pixel boundary.
  camera.update((*gpu)->queue(), camera::Camera{kWidth, kHeight, 0.37f, -0.21f, 1.25f});
  auto scene = test_scene::RectScene::create(*backend.gpu_context(), camera.layout);
  ASSERT_TRUE(scene) << to_string(scene.error());
  const RectInstance rects[] = {
      {{-20.3f, -10.7f, 5.6f, 12.2f}, {0.5f, 0.25f, 0.75f, 1.0f}},     // opaque mid-tone
      {{-5.25f, -15.5f, 22.8f, 3.4f}, {0.2f, 0.8f, 0.3f, 0.5f}},       // half over it and the ground
      {{-14.1f, 6.35f, 18.65f, 14.9f}, {0.9f, 0.45f, 0.1f, 0.35f}},    // faint, over both
      {{10.0f, -17.0f, 10.4f, 16.0f}, {0.05f, 0.05f, 0.4f, 1.0f}},     // half a pixel wide
  };
  ASSERT_TRUE(scene->set_rects(rects));
  varkel_gpu::harness::OffscreenTarget target(**gpu, kWidth, kHeight);
  auto frame = backend.begin_texture_frame_clear(target.colour(), kWidth, kHeight, {0.5, 0.5, 0.5, 1.0});
  ASSERT_TRUE(frame) << to_string(frame.error());
  scene->draw(*frame, camera.bind_group);
  backend.end_texture_frame(std::move(*frame));
  const auto image = target.read();
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(
      *image, varkel_base::testing::source_path("renderer/tests/references") / "translucent_midtones_aa.png"));
  EXPECT_TRUE((*gpu)->take_errors().empty());
}

}  // namespace
}  // namespace varkel_renderer
