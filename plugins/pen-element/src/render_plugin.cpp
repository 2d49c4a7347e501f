/*
 * Turns committed pen strokes into slots of a GPU table and draws them, along with the stroke in
 * progress. update_world folds scale and turn into the stored points; prepare then rebuilds the
 * strokes that differ from their key, emits a render item per stroke and uploads the changed
 * slots; render looks those slots up and joins neighbours into runs. strokes_ holds the built data
 * and sync_ the slot and version last sent, so comparing versions tells what the table still
 * lacks. init has to come first, and prepare before render.
 */
#include <varkel_plugin_pen_element/render_plugin.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>

namespace varkel_plugin_pen_element::plugin {
namespace {

using components::PenGeometry;
using components::PenStrokePreview;
using components::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;

}  // namespace

void PenElementPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  context_ = &context;
  camera_ = ink_plugin::InkCamera::create(context, "pen_element");
  // The pipeline is built against the camera's bind group layout, so the camera has to exist
  // first. When this fails both tables stay empty and the drawing methods return early.
  resources_ = sdf_renderer::SdfResources::create(context, camera_->layout, sdf_renderer::Kind::Pen);
  sync_.clear();
  table_.reset();
  preview_.reset();
  if (!resources_) return;
  table_.emplace(resources_);
  // render_overlays writes to slot 0 without adding one, so the preview table gets its single
  // empty entry here.
  preview_.emplace(resources_);
  (void)preview_->add({}, {});
}

void PenElementPlugin::update_world(runtime::VoskWorld& world, std::span<const EntityId> entities, double /*now_ms*/) {
  for (const EntityId entity : entities) {
    const auto* transform = world.get<Transform>(entity);
    const auto* geometry = world.get<PenGeometry>(entity);
    if (transform == nullptr || geometry == nullptr || !sdf_stroke::needs_bake(*transform)) continue;
    // The pivot comes from the box as it was before baking, so it must be read before the box is
    // overwritten below. prepare takes its pivot the same way, which keeps a stroke in place when
    // it is baked.
    const Vec2 pivot = ink_plugin::placement_box(world, entity, *geometry).center();
    // The baked points already contain the transform, so the box is taken anew from them and the
    // transform goes back to its default; keeping the old one would apply it a second time.
    const components::Stroke baked = sdf_stroke::bake(*geometry, *transform, pivot);
    // In place and unmarked: the gesture that scaled the stroke snapshotted its record.
    static_cast<components::Stroke&>(*world.get_mut<PenGeometry>(entity)) = baked;
    if (auto* box = world.get_mut<BoundingBox>(entity)) *box = baked.bounds();
    *world.get_mut<Transform>(entity) = Transform{};
    world.dirty.changed.insert(entity);
  }
}

void PenElementPlugin::update_camera(const varkel_renderer::camera::Camera& camera,
                                  const varkel_renderer::gpu::GpuContext* context) {
  if (camera_ && context != nullptr) camera_->write(*context, camera);
}

