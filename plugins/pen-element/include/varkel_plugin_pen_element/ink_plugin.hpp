#pragma once
// What the pen and highlighter render plugins share: their own camera (a fallback for frames
// without the shared one), where a stroke is drawn this frame, and the key that tells a
// stroke unchanged since it was last built.
#include <optional>

#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_pen_element/components.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_pen_element::ink_plugin {

using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
namespace runtime = varkel_renderer::runtime;

struct InkCamera {
  varkel_gpu::BindGroupLayout layout;
  varkel_gpu::Buffer buffer;  // 160 bytes: a default 800 x 600 view at zoom 1
  varkel_gpu::BindGroup bind_group;

  // Labels "<prefix>_camera_bind_group_layout", "<prefix>_camera_buffer", "<prefix>_camera_bind_group".
  [[nodiscard]] static InkCamera create(const varkel_renderer::gpu::GpuContext& context, std::string_view prefix);
  // Follows the frame's camera, for frames drawn without the shared one.
  void write(const varkel_renderer::gpu::GpuContext& context, const varkel_renderer::camera::Camera& camera) const;
  // The frame's shared camera when there is one, else this one.
  [[nodiscard]] const varkel_gpu::BindGroup& choose(const varkel_gpu::BindGroup& shared) const {
    return shared ? shared : bind_group;
  }
};

// A drag, resize or turn in progress through the preview; else the parent chain; else the
// entity's own transform.
[[nodiscard]] std::optional<Transform> world_transform(const runtime::VoskWorld& world, EntityId entity,
                                                       const varkel_core::preview::PreviewState* preview);

// While equal, and the stroke's record was not marked changed, a built stroke stands.
struct StrokeKey {
  Transform transform;
  std::size_t point_count = 0;
  float thickness = 0.0f;
  components::StrokeColor color{};
  friend bool operator==(const StrokeKey&, const StrokeKey&) = default;
};
[[nodiscard]] StrokeKey key_of(const components::Stroke& stroke, const Transform& transform);

// The box a stroke is placed about: its BoundingBox, else its geometry's bounds.
[[nodiscard]] components::BoundingBox placement_box(const runtime::VoskWorld& world, EntityId entity,
                                                    const components::Stroke& stroke);

}  // namespace varkel_plugin_pen_element::ink_plugin
