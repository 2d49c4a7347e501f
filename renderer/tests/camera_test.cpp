/*
 * Checks the camera maths on the CPU: mapping between world and screen, the matrices and byte
 * layout handed to shaders, the hash of a camera and the zoom ladder. A Camera lists its viewport
 * width and height, then its position, then its zoom. The position is the world point at the
 * centre of the viewport, and y grows downwards in both world and screen. Expected values are
 * worked out by hand where they come out exactly and compared with a tolerance elsewhere.
 */
#include <varkel_renderer/camera.hpp>

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include <varkel_renderer/runtime/shared_camera.hpp>
#include <varkel_renderer/zoom.hpp>

namespace varkel_renderer::camera {
namespace {

const Camera kZoom2{800.0f, 600.0f, 0.0f, 0.0f, 2.0f};

TEST(Camera, WorldAndScreenMapsAreInverse) {
  const Camera camera{1024.0f, 768.0f, 37.5f, -12.25f, 1.5f};
  // The camera's own position maps to the viewport centre, (1024 / 2, 768 / 2), whatever the zoom.
  EXPECT_EQ(camera.world_to_screen({37.5f, -12.25f}), (Vec2{512.0f, 384.0f}));
  for (const Vec2 world : {Vec2{0.0f, 0.0f}, Vec2{-300.0f, 412.5f}, Vec2{1000.0f, -1000.0f}}) {
    const Vec2 back = camera.screen_to_world(camera.world_to_screen(world));
    EXPECT_NEAR(back.x, world.x, 1e-3f);
    EXPECT_NEAR(back.y, world.y, 1e-3f);
  }
  // Screen (0, 0) lies half a viewport from the centre, and dividing by the zoom turns that
  // distance into world units.
  EXPECT_EQ(camera.screen_to_world({0.0f, 0.0f}), (Vec2{37.5f - 512.0f / 1.5f, -12.25f - 384.0f / 1.5f}));
}

TEST(Camera, VisibleBoundsHaveNoMargin) {
  const BoundingBox box = kZoom2.visible_bounds();
  // Half of 800 x 600 divided by zoom 2 gives 200 and 150 on either side of the position.
  EXPECT_EQ(box.min, (Vec2{-200.0f, -150.0f}));
  EXPECT_EQ(box.max, (Vec2{200.0f, 150.0f}));
}

TEST(CameraUniform, BytesOfAnEightHundredBySixHundredCameraAtZoomTwo) {
  const CameraUniform u = CameraUniform::from_camera(kZoom2);
  // Stored column by column. The x scale is 2 x 2 / 800 = 0.005 and the y scale is -2 x 2 / 600,
  // negative because clip space has y up. The third and fourth columns map z to 0.5 - 0.5z, so z =
  // 0 lands at depth 0.5.
  const Mat4 expected{0.005f, 0.0f, 0.0f, 0.0f,     0.0f, -1.0f / 150.0f, 0.0f, 0.0f,
                      0.0f,   0.0f, -0.5f, 0.0f,    0.0f, 0.0f,           0.5f, 1.0f};
  EXPECT_EQ(u.view_proj, expected);
  EXPECT_EQ(u.position, (std::array<float, 2>{0.0f, 0.0f}));
  EXPECT_EQ(u.zoom, 2.0f);
  EXPECT_EQ(u.viewport_size, (std::array<float, 2>{800.0f, 600.0f}));

  // Little-endian floats at the offsets shaders read them from.
  std::array<unsigned char, 160> bytes;
  // The buffer holds 160 bytes, which must be the full size of the uniform: two matrices of 64
  // bytes, then the position at 128, zoom at 136 and viewport size at 144, with zero padding after
  // the last two.
  std::memcpy(bytes.data(), &u, sizeof u);
  auto float_at = [&](std::size_t offset) {
    float value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
  };
  EXPECT_EQ(float_at(0), 0.005f);
  // Offset 20 is element 5 of the first matrix, at four bytes each; 56 and 60 are elements 14 and
  // 15.
  EXPECT_EQ(float_at(20), -1.0f / 150.0f);
  EXPECT_EQ(float_at(56), 0.5f);
  EXPECT_EQ(float_at(60), 1.0f);
  EXPECT_EQ(float_at(64), 200.0f);  // the inverse's first column: 1 / 0.005
  EXPECT_EQ(float_at(136), 2.0f);
  EXPECT_EQ(float_at(140), 0.0f);
  EXPECT_EQ(float_at(144), 800.0f);
  EXPECT_EQ(float_at(148), 600.0f);
  EXPECT_EQ(float_at(152), 0.0f);
  EXPECT_EQ(float_at(156), 0.0f);
}

TEST(CameraUniform, InverseUndoesTheProjection) {
  const CameraUniform u = CameraUniform::from_camera({1280.0f, 720.0f, -350.25f, 95.5f, 0.33f});
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      float sum = 0.0f;
      // Element (row, col) of inverse times projection. Both matrices are column-major, so element
      // (r, c) is at c * 4 + r.
      for (int k = 0; k < 4; ++k) sum += u.inv_view_proj[k * 4 + row] * u.view_proj[col * 4 + k];
      EXPECT_NEAR(sum, row == col ? 1.0f : 0.0f, 1e-5f) << row << ", " << col;
    }
  }
  // The top left corner of the view is clip (-1, 1).
  const Vec2 top_left = Camera{1280.0f, 720.0f, -350.25f, 95.5f, 0.33f}.visible_bounds().min;
  const Mat4& m = u.view_proj;
  // The camera neither rotates nor adds perspective, so a scale and an offset per axis are enough
  // to project a point.
  EXPECT_NEAR(m[0] * top_left.x + m[12], -1.0f, 1e-5f);
  EXPECT_NEAR(m[5] * top_left.y + m[13], 1.0f, 1e-5f);
}

