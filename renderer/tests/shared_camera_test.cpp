// The shared camera uniform as board shaders see it: a rectangle in world units lands on
// the pixels the camera says.
#include <varkel_renderer/runtime/shared_camera.hpp>
#include <varkel_base/testing/paths.hpp>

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
using varkel_gpu::RgbaImage;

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
  auto scene = RectScene::create(*backend.gpu_context(), camera.layout);
  if (!scene) {
    ADD_FAILURE() << to_string(scene.error());
    return nullptr;
  }
  EXPECT_TRUE(scene->set_rects(std::span(&kRect, 1)));
  return std::make_unique<Fixture>(Fixture{**gpu, std::move(backend), std::move(camera),
                                           std::move(*scene), OffscreenTarget(**gpu, kWidth, kHeight)});
}

RgbaImage draw(Fixture& f) {
  auto frame = f.backend.begin_texture_frame_clear(f.target.colour(), kWidth, kHeight, kBlue);
  EXPECT_TRUE(frame);
  if (!frame) return {};
  f.scene.draw(*frame, f.camera.bind_group);
  f.backend.end_texture_frame(std::move(*frame));
  auto image = f.target.read();
  EXPECT_TRUE(image) << image.error();
  return image ? *image : RgbaImage{};
}

struct PixelBox {
  std::uint32_t x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
  [[nodiscard]] bool contains(std::uint32_t x, std::uint32_t y) const {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
  }
};

// Every pixel inside `full` red, every pixel outside `touched` the clear colour; the edge
// pixels between them mix the two by the share the rectangle covers.
void expect_rect(const RgbaImage& image, PixelBox full, PixelBox touched) {
  ASSERT_EQ(image.width, kWidth);
  std::size_t wrong = 0;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::uint8_t* p = image.pixel(x, y);
      const bool ok = full.contains(x, y)       ? p[0] == 255 && p[2] == 0
                      : !touched.contains(x, y) ? p[0] == 0 && p[2] == 255
                                                : true;
      if (!ok && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << ", " << y << " is wrong";
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// A rectangle whose edges lie on pixel boundaries covers its pixels whole.
void expect_rect(const RgbaImage& image, PixelBox box) { expect_rect(image, box, box); }

std::filesystem::path reference(const char* name) {
  return varkel_base::testing::source_path("renderer/tests/references") / name;
}

TEST(SharedCamera, RectangleLandsWhereTheCameraSays) {
  auto f = make_fixture();
  ASSERT_TRUE(f);

  // Centre (0, 0), zoom 1: world x -16..8 is screen 16..40, world y -8..16 is screen 16..40.
  f->camera.update(f->gpu.queue(), Camera{kWidth, kHeight, 0.0f, 0.0f, 1.0f});
  const RgbaImage centred = draw(*f);
  expect_rect(centred, {16, 16, 40, 40});
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(centred, reference("camera_rect_centred.png")));

  // Centre (10, -6), zoom 2: screen x = (x - 10) * 2 + 32, y = (y + 6) * 2 + 24; the rectangle
  // runs off the left and bottom edges.
  f->camera.update(f->gpu.queue(), Camera{kWidth, kHeight, 10.0f, -6.0f, 2.0f});
  const RgbaImage zoomed = draw(*f);
  expect_rect(zoomed, {0, 20, 28, kHeight});
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(zoomed, reference("camera_rect_zoomed.png")));
  EXPECT_TRUE(f->gpu.take_errors().empty());
}

TEST(SharedCamera, StartsWithTheDefaultCameraAndSkipsUnchangedUpdates) {
  auto f = make_fixture();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->camera.last_hash, 0u);
  // The default camera spans 800 x 600 world units over the target: the rectangle shrinks
  // to clip x -0.04..0.02, y 0.027..-0.053, pixels 30.72..32.64 and rows 23.36..25.27, which
  // covers pixel 31 of row 24 whole.
  expect_rect(draw(*f), {31, 24, 32, 25}, {30, 23, 33, 26});

  const Camera centred{kWidth, kHeight, 0.0f, 0.0f, 1.0f};
  f->camera.update(f->gpu.queue(), centred);
  EXPECT_EQ(f->camera.last_hash, camera_hash(centred));
  // Another uniform slipped into the buffer behind the resources' back survives an update
  // with the same camera: that update wrote nothing.
  const auto zoomed = camera::CameraUniform::from_camera({kWidth, kHeight, 10.0f, -6.0f, 2.0f});
  wgpuQueueWriteBuffer(f->gpu.queue().get(), f->camera.buffer.get(), 0, &zoomed, sizeof zoomed);
  f->camera.update(f->gpu.queue(), centred);
  expect_rect(draw(*f), {0, 20, 28, kHeight});
}

}  // namespace
}  // namespace varkel_renderer::runtime
