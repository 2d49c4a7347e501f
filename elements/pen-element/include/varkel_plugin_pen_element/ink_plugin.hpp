#pragma once
// What the pen and highlighter render plugins share: their own camera (a fallback for frames
// without the shared one), where a stroke is drawn this frame, the key that tells a stroke
// unchanged since it was last built, and InkPlugin, the render plugin both are built on.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_pen_element/components.hpp>
#include <varkel_plugin_pen_element/sdf_renderer.hpp>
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

// A render plugin of one kind of ink stroke: a signed-distance table of the committed strokes,
// one for the stroke being drawn, and a prepare that rebuilds and uploads a stroke only when
// its placement, point count, thickness or colour changed, or its record was marked changed.
// Ink names the kind:
//   Geometry, the stroke's record; Data, a built stroke; Table, its signed-distance table;
//   Sync, what a stroke holds in the table, with a `version` of what it last uploaded;
//   kLabel and kKind, the GPU objects' label prefix and the pipelines' kind;
//   Data build(const Geometry&, const Transform& world, Vec2 pivot);
//   BoundingBox covered(const Data&), the box the built stroke may colour;
//   void store(Table&, Sync&, const Data&) and void release(Table&, const Sync&).
template <class Ink>
class InkPlugin : public runtime::RenderPlugin {
 public:
  using Geometry = typename Ink::Geometry;
  using Table = typename Ink::Table;

  struct StrokeData {
    typename Ink::Data data;
    StrokeKey key;
    std::uint64_t version = 0;
  };

  void init(const varkel_renderer::gpu::GpuContext& context) override {
    camera_ = InkCamera::create(context, Ink::kLabel);
    resources_ = sdf_renderer::SdfResources::create(context, camera_->layout, Ink::kKind);
    sync_.clear();
    table_.reset();
    preview_.reset();
    if (!resources_) return;
    table_.emplace(resources_);
    preview_.emplace(resources_);
    (void)preview_->add({}, {});
  }

  void update_camera(const varkel_renderer::camera::Camera& camera,
                     const varkel_renderer::gpu::GpuContext* context) override {
    if (camera_ && context != nullptr) camera_->write(*context, camera);
  }

  [[nodiscard]] bool owns_entity(const runtime::VoskWorld& world, EntityId entity) const override {
    return world.get<Geometry>(entity) != nullptr;
  }

  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override {
    using varkel_core::component_type::key_of;
    static const std::vector<varkel_core::component_type::Key> kDeps{key_of<Geometry>(), key_of<Transform>(),
                                                                     key_of<components::BoundingBox>()};
    return kDeps;
  }

  void prepare(const runtime::VoskWorld& world, std::span<const EntityId> entities, runtime::PrepareContext& context,
               std::vector<runtime::RenderItem>& out) override {
    if (context.gpu == nullptr) return;
    if (camera_) camera_->write(*context.gpu, context.camera);
    boost::unordered::erase_if(strokes_, [&world](const auto& entry) { return !world.contains(entry.first); });
    boost::unordered::erase_if(sync_, [&](const auto& entry) {
      if (world.contains(entry.first)) return false;
      if (table_) Ink::release(*table_, entry.second);
      return true;
    });
    std::vector<EntityId> rebuilt;
    for (const EntityId entity : entities) {
      const auto* geometry = world.get<Geometry>(entity);
      if (geometry == nullptr) continue;
      const auto transform = world_transform(world, entity, context.preview);
      if (!transform) continue;
      const StrokeKey key = key_of(*geometry, *transform);
      auto held = strokes_.find(entity);
      const bool marked = world.dirty.all_changed || world.dirty.template is_component_changed<Geometry>(entity);
      if (held == strokes_.end() || held->second.key != key || marked) {
        const components::Vec2 pivot = placement_box(world, entity, *geometry).center();
        StrokeData built{Ink::build(*geometry, *transform, pivot), key, ++data_version_};
        held = strokes_.insert_or_assign(entity, std::move(built)).first;
        rebuilt.push_back(entity);
        ++builds_;
      }
      out.push_back(runtime::RenderItem{.entity = entity,
                                        .plugin_id = id(),
                                        .batch_key = 0,
                                        .pass = 0,
                                        .bounds = Ink::covered(held->second.data),
                                        .z = 0,
                                        .sub_order = 0,
                                        .layer = 1});
    }
    if (!table_) return;
    for (const EntityId entity : rebuilt) {
      const StrokeData& stroke = strokes_.at(entity);
      auto& state = sync_[entity];
      if (state.version == stroke.version) continue;
      Ink::store(*table_, state, stroke.data);
      state.version = stroke.version;
      ++uploads_;
    }
    table_->upload(*context.gpu);
  }

  [[nodiscard]] const StrokeData* stroke(EntityId entity) const {
    const auto it = strokes_.find(entity);
    return it == strokes_.end() ? nullptr : &it->second;
  }
  // Strokes built and uploaded since init: an unchanged board builds none.
  [[nodiscard]] std::uint64_t builds() const { return builds_; }
  [[nodiscard]] std::uint64_t uploads() const { return uploads_; }
  // The GPU memory its stroke table holds.
  [[nodiscard]] std::uint64_t gpu_bytes() const { return table_ ? table_->gpu_bytes() : 0; }

 protected:
  std::optional<InkCamera> camera_;
  std::shared_ptr<const sdf_renderer::SdfResources> resources_;
  std::optional<Table> table_;
  std::optional<Table> preview_;
  // Looked up for every stroke handed to each prepare: flat tables, not trees.
  boost::unordered_flat_map<EntityId, StrokeData, std::hash<EntityId>> strokes_;
  boost::unordered_flat_map<EntityId, typename Ink::Sync, std::hash<EntityId>> sync_;

 private:
  std::uint64_t data_version_ = 0;
  std::uint64_t builds_ = 0;
  std::uint64_t uploads_ = 0;
};

}  // namespace varkel_plugin_pen_element::ink_plugin
