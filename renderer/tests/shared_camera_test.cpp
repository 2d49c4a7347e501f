// The shared camera uniform as board shaders see it: a rectangle in world units lands on
// the pixels the camera says.
#include <varkel_renderer/runtime/shared_camera.hpp>

#include <filesystem>

#include <gtest/gtest.h>

#include <varkel_renderer/backend.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_renderer/test_scene/rect_scene.hpp>
#include <varkel_gpu/harness/reference.hpp>

namespace varkel_renderer::runtime {
namespace {

using camera::Camera;
using test_scene::RectInstance;
using test_scene::RectScene;
using varkel_gpu::harness::OffscreenTarget;
using varkel_gpu::harness::RgbaImage;

constexpr std::uint32_t kWidth = 64, kHeight = 48;
constexpr WGPUColor kBlue{0.0, 0.0, 1.0, 1.0};
const RectInstance kRect{{-16.0f, -8.0f, 8.0f, 16.0f}, {1.0f, 0.0f, 0.0f, 1.0f}};

struct Fixture {
  varkel_gpu::Gpu& gpu;
  backend::WgpuBackend backend;
  SharedCameraResources camera;
  RectScene scene;
  OffscreenTarget target;
};

std::unique_ptr<Fixture> make_fixture() {
  auto gpu = varkel_gpu::shared_gpu();
  if (!gpu) {
    ADD_FAILURE() << to_string(gpu.error());
    return nullptr;
  }
  backend::WgpuBackend backend;
  backend.set_gpu_context(gpu::GpuContext::for_board(**gpu));
  auto camera = SharedCameraResources::create((*gpu)->device(), (*gpu)->queue());
  auto scene = RectScene::create(**gpu, camera.layout);
  if (!scene) {
    ADD_FAILURE() << to_string(scene.error());
    return nullptr;
  }
  scene->set_rects(std::span(&kRect, 1));
  return std::make_unique<Fixture>(Fixture{**gpu, std::move(backend), std::move(camera),
                                           std::move(*scene), OffscreenTarget(**gpu, kWidth, kHeight)});
}

RgbaImage draw(Fixture& f) {
  auto frame = f.backend.begin_texture_frame_clear(f.target.colour_view(), kWidth, kHeight, kBlue);
  EXPECT_TRUE(frame);
  if (!frame) return {};
  f.scene.draw(*frame, f.camera.bind_group);
  f.backend.end_texture_frame(std::move(*frame));
  auto image = f.target.read();
  EXPECT_TRUE(image) << image.error();
  return image ? *image : RgbaImage{};
}

// Every pixel inside [x0, x1) x [y0, y1) red, every other one the clear colour.
void expect_rect(const RgbaImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                 std::uint32_t y1) {
  ASSERT_EQ(image.width, kWidth);
  std::size_t wrong = 0;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      const std::uint8_t* p = image.pixel(x, y);
      const bool ok = inside ? p[0] == 255 && p[2] == 0 : p[0] == 0 && p[2] == 255;
      if (!ok && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << ", " << y << " is wrong";
    }
  }
  EXPECT_EQ(wrong, 0u);
}

std::filesystem::path reference(const char* name) {
  return std::filesystem::path(VARKEL_RENDERER_REFERENCES) / name;
}

TEST(SharedCamera, RectangleLandsWhereTheCameraSays) {
  auto f = make_fixture();
  ASSERT_TRUE(f);

  // Centre (0, 0), zoom 1: world x -16..8 is screen 16..40, world y -8..16 is screen 16..40.
  f->camera.update(f->gpu.queue(), Camera{kWidth, kHeight, 0.0f, 0.0f, 1.0f});
  const RgbaImage centred = draw(*f);
  expect_rect(centred, 16, 16, 40, 40);
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(centred, reference("camera_rect_centred.png")));

  // Centre (10, -6), zoom 2: screen x = (x - 10) * 2 + 32, y = (y + 6) * 2 + 24; the rectangle
  // runs off the left and bottom edges.
  f->camera.update(f->gpu.queue(), Camera{kWidth, kHeight, 10.0f, -6.0f, 2.0f});
  const RgbaImage zoomed = draw(*f);
  expect_rect(zoomed, 0, 20, 28, kHeight);
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(zoomed, reference("camera_rect_zoomed.png")));
  EXPECT_TRUE(f->gpu.take_errors().empty());
}

TEST(SharedCamera, StartsWithTheDefaultCameraAndSkipsUnchangedUpdates) {
  auto f = make_fixture();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->camera.last_hash, 0u);
  // The default camera spans 800 x 600 world units over the target: the rectangle shrinks
  // to clip x -0.04..0.02, y 0.027..-0.053, which covers pixels 31..32 and rows 23..24.
  expect_rect(draw(*f), 31, 23, 33, 25);

  const Camera centred{kWidth, kHeight, 0.0f, 0.0f, 1.0f};
  f->camera.update(f->gpu.queue(), centred);
  EXPECT_EQ(f->camera.last_hash, camera_hash(centred));
  // Another uniform slipped into the buffer behind the resources' back survives an update
  // with the same camera: that update wrote nothing.
  const auto zoomed = camera::CameraUniform::from_camera({kWidth, kHeight, 10.0f, -6.0f, 2.0f});
  wgpuQueueWriteBuffer(f->gpu.queue().get(), f->camera.buffer.get(), 0, &zoomed, sizeof zoomed);
  f->camera.update(f->gpu.queue(), centred);
  expect_rect(draw(*f), 0, 20, 28, kHeight);
}

}  // namespace
}  // namespace varkel_renderer::runtime
