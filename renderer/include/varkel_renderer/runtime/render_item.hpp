#pragma once
// What plugins hand to the frame graph, and what they are given to prepare it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_renderer/camera.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_core/preview.hpp>

namespace varkel_renderer::runtime {

using varkel_core::components::BoundingBox;
using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using EntitySet = boost::unordered_flat_set<EntityId, std::hash<EntityId>>;

// One drawable contribution of one plugin for one entity.
struct RenderItem {
  EntityId entity;
  std::string_view plugin_id;  // static text
  std::uint64_t batch_key = 0;  // items share a batch only when equal
  std::uint64_t pass = 0;       // read back by the plugin's render
  BoundingBox bounds;           // world; all zero: no extent
  std::int64_t z = 0;           // z index * 2^32 + draw order
  std::uint32_t sub_order = 0;
  std::uint8_t layer = 0;  // 0 back, 1 normal, 2 overlay
  friend bool operator==(const RenderItem&, const RenderItem&) = default;
};

// Consecutive items of one plugin drawn by one render call.
struct RenderBatch {
  std::vector<RenderItem> items;
  std::string_view plugin_id;
  std::int64_t z = 0;  // of the opening item
  std::uint64_t batch_key = 0;
  std::uint64_t pass = 0;
  std::uint32_t sub_order = 0;  // of the opening item
  std::uint8_t layer = 0;
};

// One built frame: its batches in drawing order, and what drawing it took (filled in by the
// loop that drew it; zero until then).
struct RenderFrame {
  std::vector<RenderBatch> batches;
  std::uint32_t draw_calls = 0;
  double draw_ms = 0.0;
};

// A preview placement a plugin derives for an entity it does not own (a line's label): set,
// or cleared when empty.
struct PreviewTransformWrite {
  EntityId entity;
  std::optional<varkel_core::components::Transform> transform;
  friend bool operator==(const PreviewTransformWrite&, const PreviewTransformWrite&) = default;
};

struct PrepareContext {
  std::uint64_t frame_index = 0;  // frames built before this one
  const gpu::GpuContext* gpu = nullptr;
  const PreviewState* preview = nullptr;
  varkel_gpu::BindGroup camera_bind_group;  // the shared camera's, when it exists
  varkel_gpu::BindGroupLayout camera_bind_group_layout;
  const EntitySet* visible = nullptr;  // this frame's visible entities
  camera::Camera camera;
  std::vector<EntityId> follow_up;  // prepared again in the next frame
  // Applied to the preview once every plugin has had its turn, so that no plugin reads a
  // preview another changed mid-frame; each write marks the preview changed, and the next
  // frame shows it.
  std::vector<PreviewTransformWrite> preview_writes;
  float scale_factor = 1.0f;
  bool full_regather = false;
  bool camera_changed = false;
};

}  // namespace varkel_renderer::runtime
