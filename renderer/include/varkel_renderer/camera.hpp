#pragma once
// The board's two-dimensional camera and the uniform block through which shaders see it.
#include <array>
#include <cstddef>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_renderer::camera {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;

// World y grows downwards, like screen y.
struct Camera {
  float viewport_width = 800.0f;   // logical pixels
  float viewport_height = 600.0f;  // logical pixels
  float centre_x = 0.0f;           // the world point shown at the viewport's centre
  float centre_y = 0.0f;
  float zoom = 1.0f;  // screen pixels per world unit

  [[nodiscard]] Vec2 world_to_screen(Vec2 world) const;
  [[nodiscard]] Vec2 screen_to_world(Vec2 screen) const;
  // The world rectangle the viewport shows, without margin.
  [[nodiscard]] BoundingBox visible_bounds() const;

  friend bool operator==(const Camera&, const Camera&) = default;
};

using Mat4 = std::array<float, 16>;  // column-major

// The 160-byte uniform block, field for field as shaders declare it (group 0, binding 0).
struct CameraUniform {
  Mat4 view_proj{};      // world -> clip
  Mat4 inv_view_proj{};  // clip -> world
  std::array<float, 2> position{};
  float zoom = 0.0f;
  float _padding1 = 0.0f;
  std::array<float, 2> viewport_size{};
  std::array<float, 2> _padding2{};

  [[nodiscard]] static CameraUniform from_camera(const Camera& camera);
  friend bool operator==(const CameraUniform&, const CameraUniform&) = default;
};

static_assert(sizeof(CameraUniform) == 160);
static_assert(offsetof(CameraUniform, inv_view_proj) == 64);
static_assert(offsetof(CameraUniform, position) == 128);
static_assert(offsetof(CameraUniform, zoom) == 136);
static_assert(offsetof(CameraUniform, viewport_size) == 144);

// The WGSL declaration matching CameraUniform, for shaders that read the shared camera.
inline constexpr const char* kCameraUniformWgsl = R"(struct CameraUniform {
  view_proj: mat4x4<f32>,
  inv_view_proj: mat4x4<f32>,
  position: vec2<f32>,
  zoom: f32,
  _padding1: f32,
  viewport_size: vec2<f32>,
  _padding2: vec2<f32>,
}
)";

}  // namespace varkel_renderer::camera
