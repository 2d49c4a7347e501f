/*
 * Draws finished pen strokes and the one in progress, and folds scaling into stroke geometry.
 * PenInk ties an entity's sync state to a slot in the stroke table, and render looks those slots
 * up for the items of a batch. The overlay pass instead reads the preview stroke and uses a table
 * of its own, where slot 0 is refilled on each call.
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

BoundingBox PenInk::covered(const Data& data) {
  const auto& info = data.info;
  // The info box encloses the centre line, so half the thickness is added to reach the edge of the
  // ink.
  const float half = info.thickness / 2.0f;
  return {{info.bbox_min.x - half, info.bbox_min.y - half}, {info.bbox_max.x + half, info.bbox_max.y + half}};
}

void PenInk::store(Table& table, Sync& sync, const Data& data) {
  // A known stroke keeps its slot; a new slot is taken just the first time.
  if (sync.slot) {
    table.set(*sync.slot, data.segments, data.info);
  } else {
    sync.slot = table.add(data.segments, data.info);
  }
}

void PenInk::release(Table& table, const Sync& sync) {
  if (sync.slot) table.remove(*sync.slot);
}

void PenElementPlugin::update_world(runtime::VoskWorld& world, std::span<const EntityId> entities, double /*now_ms*/) {
  for (const EntityId entity : entities) {
    const auto* transform = world.get<Transform>(entity);
    const auto* geometry = world.get<PenGeometry>(entity);
    if (transform == nullptr || geometry == nullptr || !sdf_stroke::needs_bake(*transform)) continue;
    // Must be read before the box and transform are overwritten below.
    const Vec2 pivot = ink_plugin::placement_box(world, entity, *geometry).center();
    // The baked points already contain the transform, which is therefore reset afterwards;
    // otherwise it would be applied twice.
    const components::Stroke baked = sdf_stroke::bake(*geometry, *transform, pivot);
    // In place and unmarked: the gesture that scaled the stroke snapshotted its record.
    static_cast<components::Stroke&>(*world.get_mut<PenGeometry>(entity)) = baked;
    // placement_box prefers this stored box to a computed one, so it has to follow the new points.
    if (auto* box = world.get_mut<BoundingBox>(entity)) *box = baked.bounds();
    *world.get_mut<Transform>(entity) = Transform{};
    world.dirty.changed.insert(entity);
  }
}

void PenElementPlugin::render(varkel_renderer::backend::RenderBackend& /*backend*/, const runtime::RenderBatch& batch,
                              runtime::RenderContext& context) {
  if (!camera_ || !table_) return;
  const varkel_gpu::BindGroup& camera = camera_->choose(context.camera_bind_group);
  sdf_renderer::PassBinding bound;
  // Items in consecutive slots are drawn as one run, in the batch's order.
  std::uint32_t first = 0, count = 0;
  const auto flush = [&] {
    if (count > 0 && table_->draw(context.pass.get(), camera, first, count, bound)) ++context.draw_calls;
    count = 0;
  };
  for (const runtime::RenderItem& item : batch.items) {
    const auto state = sync_.find(item.entity);
    if (state == sync_.end() || !state->second.slot || !table_->drawable(*state->second.slot)) continue;
    const std::uint32_t slot = *state->second.slot;
    // Slots 4, 5, 6, 9 become two draws, 4 to 6 and then 9. Slots 5, 4 also take two, since a run
    // must ascend to keep the batch's order.
    if (count > 0 && slot != first + count) flush();
    if (count == 0) first = slot;
    ++count;
  }
  flush();
}

void PenElementPlugin::render_overlays(varkel_renderer::backend::RenderBackend& backend, runtime::RenderContext& context) {
  const auto* shown = context.preview.get_custom<PenStrokePreview>(components::kPenStrokePreviewKey);
  const auto* gpu = backend.gpu_context();
  if (shown == nullptr || shown->points.size() < 2 || gpu == nullptr || !preview_ || !camera_) return;
  sdf_stroke::PenStrokeData data = sdf_stroke::pen_preview(*shown);
  preview_->set(0, std::move(data.segments), data.info);
  // Has to come before the drawable check, because a slot that was set but not uploaded counts as
  // not drawable.
  preview_->upload(*gpu);
  sdf_renderer::PassBinding bound;
  if (preview_->drawable(0) && preview_->draw(context.pass.get(), camera_->choose(context.camera_bind_group), 0, 1, bound)) {
    ++context.draw_calls;
  }
}

}  // namespace varkel_plugin_pen_element::plugin
