#include <varkel_renderer/runtime/loop.hpp>

#include <algorithm>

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

void perf(std::string_view label, double elapsed_ms, const auto& details) {
  if (elapsed_ms >= varkel_base::log::kPerfThresholdMs) varkel_base::log::perf(kTarget, label, elapsed_ms, details());
}

}  // namespace

GpuRuntimeLoop::GpuRuntimeLoop(std::unique_ptr<backend::WgpuBackend> backend, const varkel_base::clock::Clock& clock)
    : backend_(std::move(backend)), clock_(clock) {}

void GpuRuntimeLoop::register_plugin(std::unique_ptr<RenderPlugin> plugin) {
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
  const bool had_context = backend_->gpu_context() != nullptr;
  decide_cache(world, camera, preview, width, height);
  // Drawing through the cache is not built yet: every frame is drawn whole.
  runtime_.set_drag_restrict(std::nullopt);
  const double update_start = clock_.now_ms();

  if (!world_initialised_) {
    for (const auto& plugin : runtime_.plugins()) plugin->init_world(world);
    world_initialised_ = true;
  }
  if (full_rebuild_countdown_ > 0) {
    --full_rebuild_countdown_;
    world.dirty.all_changed = true;
  }

  const CameraViewport* viewport = world.resource<CameraViewport>();
  const bool viewport_changed = (viewport == nullptr) != !last_viewport_ ||
                                (viewport != nullptr && !same_viewport(*viewport, *last_viewport_));
  last_viewport_ = viewport ? std::optional(*viewport) : std::nullopt;

  if (updates_due(world, viewport_changed)) {
    update_plugins(world, viewport_changed);
    run_late_systems(world, preview);
    perf("update_plugins_world", clock_.now_ms() - update_start,
         [&] { return fmt::format("plugins={}", runtime_.plugins().size()); });
  }

  RenderFrame frame = runtime_.build_frame(world, camera, backend_->gpu_context(), preview, scale_factor);
  runtime_.set_drag_restrict(std::nullopt);
  const double draw_start = clock_.now_ms();

  drag_cache_.background_valid = false;
  preview.set_custom_silent(varkel_core::preview::kSelectDragTextureReadyKey, true);
  frame.draw_calls = draw_direct(frame, camera, preview, target, scale_factor, width, height);

  frame.draw_ms = clock_.now_ms() - draw_start;
  if (decision_.snapshot_keys.empty() || drag_cache_.moving_snapshot_matches(decision_.snapshot_keys, camera.zoom))
    preview.set_custom_silent(varkel_core::preview::kSelectDragTextureReadyKey, true);

  if (had_context) {
    if (!preview.dragging) {
      drag_accumulation_.clear();
    } else if (world.dirty.changed.size() < kAccumulationChangeLimit) {
      drag_accumulation_.insert(world.dirty.changed.begin(), world.dirty.changed.end());
    }
    world.dirty.clear();
  }
  return frame;
}