bool PenElementPlugin::owns_entity(const runtime::VoskWorld& world, EntityId entity) const {
  return world.get<PenGeometry>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> PenElementPlugin::deps() const {
  using varkel_core::component_type::key_of;
  static const std::vector<varkel_core::component_type::Key> kDeps{key_of<PenGeometry>(), key_of<Transform>(),
                                                                    key_of<BoundingBox>()};
  return kDeps;
}

// Null for an entity with no built stroke. The pointer leads into a flat table whose entries move,
// so it must not be kept across a prepare.
const PenElementPlugin::StrokeData* PenElementPlugin::stroke(EntityId entity) const {
  const auto it = strokes_.find(entity);
  return it == strokes_.end() ? nullptr : &it->second;
}

void PenElementPlugin::prepare(const runtime::VoskWorld& world, std::span<const EntityId> entities,
                               runtime::PrepareContext& context, std::vector<runtime::RenderItem>& out) {
  if (context.gpu == nullptr) return;
  if (camera_) camera_->write(*context.gpu, context.camera);
  // Both tables are pruned by what the world contains, not by the entities passed in, so a stroke
  // left out of this frame's list keeps its data and its slot.
  boost::unordered::erase_if(strokes_, [&world](const auto& entry) { return !world.contains(entry.first); });
  boost::unordered::erase_if(sync_, [&](const auto& entry) {
    if (world.contains(entry.first)) return false;
    // Freeing the slot is a side effect of the predicate: once the entry is erased, nothing else
    // remembers which slot the entity had.
    if (table_) table_->remove(entry.second.slot);
    return true;
  });
  std::vector<EntityId> rebuilt;
  for (const EntityId entity : entities) {
    const auto* geometry = world.get<PenGeometry>(entity);
    if (geometry == nullptr) continue;
    const auto transform = ink_plugin::world_transform(world, entity, context.preview);
    if (!transform) continue;
    const ink_plugin::StrokeKey key = ink_plugin::key_of(*geometry, *transform);
    auto held = strokes_.find(entity);
    // The key holds the number of points, not their positions. Moving one point of a 40-point
    // stroke leaves the key equal, and the dirty mark is what forces the rebuild.
    const bool marked = world.dirty.all_changed || world.dirty.is_component_changed<PenGeometry>(entity);
    if (held == strokes_.end() || held->second.key != key || marked) {
      const Vec2 pivot = ink_plugin::placement_box(world, entity, *geometry).center();
      // The counter is shared by all strokes and goes up on every build, so a version is not
      // reused for a later build of the same entity.
      StrokeData built{sdf_stroke::pen_stroke(*geometry, *transform, pivot), key, ++data_version_};
      // Inserting may move the table's entries, so held is taken again from the result before it
      // is read below.
      held = strokes_.insert_or_assign(entity, std::move(built)).first;
      rebuilt.push_back(entity);
      ++builds_;
    }
    // The box is widened by half the thickness on every side: with thickness 6, a box from x 10 to
    // 50 gives bounds from 7 to 53.
    const auto& info = held->second.data.info;
    const float half = info.thickness / 2.0f;
    out.push_back(runtime::RenderItem{.entity = entity,
                                      .plugin_id = id(),
                                      .batch_key = 0,
                                      .pass = 0,
                                      .bounds = {{info.bbox_min.x - half, info.bbox_min.y - half},
                                                 {info.bbox_max.x + half, info.bbox_max.y + half}},
                                      .z = 0,
                                      .sub_order = 0,
                                      .layer = 1});
  }
  if (!table_) return;
  for (const EntityId entity : rebuilt) {
    const StrokeData& stroke = strokes_.at(entity);
    auto state = sync_.find(entity);
    if (state == sync_.end()) {
      state = sync_.emplace(entity, SyncState{table_->add(stroke.data.segments, stroke.data.info), stroke.version}).first;
    } else if (state->second.version != stroke.version) {
      table_->set(state->second.slot, stroke.data.segments, stroke.data.info);
      state->second.version = stroke.version;
    } else {
      // An entity listed twice and marked changed is in rebuilt twice; the second visit finds the
      // newest version already stored.
      continue;
    }
    ++uploads_;
  }
  table_->upload(*context.gpu);
}

void PenElementPlugin::render(varkel_renderer::backend::RenderBackend& /*backend*/, const runtime::RenderBatch& batch,
                              runtime::RenderContext& context) {
  if (!camera_ || !table_) return;
  const varkel_gpu::BindGroup& camera = camera_->choose(context.camera_bind_group);
  sdf_renderer::PassBinding bound;
  // Items in consecutive slots are drawn as one run, in the batch's order.
  std::uint32_t first = 0, count = 0;
  // Ends the current run. It is harmless with a count of zero, and a run the table declines to
  // draw is not counted as a draw call.
  const auto flush = [&] {
    if (count > 0 && table_->draw(context.pass.get(), camera, first, count, bound)) ++context.draw_calls;
    count = 0;
  };
  for (const runtime::RenderItem& item : batch.items) {
    const auto state = sync_.find(item.entity);
    if (state == sync_.end() || !table_->drawable(state->second.slot)) continue;
    const std::uint32_t slot = state->second.slot;
    // Slots 4, 5, 6, 9 become two draws, (4, 3) and (9, 1). Slots 5, 4 also need two, because
    // sorting them would change which stroke lies on top.
    if (count > 0 && slot != first + count) flush();
    if (count == 0) first = slot;
    ++count;
  }
  // The loop flushes when a run breaks, so the last run is still waiting here.
  flush();
}

void PenElementPlugin::render_overlays(varkel_renderer::backend::RenderBackend& backend, runtime::RenderContext& context) {
  const auto* shown = context.preview.get_custom<PenStrokePreview>(components::kPenStrokePreviewKey);
  const auto* gpu = backend.gpu_context();
  // One point has no segment to draw, so a preview starts at two points. It has no key or version:
  // its slot is set and uploaded again on every call that gets past this line.
  if (shown == nullptr || shown->points.size() < 2 || gpu == nullptr || !preview_ || !camera_) return;
  sdf_stroke::PenStrokeData data = sdf_stroke::pen_preview(*shown);
  preview_->set(0, std::move(data.segments), data.info);
  preview_->upload(*gpu);
  sdf_renderer::PassBinding bound;
  if (preview_->drawable(0) && preview_->draw(context.pass.get(), camera_->choose(context.camera_bind_group), 0, 1, bound)) {
    ++context.draw_calls;
  }
}

}  // namespace varkel_plugin_pen_element::plugin
