#pragma once
// What a drag redraws live: the moving set grown from the dragged entities, the key a
// cached background was drawn for, and the cache itself: the still board drawn once into a
// background texture, a snapshot of the moving entities drawn once into a second texture,
// and the blit that composites the two, moving the snapshot by an affine map of the
// entities' current poses.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/world.hpp>
#include <varkel_gpu/gpu.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_renderer/runtime/render_item.hpp>

namespace varkel_renderer::runtime::drag_cache {

using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::world::VoskWorld;

// Children and followers are taken along for at most this many rounds.
inline constexpr int kMovingSetRounds = 16;

// The seeds, their children and their followers, transitively up to kMovingSetRounds levels.
[[nodiscard]] EntitySet moving_set(VoskWorld& world, const EntitySet& seeds);

// The 64-bit forms of the entities, ascending.
[[nodiscard]] std::vector<std::uint64_t> sorted_keys(const EntitySet& entities);

// What a background texture was drawn for.
struct CacheKey {
  std::vector<std::uint64_t> entities;  // the moving set, ascending
  float centre_x = 0.0f;
  float centre_y = 0.0f;
  std::uint32_t width = 1;  // each at least 1
  std::uint32_t height = 1;
  float zoom = 1.0f;
  // Exact float comparison.
  friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

// The blit's uniform: a target uv q is drawn from the moving texture at
// base_center + (dot(inverse_row0, q - current_center), dot(inverse_row1, q - current_center)).
struct BlitUniform {
  std::array<float, 2> inverse_row0{1.0f, 0.0f};
  std::array<float, 2> inverse_row1{0.0f, 1.0f};
  std::array<float, 2> base_center{0.5f, 0.5f};
  std::array<float, 2> current_center{0.5f, 0.5f};
  friend bool operator==(const BlitUniform&, const BlitUniform&) = default;
};
static_assert(sizeof(BlitUniform) == 32);

// Every moving uv falls outside the texture: the snapshot contributes nothing.
inline constexpr BlitUniform kHiddenUniform{{1.0f, 0.0f}, {0.0f, 1.0f}, {8.0f, 8.0f}, {0.5f, 0.5f}};

// The largest side of a snapshot texture: the device's limit up to 4096, 2048 without a
// context.
inline constexpr std::uint32_t kMaxSnapshotSide = 4096;
inline constexpr std::uint32_t kMaxSnapshotSideWithoutContext = 2048;
[[nodiscard]] std::uint32_t max_snapshot_side(const gpu::GpuContext* context);

// The camera a snapshot is drawn with and the texture size it needs.
struct SnapshotView {
  camera::Camera camera;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
};
// Framed on the union of the snapshot entities' world boxes with a margin of a tenth of the
// extent plus 80 units per side, at the camera's zoom or less so that neither side passes
// the limit; the real camera when the union is not finite.
[[nodiscard]] SnapshotView snapshot_view(const std::optional<BoundingBox>& bounds, const camera::Camera& camera,
                                         float scale_factor, std::uint32_t max_side);

class DragCache {
 public:
  // ---- the state the per-frame decision reads ----
  CacheKey key;
  std::vector<std::uint64_t> snapshot_keys;
  float snapshot_zoom = 0.0f;
  bool background_valid = false;
  bool moving_snapshot_valid = false;
  // The snapshot entities' poses when the snapshot was drawn.
  boost::unordered_flat_map<EntityId, Transform, std::hash<EntityId>> base_transforms;
  // What the snapshot was drawn with (its viewport at least 0.001 a side).
  camera::Camera moving_camera;

  [[nodiscard]] bool has_colour_view() const { return static_cast<bool>(colour_view_); }
  [[nodiscard]] bool has_moving_view() const { return static_cast<bool>(moving_view_); }
  [[nodiscard]] bool moving_snapshot_matches(std::span<const std::uint64_t> keys, float zoom) const;
  void mark_moving_snapshot_valid(std::vector<std::uint64_t> keys, float zoom);

  // ---- GPU objects ----
  // The blit pipeline and its fixed objects for the context's format (remade with both
  // textures when the format changed), then the background texture of the target size.
  void prepare(const gpu::GpuContext& context, std::uint32_t width, std::uint32_t height);
  // The moving texture of this size and format; a new one clears the snapshot's validity.
  void ensure_moving(const varkel_gpu::Device& device, std::uint32_t width, std::uint32_t height,
                     WGPUTextureFormat format);
  // The bind group over both views, the sampler and the uniform, when all exist.
  void rebuild_bind_group(const varkel_gpu::Device& device);
  // Everything the composite needs exists.
  [[nodiscard]] bool ready() const {
    return colour_view_ && pipeline_ && vertex_buffer_ && bind_group_;
  }

  // Maps the target's uv to the moving texture's so that each object-space point of the
  // snapshot, drawn in the base pose with the moving camera, lands where the current pose
  // and the real camera put it.
  [[nodiscard]] BlitUniform object_space_uniform(const Transform& base, const Transform& current, float camera_x,
                                                 float camera_y, float zoom, float viewport_width,
                                                 float viewport_height) const;
  // Nothing without a uniform buffer.
  void set_moving_affine(const varkel_gpu::Queue& queue, const BlitUniform& uniform) const;
  // The full-screen composite of the background and the moving snapshot, drawn into the
  // open pass (the first draw of the frame's pass, which cleared the target).
  void draw_blit(WGPURenderPassEncoder pass) const;

  [[nodiscard]] const varkel_gpu::Texture& colour_texture() const { return colour_; }
  [[nodiscard]] const varkel_gpu::Texture& moving_texture() const { return moving_; }
  [[nodiscard]] std::array<std::uint32_t, 2> colour_size() const { return colour_size_; }
  [[nodiscard]] std::array<std::uint32_t, 2> moving_size() const { return moving_size_; }

 private:
  void make_pipeline(const gpu::GpuContext& context);

  varkel_gpu::Texture colour_;
  varkel_gpu::TextureView colour_view_;
  std::array<std::uint32_t, 2> colour_size_{0, 0};
  varkel_gpu::Texture moving_;
  varkel_gpu::TextureView moving_view_;
  std::array<std::uint32_t, 2> moving_size_{0, 0};
  WGPUTextureFormat moving_format_ = WGPUTextureFormat_Undefined;
  std::optional<WGPUTextureFormat> format_;
  varkel_gpu::RenderPipeline pipeline_;
  varkel_gpu::BindGroupLayout layout_;
  varkel_gpu::Sampler sampler_;
  varkel_gpu::Buffer uniform_;
  varkel_gpu::Buffer vertex_buffer_;
  varkel_gpu::BindGroup bind_group_;
};

}  // namespace varkel_renderer::runtime::drag_cache