TEST(CameraUniform, DegenerateZoomNeverThrows) {
  // These zooms have no meaningful matrix, so nothing is asked of the result beyond returning one.
  for (const float zoom : {0.0f, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()})
    EXPECT_NO_THROW((void)CameraUniform::from_camera({800.0f, 600.0f, 0.0f, 0.0f, zoom}));
  // So small that the determinant underflows to 0: a singular matrix has a zero inverse.
  EXPECT_EQ(CameraUniform::from_camera({800.0f, 600.0f, 0.0f, 0.0f, 1e-30f}).inv_view_proj, Mat4{});
}

TEST(SharedCamera, HashIsSipHash13OfTheFieldBits) {
  // Reference values from an independent SipHash-1-3 under zero keys.
  EXPECT_EQ(runtime::camera_hash({0.0f, 0.0f, 0.0f, 0.0f, 0.0f}), 0x24de1cc795c400b0u);
  // Differs from the hash above, so a default camera is not one whose fields are all zero.
  EXPECT_EQ(runtime::camera_hash(Camera{}), 0x1fed171b933781cdu);
  EXPECT_EQ(runtime::camera_hash({1280.0f, 720.0f, -35.5f, 12.25f, 2.0f}), 0x6ed0f3947b6e653fu);
}

TEST(ZoomSteps, Ladder) {
  struct Case {
    std::int32_t direction;
    float current;
    float expected;
  };
  // Steps go to the next rung rather than by a factor, and a current zoom between rungs is
  // allowed: down from 0.33 gives 0.2. Direction 0 counts as up. The ends hold, at 4 and 0.02, and
  // a zoom outside them is brought back to the nearest end when stepping inwards, as 10 goes to 4.
  for (const Case c : {Case{+1, 1.0f, 1.25f}, Case{-1, 1.0f, 0.75f},
                       // 1 is not above 0.9995 + 0.001.
                       Case{+1, 0.9995f, 1.25f}, Case{0, 0.5f, 0.75f}, Case{+1, 4.0f, 4.0f},
                       Case{-1, 0.02f, 0.02f}, Case{+1, 0.01f, 0.02f}, Case{-1, 10.0f, 4.0f},
                       Case{-1, 0.33f, 0.2f}}) {
    EXPECT_EQ(zoom::next_zoom_step(c.direction, c.current), c.expected)
        << c.direction << " from " << c.current;
  }
  // No rung compares with NaN, and it is returned unchanged instead of snapping to an end.
  EXPECT_TRUE(std::isnan(zoom::next_zoom_step(+1, std::numeric_limits<float>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(zoom::next_zoom_step(-1, std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
}  // namespace varkel_renderer::camera
