#include <varkel_renderer/camera.hpp>

#include <boost/qvm/error.hpp>
#include <boost/qvm/mat.hpp>
#include <boost/qvm/mat_operations.hpp>
#include <boost/qvm/mat_traits_array.hpp>

namespace varkel_renderer::camera {
namespace {

// The general inverse; all zeros for a singular matrix (a zero zoom).
Mat4 inverse(const Mat4& column_major) {
  float m[4][4];  // [row][column], as the matrix library indexes arrays
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m[r][c] = column_major[c * 4 + r];
  Mat4 result{};
  try {
    const auto inv = boost::qvm::inverse(m);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) result[c * 4 + r] = inv.a[r][c];
  } catch (const boost::qvm::zero_determinant_error&) {
  }
  return result;
}

}  // namespace

Vec2 Camera::world_to_screen(Vec2 world) const {
  return {(world.x - centre_x) * zoom + viewport_width / 2.0f,
          (world.y - centre_y) * zoom + viewport_height / 2.0f};
}

Vec2 Camera::screen_to_world(Vec2 screen) const {
  return {(screen.x - viewport_width / 2.0f) / zoom + centre_x,
          (screen.y - viewport_height / 2.0f) / zoom + centre_y};
}

BoundingBox Camera::visible_bounds() const {
  const float hw = viewport_width * 0.5f / zoom;
  const float hh = viewport_height * 0.5f / zoom;
  return {{centre_x - hw, centre_y - hh}, {centre_x + hw, centre_y + hh}};
}

CameraUniform CameraUniform::from_camera(const Camera& camera) {
  const float hw = camera.viewport_width / (2.0f * camera.zoom);
  const float hh = camera.viewport_height / (2.0f * camera.zoom);
  const float l = camera.centre_x - hw;
  const float r = camera.centre_x + hw;
  const float t = camera.centre_y - hh;  // top is the smaller y
  const float b = camera.centre_y + hh;
  // Right-handed orthographic projection with near -1 and far 1: the top edge lands on
  // clip y +1 and depth 0 on clip z 0.5.
  CameraUniform uniform;
  uniform.view_proj = {
      2.0f / (r - l), 0.0f, 0.0f, 0.0f,
      0.0f, 2.0f / (t - b), 0.0f, 0.0f,
      0.0f, 0.0f, -0.5f, 0.0f,
      -(l + r) / (r - l), -(t + b) / (t - b), 0.5f, 1.0f,
  };
  uniform.inv_view_proj = inverse(uniform.view_proj);
  uniform.position = {camera.centre_x, camera.centre_y};
  uniform.zoom = camera.zoom;
  uniform.viewport_size = {camera.viewport_width, camera.viewport_height};
  return uniform;
}

}  // namespace varkel_renderer::camera
