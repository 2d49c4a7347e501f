/*
 * Runs one render tick into a texture and decides how much of the last one can be reused. The tick
 * first splits the entities into a moving set and a still background, then updates plugins and
 * late systems if something is due, builds the frame, and draws it directly or through the drag
 * cache. The cached path keeps a background texture and a snapshot of moving entities between
 * ticks and composites them with entities drawn live. The decision, the woken plugin ids and the
 * world's dirty marks pass facts from step to step, so the order of the steps matters.
 */
#include <varkel_renderer/runtime/loop.hpp>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_gpu/handle.hpp>

namespace varkel_renderer::runtime::loop {
namespace {

using varkel_core::components::handles::HandleEditPreview;
using varkel_core::components::runtime_resources::CameraViewport;
using varkel_core::components::runtime_resources::RemoteLocks;

const std::string kTarget = "varkel_renderer::runtime";
// What the "late_world_system" line names as the system's type.
constexpr std::string_view kWorldSystemTypeName = "varkel_core::systems::WorldSystem";

// All five values compared exactly: a NaN counts as a change.
bool same_viewport(const CameraViewport& a, const CameraViewport& b) {
  return a.center.x == b.center.x && a.center.y == b.center.y && a.half_width == b.half_width &&
         a.half_height == b.half_height && a.zoom == b.zoom;
}

// The entity's pose as drawn now: the preview's placement first, else its own.
std::optional<Transform> current_pose(const VoskWorld& world, const PreviewState& preview, EntityId entity) {
  if (auto resolved = preview.resolve_world_transform(world, entity)) return resolved;
  if (const auto* own = world.get<Transform>(entity)) return *own;
  return std::nullopt;
}

// The details callback runs only once the threshold is reached, so quick steps pay nothing for
// formatting.
void perf(std::string_view label, double elapsed_ms, const auto& details) {
  if (elapsed_ms >= varkel_base::log::kPerfThresholdMs) varkel_base::log::perf(kTarget, label, elapsed_ms, details());
}

}  // namespace

GpuRuntimeLoop::GpuRuntimeLoop(std::unique_ptr<backend::WgpuBackend> backend, const varkel_base::clock::Clock& clock)
    : backend_(std::move(backend)), clock_(clock) {}

void GpuRuntimeLoop::register_plugin(std::unique_ptr<RenderPlugin> plugin) {
  // Init has to come before the move below, which gives the plugin away. A plugin that is skipped
  // here is still registered, and init_world is left to the first tick.
  if (const gpu::GpuContext* context = backend_->gpu_context(); context && supports_backend(*plugin, backend_->backend()))
    plugin->init(*context);
  runtime_.register_plugin(std::move(plugin));
}

void GpuRuntimeLoop::add_late_world_system(std::unique_ptr<varkel_core::systems::WorldSystem> system) {
  late_systems_.push_back(std::move(system));
}

void GpuRuntimeLoop::resize_plugins(std::uint32_t width, std::uint32_t height) {
  const gpu::GpuContext* context = backend_->gpu_context();
  if (context == nullptr) return;
  for (const auto& plugin : runtime_.plugins())
    if (supports_backend(*plugin, backend_->backend())) plugin->resize(*context, width, height);
}

RenderFrame GpuRuntimeLoop::tick_to_texture(VoskWorld& world, const camera::Camera& camera, PreviewState& preview,
                                            const varkel_gpu::Texture& target, float scale_factor,
                                            std::uint32_t width, std::uint32_t height) {
  // Without a context the dirty marks survive the end of the tick, so the changes are still there
  // for a tick that has one.
  const bool had_context = backend_->gpu_context() != nullptr;
  // Has to come first: the drag restriction, the choice of draw path and both caches' handling
  // read decision_. It judges the dirty marks as they stand before this tick's plugins and late
  // systems run.
  decide_cache(world, camera, preview, width, height);
  // A kept background lets the build prepare only the moving entities.
  runtime_.set_drag_restrict(decision_.use_cache && !decision_.refresh ? std::optional(decision_.moving)
                                                                        : std::nullopt);
  const double update_start = clock_.now_ms();

  if (!world_initialised_) {
    for (const auto& plugin : runtime_.plugins()) plugin->init_world(world);
    world_initialised_ = true;
  }
  // A countdown of 2 marks the whole world as changed on this tick and the next.
  if (full_rebuild_countdown_ > 0) {
    --full_rebuild_countdown_;
    world.dirty.all_changed = true;
  }

  const CameraViewport* viewport = world.resource<CameraViewport>();
  // Also true when the resource appears or goes away. If the first test finds both sides alike and
  // viewport is set, last_viewport_ is set too, so reading it in the second test is valid.
  const bool viewport_changed = (viewport == nullptr) != !last_viewport_ ||
                                (viewport != nullptr && !same_viewport(*viewport, *last_viewport_));
  last_viewport_ = viewport ? std::optional(*viewport) : std::nullopt;

  // Asked on every tick, even when no update follows, because the call also records the new hover.
  // The ids are used by both updates_due and update_plugins.
  hover_woken_ = hover_.woken(world, runtime_.plugins());
  if (updates_due(world, viewport_changed)) {
    update_plugins(world, viewport_changed);
    // Late systems run after the due plugins and before build_frame, so the frame is built from
    // the world as both have left it.
    run_late_systems(world, preview);
    perf("update_plugins_world", clock_.now_ms() - update_start,
         [&] { return fmt::format("plugins={}", runtime_.plugins().size()); });
  }

  RenderFrame frame = runtime_.build_frame(world, camera, backend_->gpu_context(), preview, scale_factor);
  // The restriction is meant for the build above only and is lifted at once, so later uses of the
  // runtime in this tick are not narrowed to the moving entities.
  runtime_.set_drag_restrict(std::nullopt);
  const double draw_start = clock_.now_ms();

  if (decision_.use_cache) {
    frame.draw_calls = draw_cached(world, frame, camera, preview, target, scale_factor, width, height);
  } else {
    // Clearing the flag makes decide_cache ask for a refresh the next time it chooses the cache,
    // so a background from before the direct draws is not shown again.
    drag_cache_.background_valid = false;
    preview.set_custom_silent(varkel_core::preview::kSelectDragTextureReadyKey, true);
    frame.draw_calls = draw_direct(frame, camera, preview, target, scale_factor, width, height);
  }

  frame.draw_ms = clock_.now_ms() - draw_start;
  // On the cached path the key is set only if no snapshot is wanted or the stored one matches the
  // wanted entities and zoom. A snapshot that could not be taken leaves the key as it was.
  if (decision_.snapshot_keys.empty() || drag_cache_.moving_snapshot_matches(decision_.snapshot_keys, camera.zoom))
    preview.set_custom_silent(varkel_core::preview::kSelectDragTextureReadyKey, true);

  if (had_context) {
    // Must run before the dirty marks are cleared. Entities changed during a drag are remembered
    // so that decide_cache keeps them out of the background for the following ticks; a tick with
    // kAccumulationChangeLimit changes or more adds none of them.
    if (!preview.dragging) {
      drag_accumulation_.clear();
    } else if (world.dirty.changed.size() < kAccumulationChangeLimit) {
      drag_accumulation_.insert(world.dirty.changed.begin(), world.dirty.changed.end());
    }
    world.dirty.clear();
  }
  return frame;
}

// Collects the moving set in steps: dragged or previewed entities, a hovered one, those changed
// during the drag, and those that must be drawn live. It then picks the part that can be shown as
// a snapshot and tests whether the background can be kept. An empty moving set skips that last
// test. The result replaces decision_ as a whole at the end.
void GpuRuntimeLoop::decide_cache(VoskWorld& world, const camera::Camera& camera, PreviewState& preview,
                                  std::uint32_t width, std::uint32_t height) {
  const std::array<float, 3> now{camera.centre_x, camera.centre_y, camera.zoom};
  // The camera counts as moving for some ticks after it stops. With a settle value of 2, the tick
  // of the change and the next two count as moving, taking the counter from 2 to 1 to 0, and the
  // one after that is still. The first tick counts as a change.
  bool camera_moving = true;
  if (last_camera_ && *last_camera_ == now && camera_settle_ == 0) {
    camera_moving = false;
  } else if (!last_camera_ || *last_camera_ != now) {
    camera_settle_ = kCameraSettleFrames;
  } else {
    --camera_settle_;
  }

  EntitySet seeds;
  // A drag with a selection is seeded by the selection; in other cases the entities that have a
  // preview transform are the seeds.
  if (preview.dragging && !preview.selection.empty()) {
    seeds.insert(preview.selection.begin(), preview.selection.end());
  } else {
    for (const auto& [entity, transform] : preview.transforms) seeds.insert(entity);
  }
  EntitySet moving = drag_cache::moving_set(world, seeds);

  // With nothing moving or selected, a hovered entity that prefers a snapshot is treated as
  // moving, so the cache can be filled for it before a drag begins.
  if (moving.empty() && preview.selection.empty()) {
    const auto* hovered = world.resource<varkel_core::hovered::HoveredEntity>();
    if (hovered != nullptr && hovered->entity && runtime_.prefers_drag_snapshot(world, *hovered->entity))
      moving = drag_cache::moving_set(world, EntitySet{*hovered->entity});
  }

  // Cleared here as well as at the end of the tick: a drag may end between ticks, and the entities
  // left over from it would otherwise join the moving set just below.
  if (!preview.dragging) drag_accumulation_.clear();
  if (!drag_accumulation_.empty()) {
    moving.insert(drag_accumulation_.begin(), drag_accumulation_.end());
    moving = drag_cache::moving_set(world, moving);
  }

  // These have to stay out of the kept background because they are drawn anew each tick. A
  // remotely locked entity counts if at least one plugin says so. A non-empty interactive stack
  // empties the whole set further down, so on the cached path only the locked ones are left.
  EntitySet live(preview.interactive_stack.begin(), preview.interactive_stack.end());
  if (const RemoteLocks* locks = world.resource<RemoteLocks>()) {
    for (const auto& [entity, holder] : locks->holders) {
      if (std::ranges::any_of(runtime_.plugins(),
                              [&](const auto& p) { return p->renders_live_when_remote_locked(world, entity); }))
        live.insert(entity);
    }
  }
  if (!live.empty()) {
    const EntitySet grown = drag_cache::moving_set(world, live);
    moving.insert(grown.begin(), grown.end());
  }

  const bool full_render_transform =
      preview.dragging && std::ranges::any_of(preview.transforms, [&](const auto& entry) {
        return std::ranges::any_of(runtime_.plugins(), [&](const auto& p) {
          return p->transform_requires_full_render(world, entry.first);
        });
      });
  // Emptying the set is how a full redraw is chosen, since the block that sets use_cache is then
  // skipped. The camera is part of the background's key, so caching while it moves would mean a
  // refresh on each tick.
  if (camera_moving || !preview.interactive_stack.empty() || full_render_transform ||
      drag_accumulation_.size() > kMaxAccumulatedEntities)
    moving.clear();
  last_camera_ = now;

  CacheDecision decision;
  // Copied before the continuous entities are added, so an entity that is in the moving set only
  // for being continuous is drawn live and not from the snapshot.
  decision.snapshot = moving;
  if (!moving.empty()) {
    for (const EntityId entity : runtime_.continuous_entities()) moving.insert(entity);
  }
  // An entity whose handles are being edited leaves the snapshot, with what moving_set returns for
  // it, but stays in the moving set. It is therefore drawn live over the background.
  if (const auto* handle = preview.get_custom<HandleEditPreview>(varkel_core::preview::kHandleEditPreviewKey)) {
    for (const EntityId entity : drag_cache::moving_set(world, EntitySet{handle->entity}))
      decision.snapshot.erase(entity);
  }
  boost::unordered::erase_if(decision.snapshot,
                             [&](EntityId entity) { return !runtime_.prefers_drag_snapshot(world, entity); });
  decision.snapshot_keys = drag_cache::sorted_keys(decision.snapshot);

  if (!moving.empty()) {
    if (const gpu::GpuContext* context = backend_->gpu_context()) drag_cache_.prepare(*context, width, height);
    // Ties the background to the entities left out of it, the camera and the size, which is at
    // least 1 by 1. A difference in one of them forces a refresh below.
    drag_cache::CacheKey key{drag_cache::sorted_keys(moving), camera.centre_x, camera.centre_y,
                             std::max(width, 1u), std::max(height, 1u), camera.zoom};
    const auto& dirty = world.dirty;
    // A change or removal inside the moving set leaves the background as it is, because those
    // entities are not drawn in it. One entity outside the set is enough to make it stale.
    const bool background_dirty =
        dirty.all_changed || std::ranges::any_of(dirty.despawned, [&](EntityId e) { return !moving.contains(e); }) ||
        std::ranges::any_of(dirty.changed, [&](EntityId e) { return !moving.contains(e); });
    const bool key_equal = key == drag_cache_.key;
    // Counts the ticks in a row that had the same moving set, with the first one counted as 1. The
    // count stops at 255.
    if (key.entities == last_moving_keys_) {
      if (moving_stability_ < 255) ++moving_stability_;
    } else {
      last_moving_keys_ = key.entities;
      moving_stability_ = 1;
    }
    // A drag turns the cache on at once; without one the set has to stay the same for
    // kStableMovingFrames ticks. Short of that, a background that is already valid for this key is
    // still used.
    const bool trigger = preview.dragging || moving_stability_ >= kStableMovingFrames;
    decision.use_cache = trigger || (drag_cache_.background_valid && drag_cache_.has_colour_view() && key_equal);
    // When the cache is used only because the stored background fits, the last three tests are
    // false by definition, and only background_dirty can ask for a refresh.
    decision.refresh = decision.use_cache && (background_dirty || !drag_cache_.background_valid || !key_equal ||
                                              !drag_cache_.has_colour_view());
    decision.key = std::move(key);
  }
  decision.moving = std::move(moving);
  decision_ = std::move(decision);
}

// Lists the plugins that own the entity the hover left or the one it reached: going from A to B
// wakes the owners of both, and staying on A gives an empty list. The new hover is remembered at
// the end, so a second call in the same tick would return nothing.
std::vector<std::string_view> HoverWake::woken(const VoskWorld& world,
                                               std::span<const std::unique_ptr<RenderPlugin>> plugins) {
  const auto* hovered = world.resource<varkel_core::hovered::HoveredEntity>();
  const std::optional<EntityId> now = hovered != nullptr ? hovered->entity : std::nullopt;
  std::vector<std::string_view> ids;
  if (now == last_) return ids;
  for (const auto& plugin : plugins) {
    if ((last_ && plugin->owns_entity(world, *last_)) || (now && plugin->owns_entity(world, *now)))
      ids.push_back(plugin->id());
  }
  last_ = now;
  return ids;
}

// A quick test of whether the update step is needed at all. It must stay at least as wide as the
// conditions in update_plugins: a reason known only there would not be reached. Late systems
// depend on it too.
bool GpuRuntimeLoop::updates_due(const VoskWorld& world, bool viewport_changed) const {
  if (!world.dirty.is_empty() || !hover_woken_.empty()) return true;
  const auto& plugins = runtime_.plugins();
  if (viewport_changed &&
      std::ranges::any_of(plugins, [](const auto& p) { return p->needs_world_update_on_viewport_change(); }))
    return true;
  return runtime_.has_forced() ||
         std::ranges::any_of(plugins, [](const auto& p) { return p->requires_continuous_update(); });
}

void GpuRuntimeLoop::update_plugins(VoskWorld& world, bool viewport_changed) {
  const auto& dirty = world.dirty;
  for (const auto& plugin : runtime_.plugins()) {
    // A despawn or an unindexed creation wakes each plugin, while an ordinary change wakes only
    // those with a changed type among their deps.
    bool due = (viewport_changed && plugin->needs_world_update_on_viewport_change()) || !dirty.despawned.empty() ||
               runtime_.forced(plugin->id()) || plugin->requires_continuous_update() ||
               !dirty.created_unindexed.empty() || std::ranges::find(hover_woken_, plugin->id()) != hover_woken_.end();
    if (!due) {
      for (const auto type : plugin->deps()) {
        const auto changed = dirty.changed_by_type.find(type);
        if (changed != dirty.changed_by_type.end() && !changed->second.empty()) {
          due = true;
          break;
        }
      }
    }
    if (!due) continue;
    // Copied from the runtime's set, so the list stays fixed while update_world changes the world.
    // A due plugin without a set is still called, with an empty list.
    std::vector<EntityId> entities;
    if (const EntitySet* owned = runtime_.plugin_entities(plugin->id())) entities.assign(owned->begin(), owned->end());
    const double start = clock_.now_ms();
    plugin->update_world(world, entities, start);
    perf("plugin.update_world", clock_.now_ms() - start,
         [&] { return fmt::format("plugin={} entities={}", plugin->id(), entities.size()); });
  }
}

void GpuRuntimeLoop::run_late_systems(VoskWorld& world, PreviewState& preview) {
  // Systems run in the order they were added, and each sees what the ones before it wrote. The log
  // line gives the same type name for each, so the index tells them apart.
  for (std::size_t index = 0; index < late_systems_.size(); ++index) {
    const double start = clock_.now_ms();
    late_systems_[index]->update(world, preview);
    perf("late_world_system", clock_.now_ms() - start,
         [&] { return fmt::format("index={} type={}", index, kWorldSystemTypeName); });
  }
}

// A refresh tick redraws the background, takes a new snapshot if needed, and composites; other
// ticks only composite over the stored background. The returned count covers the composite pass
// alone, and 0 also stands for a resource or frame that could not be had.
std::uint32_t GpuRuntimeLoop::draw_cached(VoskWorld& world, const RenderFrame& frame, const camera::Camera& camera,
                                          PreviewState& preview, const varkel_gpu::Texture& target,
                                          float scale_factor, std::uint32_t width, std::uint32_t height) {
  const gpu::GpuContext* context = backend_->gpu_context();
  const EntitySet& moving = decision_.moving;
  const EntitySet& snapshot = decision_.snapshot;
  // The keys tell which entities the snapshot holds, not how they looked, so a change to one of
  // them this tick rules out reuse. This reads the dirty marks, which the tick must not clear
  // before drawing.
  const bool snapshot_reusable =
      drag_cache_.moving_snapshot_matches(decision_.snapshot_keys, camera.zoom) &&
      std::ranges::none_of(world.dirty.changed, [&](EntityId entity) { return snapshot.contains(entity); });
  EntitySet live_set;
  for (const EntityId entity : moving)
    if (!snapshot.contains(entity)) live_set.insert(entity);
  // With keep set, overlay items pass whatever their entity is. They are drawn here in the live
  // layer and stay out of the background, which is filtered with keep off.
  const RenderGraph live = filter_graph(frame.batches, live_set, true);
  if (context == nullptr || !drag_cache_.ready()) return 0;
  const auto blit = [this](WGPURenderPassEncoder pass) { drag_cache_.draw_blit(pass); };

  if (decision_.refresh) {
    const auto [bw, bh] = drag_cache_.colour_size();
    auto background = backend_->begin_texture_frame(drag_cache_.colour_texture(), bw, bh);
    if (!background) return 0;
    (void)runtime_.render_into_frame_opts(*backend_, *background, filter_graph(frame.batches, moving, false),
                                          scale_factor, camera, preview, false);
    if (!snapshot_reusable && !snapshot.empty()) {
      if (!draw_snapshot(world, frame, camera, preview, scale_factor)) return 0;
    } else if (snapshot.empty()) {
      drag_cache_.mark_moving_snapshot_valid({}, camera.zoom);
    }
    // Set only after the draws above, so an early return leaves the old flag and key in place.
    drag_cache_.background_valid = true;
    drag_cache_.key = decision_.key;
    ++background_draws_;
    // The same transform as base and current adds no movement to the snapshot. With nothing in the
    // snapshot its blit is hidden.
    drag_cache_.set_moving_affine(context->queue, decision_.snapshot_keys.empty()
                                                      ? drag_cache::kHiddenUniform
                                                      : drag_cache_.object_space_uniform(
                                                            Transform{}, Transform{}, camera.centre_x,
                                                            camera.centre_y, camera.zoom, camera.viewport_width,
                                                            camera.viewport_height));
    // The composite and the live layer go on the background's encoder, over its depth
    // texture (the target's size).
    backend::TextureFrame composite{.encoder = std::move(background->encoder),
                                    .target_view = varkel_gpu::TextureView::adopt(
                                        wgpuTextureCreateView(target.get(), nullptr)),
                                    .depth = std::move(background->depth),
                                    .width = std::max(width, 1u),
                                    .height = std::max(height, 1u),
                                    .clear_on_open = backend_->clear_color()};
    const std::uint32_t draw_calls = runtime_.render_into_frame_opts(*backend_, composite, live, scale_factor, camera,
                                                                     preview, true, blit);
    // One end call covers the background and the composite, since both were recorded on the same
    // encoder. That encoder and the depth texture were moved out of background, which must not be
    // used after the move.
    backend_->end_texture_frame(std::move(composite));
    return draw_calls;
  }

  auto composite = backend_->begin_composite_frame(target, width, height);
  if (!composite) return 0;
  // If one transform can carry the stored snapshot to its entities' present place, only the live
  // entities are drawn beside it. If not, the snapshot is hidden and the whole moving set is drawn
  // from the frame, so nothing appears twice or goes missing.
  const std::optional<drag_cache::BlitUniform> follow = follow_uniform(world, camera, preview);
  drag_cache_.set_moving_affine(context->queue, follow.value_or(drag_cache::kHiddenUniform));
  const std::uint32_t draw_calls =
      follow ? runtime_.render_into_frame_opts(*backend_, *composite, live, scale_factor, camera, preview, true, blit)
             : runtime_.render_into_frame_opts(*backend_, *composite, filter_graph(frame.batches, moving, true),
                                               scale_factor, camera, preview, true, blit);
  backend_->end_texture_frame(std::move(*composite));
  return draw_calls;
}

// Draws the snapshot entities alone into the moving texture, through a camera fitted to their
// joint bounds, and records the poses they were drawn with. On false neither the poses nor the
// valid mark has been touched.
bool GpuRuntimeLoop::draw_snapshot(VoskWorld& world, const RenderFrame& frame, const camera::Camera& camera,
                                   PreviewState& preview, float scale_factor) {
  const gpu::GpuContext* context = backend_->gpu_context();
  std::optional<BoundingBox> bounds;
  for (const EntityId entity : decision_.snapshot) {
    const auto* box = world.get<BoundingBox>(entity);
    const std::optional<Transform> pose = current_pose(world, preview, entity);
    if (box == nullptr || !pose) continue;
    const BoundingBox placed = box->to_world_rotated(pose->position, pose->scale, pose->rotation);
    // Grows the joint box side by side: (0,0)-(4,2) with (3,-1)-(6,1) gives (0,-1)-(6,2). An
    // entity without a box or pose adds nothing, and bounds stays empty if that holds for all.
    bounds = bounds ? BoundingBox{{std::min(bounds->min.x, placed.min.x), std::min(bounds->min.y, placed.min.y)},
                                  {std::max(bounds->max.x, placed.max.x), std::max(bounds->max.y, placed.max.y)}}
                    : placed;
  }
  const drag_cache::SnapshotView view =
      drag_cache::snapshot_view(bounds, camera, scale_factor, drag_cache::max_snapshot_side(context));
  drag_cache_.ensure_moving(context->device, view.width, view.height, context->config.format);
  drag_cache_.moving_camera = view.camera;
  // Only the stored copy has its viewport held above zero; the draw below uses view.camera as it
  // was computed.
  drag_cache_.moving_camera.viewport_width = std::max(view.camera.viewport_width, 0.001f);
  drag_cache_.moving_camera.viewport_height = std::max(view.camera.viewport_height, 0.001f);
  if (!drag_cache_.has_moving_view() || !drag_cache_.ready()) return false;

  // From here on, each way out has to put the board's camera back, or the composite that follows
  // would be drawn with the snapshot's.
  runtime_.override_render_cameras(view.camera, context);
  auto snapshot_frame =
      backend_->begin_texture_frame_clear(drag_cache_.moving_texture(), view.width, view.height, {0.0, 0.0, 0.0, 0.0});
  if (!snapshot_frame) {
    runtime_.override_render_cameras(camera, context);
    return false;
  }
  (void)runtime_.render_into_frame_opts(*backend_, *snapshot_frame,
                                        moving_elements_graph(frame, decision_.snapshot).batches, scale_factor,
                                        view.camera, preview, false);
  backend_->end_texture_frame(std::move(*snapshot_frame));
  runtime_.override_render_cameras(camera, context);

  // These poses are the zero point from which follow_uniform measures later movement, so they are
  // replaced together with the picture. An entity without a pose gets no entry.
  drag_cache_.base_transforms.clear();
  for (const EntityId entity : decision_.snapshot) {
    if (const auto pose = current_pose(world, preview, entity)) drag_cache_.base_transforms.emplace(entity, *pose);
  }
  drag_cache_.mark_moving_snapshot_valid(decision_.snapshot_keys, camera.zoom);
  return true;
}

// Finds the one transform that takes the stored snapshot to where its entities are now. A single
// entity may move, scale and turn freely; several must share the same shift. No result means the
// picture cannot stand in for them: the snapshot is empty, handles are being edited, or it holds a
// continuous entity or one changed during a drag.
std::optional<drag_cache::BlitUniform> GpuRuntimeLoop::follow_uniform(VoskWorld& world, const camera::Camera& camera,
                                                                      const PreviewState& preview) {
  const EntitySet& snapshot = decision_.snapshot;
  if (snapshot.empty() ||
      preview.get_custom<HandleEditPreview>(varkel_core::preview::kHandleEditPreviewKey) != nullptr)
    return std::nullopt;
  const auto continuous = runtime_.continuous_entities();
  if (std::ranges::any_of(continuous, [&](EntityId entity) { return snapshot.contains(entity); }))
    return std::nullopt;
  if (preview.dragging &&
      std::ranges::any_of(world.dirty.changed, [&](EntityId entity) { return snapshot.contains(entity); }))
    return std::nullopt;

  const auto& bases = drag_cache_.base_transforms;
  const auto uniform = [&](const Transform& base, const Transform& current) {
    return drag_cache_.object_space_uniform(base, current, camera.centre_x, camera.centre_y, camera.zoom,
                                            camera.viewport_width, camera.viewport_height);
  };
  if (bases.size() == 1) {
    const auto& [entity, base] = *bases.begin();
    const auto current = current_pose(world, preview, entity);
    if (!current) return std::nullopt;
    return uniform(base, *current);
  }
  std::optional<varkel_core::Vec2> shift;
  for (const auto& [entity, base] : bases) {
    const auto current = current_pose(world, preview, entity);
    if (!current) return std::nullopt;
    // The scale test uses squared length, so it allows a difference of 0.001; the rotation test is
    // direct and allows 0.000001.
    const float sx = current->scale.x - base.scale.x, sy = current->scale.y - base.scale.y;
    if (sx * sx + sy * sy > 0.000001f || std::fabs(current->rotation - base.rotation) > 0.000001f)
      return std::nullopt;
    const varkel_core::Vec2 delta{current->position.x - base.position.x, current->position.y - base.position.y};
    if (!shift) {
      shift = delta;
    } else {
      // Each shift is compared with the first one. Shifts of (10,0) and (10,0.005) differ by
      // 0.000025 squared and pass; (10,0) and (10,0.02) differ by 0.0004, above the limit, and
      // give no result.
      const float dx = delta.x - shift->x, dy = delta.y - shift->y;
      if (dx * dx + dy * dy > 0.0001f) return std::nullopt;
    }
  }
  // A group is expressed as a plain shift from the identity transform. With no recorded poses the
  // shift is zero.
  const varkel_core::Vec2 by = shift.value_or(varkel_core::Vec2{});
  return uniform(Transform{}, Transform{by, {1.0f, 1.0f}, 0.0f});
}

std::uint32_t GpuRuntimeLoop::draw_direct(const RenderFrame& frame, const camera::Camera& camera,
                                          PreviewState& preview, const varkel_gpu::Texture& target,
                                          float scale_factor, std::uint32_t width, std::uint32_t height) {
  auto texture_frame = backend_->begin_texture_frame(target, width, height);
  if (!texture_frame) return 0;
  // A validation error inside the board's pass then names it.
  wgpuCommandEncoderPushDebugGroup(texture_frame->encoder.get(), varkel_gpu::string_view("merged_board_pass"));
  const std::uint32_t draw_calls =
      runtime_.render_into_frame_opts(*backend_, *texture_frame, frame.batches, scale_factor, camera, preview, true);
  // WebGPU wants debug groups balanced before an encoder is finished, so the pop comes before the
  // frame is handed over.
  wgpuCommandEncoderPopDebugGroup(texture_frame->encoder.get());
  backend_->end_texture_frame(std::move(*texture_frame));
  return draw_calls;
}

}  // namespace varkel_renderer::runtime::loop