void GpuRuntimeLoop::decide_cache(VoskWorld& world, const camera::Camera& camera, PreviewState& preview,
                                  std::uint32_t width, std::uint32_t height) {
  const std::array<float, 3> now{camera.centre_x, camera.centre_y, camera.zoom};
  bool camera_moving = true;
  if (last_camera_ && *last_camera_ == now && camera_settle_ == 0) {
    camera_moving = false;
  } else if (!last_camera_ || *last_camera_ != now) {
    camera_settle_ = kCameraSettleFrames;
  } else {
    --camera_settle_;
  }

  EntitySet seeds;
  if (preview.dragging && !preview.selection.empty()) {
    seeds.insert(preview.selection.begin(), preview.selection.end());
  } else {
    for (const auto& [entity, transform] : preview.transforms) seeds.insert(entity);
  }
  EntitySet moving = drag_cache::moving_set(world, seeds);

  if (moving.empty() && preview.selection.empty()) {
    const auto* hovered = world.resource<varkel_core::hovered::HoveredEntity>();
    if (hovered != nullptr && hovered->entity && runtime_.prefers_drag_snapshot(world, *hovered->entity))
      moving = drag_cache::moving_set(world, EntitySet{*hovered->entity});
  }

  if (!preview.dragging) drag_accumulation_.clear();
  if (!drag_accumulation_.empty()) {
    moving.insert(drag_accumulation_.begin(), drag_accumulation_.end());
    moving = drag_cache::moving_set(world, moving);
  }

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
  if (camera_moving || !preview.interactive_stack.empty() || full_render_transform ||
      drag_accumulation_.size() > kMaxAccumulatedEntities)
    moving.clear();
  last_camera_ = now;

  CacheDecision decision;
  decision.snapshot = moving;
  if (!moving.empty()) {
    for (const EntityId entity : runtime_.continuous_entities()) moving.insert(entity);
  }
  if (const auto* handle = preview.get_custom<HandleEditPreview>(varkel_core::preview::kHandleEditPreviewKey)) {
    for (const EntityId entity : drag_cache::moving_set(world, EntitySet{handle->entity}))
      decision.snapshot.erase(entity);
  }
  boost::unordered::erase_if(decision.snapshot,
                             [&](EntityId entity) { return !runtime_.prefers_drag_snapshot(world, entity); });
  decision.snapshot_keys = drag_cache::sorted_keys(decision.snapshot);

  if (!moving.empty()) {
    drag_cache::CacheKey key{drag_cache::sorted_keys(moving), camera.centre_x, camera.centre_y,
                             std::max(width, 1u), std::max(height, 1u), camera.zoom};
    const auto& dirty = world.dirty;
    const bool background_dirty =
        dirty.all_changed || std::ranges::any_of(dirty.despawned, [&](EntityId e) { return !moving.contains(e); }) ||
        std::ranges::any_of(dirty.changed, [&](EntityId e) { return !moving.contains(e); });
    const bool key_equal = key == drag_cache_.key;
    if (key.entities == last_moving_keys_) {
      if (moving_stability_ < 255) ++moving_stability_;
    } else {
      last_moving_keys_ = key.entities;
      moving_stability_ = 1;
    }
    const bool trigger = preview.dragging || moving_stability_ >= kStableMovingFrames;
    decision.use_cache = trigger || (drag_cache_.background_valid && drag_cache_.has_colour_view && key_equal);
    decision.refresh = decision.use_cache && (background_dirty || !drag_cache_.background_valid || !key_equal ||
                                              !drag_cache_.has_colour_view);
  }
  decision.moving = std::move(moving);
  decision_ = std::move(decision);
}

bool GpuRuntimeLoop::updates_due(const VoskWorld& world, bool viewport_changed) const {
  if (!world.dirty.is_empty()) return true;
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
    bool due = (viewport_changed && plugin->needs_world_update_on_viewport_change()) || !dirty.despawned.empty() ||
               runtime_.forced(plugin->id()) || plugin->requires_continuous_update() ||
               !dirty.created_unindexed.empty();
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
    std::vector<EntityId> entities;
    if (const EntitySet* owned = runtime_.plugin_entities(plugin->id())) entities.assign(owned->begin(), owned->end());
    const double start = clock_.now_ms();
    plugin->update_world(world, entities, start);
    perf("plugin.update_world", clock_.now_ms() - start,
         [&] { return fmt::format("plugin={} entities={}", plugin->id(), entities.size()); });
  }
}

void GpuRuntimeLoop::run_late_systems(VoskWorld& world, PreviewState& preview) {
  for (std::size_t index = 0; index < late_systems_.size(); ++index) {
    const double start = clock_.now_ms();
    late_systems_[index]->update(world, preview);
    perf("late_world_system", clock_.now_ms() - start,
         [&] { return fmt::format("index={} type={}", index, kWorldSystemTypeName); });
  }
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
  wgpuCommandEncoderPopDebugGroup(texture_frame->encoder.get());
  backend_->end_texture_frame(std::move(*texture_frame));
  return draw_calls;
}

}  // namespace varkel_renderer::runtime::loop
