/*
 * Holds the helpers ink drawing needs around the strokes themselves: a camera uniform with its own
 * bind group, the lookup of a stroke's placement, and a small key for noticing changes. The camera
 * is created once with its layout, buffer and group, and later writes replace the buffer's
 * contents while the bind group stays valid. Placement lookups fall back from the most specific
 * source to the plainest.
 */
#include <varkel_plugin_pen_element/ink_plugin.hpp>

#include <fmt/format.h>

#include <varkel_core/world_transform.hpp>
#include <varkel_renderer/gpu_objects.hpp>

namespace varkel_plugin_pen_element::ink_plugin {

namespace gpu_objects = varkel_renderer::gpu_objects;

InkCamera InkCamera::create(const varkel_renderer::gpu::GpuContext& context, std::string_view prefix) {
  InkCamera made;
  const WGPUBindGroupLayoutEntry entry = gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  made.layout =
      gpu_objects::create_bind_group_layout(context.device, fmt::format("{}_camera_bind_group_layout", prefix), {&entry, 1});
  // Gives the buffer a complete uniform from a fixed camera, so it can be bound before the first
  // write.
  const auto camera = varkel_renderer::camera::CameraUniform::from_camera({800.0f, 600.0f, 0.0f, 0.0f, 1.0f});
  made.buffer = gpu_objects::create_buffer_init(context.device, context.queue, fmt::format("{}_camera_buffer", prefix),
                                                WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                                std::as_bytes(std::span(&camera, 1)));
  WGPUBindGroupEntry binding{};
  binding.binding = 0;
  binding.buffer = made.buffer.get();
  binding.size = sizeof camera;
  made.bind_group = gpu_objects::create_bind_group(context.device, fmt::format("{}_camera_bind_group", prefix),
                                                   made.layout, {&binding, 1});
  return made;
}

void InkCamera::write(const varkel_renderer::gpu::GpuContext& context,
                      const varkel_renderer::camera::Camera& camera) const {
  // A camera that was not made by create has no buffer, and the write does nothing.
  if (!buffer) return;
  const auto uniform = varkel_renderer::camera::CameraUniform::from_camera(camera);
  wgpuQueueWriteBuffer(context.queue.get(), buffer.get(), 0, &uniform, sizeof uniform);
}

// Tries the preview first, so a running gesture shows at once, then the resolved world transform,
// then the entity's own Transform. The result is empty when none of them exists.
std::optional<Transform> world_transform(const runtime::VoskWorld& world, EntityId entity,
                                         const varkel_core::preview::PreviewState* preview) {
  std::optional<Transform> placed;
  if (preview != nullptr) placed = preview->resolve_world_transform(world, entity);
  if (!placed) placed = varkel_core::world_transform::resolve_world_transform(world, entity);
  if (!placed) {
    if (const auto* own = world.get<Transform>(entity)) placed = *own;
  }
  return placed;
}

// The points enter by their number alone, so the key costs the same for a stroke of any length.
StrokeKey key_of(const components::Stroke& stroke, const Transform& transform) {
  return {transform, stroke.points.size(), stroke.thickness, stroke.color};
}

components::BoundingBox placement_box(const runtime::VoskWorld& world, EntityId entity,
                                      const components::Stroke& stroke) {
  // A stored box wins over a computed one, which also saves a walk over the points.
  if (const auto* box = world.get<components::BoundingBox>(entity)) return *box;
  return stroke.bounds();
}

}  // namespace varkel_plugin_pen_element::ink_plugin
