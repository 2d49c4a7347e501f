/*
 * Turns the changes in a world, camera and preview into a sorted list of render items and draws
 * its batches. A build first refreshes the parent links, the spatial index and the visible set, in
 * that order, since each step reads the one before. Plugins then take turns preparing entities
 * into a per-entity cache, and update_items carries the changed entries over into the ordered
 * list. Entities outside the visible set whose cached items still meet the view are tracked
 * separately and drawn too. An unchanged item key lets the previous batches be used again.
 */
#include <varkel_renderer/runtime/render_runtime.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/component_type.hpp>
#include <varkel_renderer/runtime/export_bounds.hpp>
#include <varkel_renderer/runtime/item_order.hpp>

namespace varkel_renderer::runtime {
namespace {

using varkel_core::component_type::key_of;
using varkel_core::components::BackLayer;
using varkel_core::components::FixedScreenSize;
using varkel_core::components::OverlayLayer;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::ZOrder;
using varkel_core::components::z_index::kNormalLayer;

// Bounds the walk up the parent links in gather_plugin, so that links forming a cycle cannot hold
// it forever. An ancestor more than 32 links up goes unnoticed.
constexpr int kPreviewAncestorDepth = 32;

void sort_unique(std::vector<EntityId>& entities) {
  std::ranges::stable_sort(entities);
  const auto [first, last] = std::ranges::unique(entities);
  entities.erase(first, last);
}

// A NaN counts as a difference.
bool same(float a, float b) { return a == b; }

// Asked before envelope, because std::min and std::max with a NaN give a result that depends on
// the order of their arguments.
bool has_nan(const BoundingBox& box) {
  const float xs[] = {box.min.x, box.min.y, box.max.x, box.max.y};
  return std::ranges::any_of(xs, [](float v) { return std::isnan(v); });
}

// The box spanned by the two corners, whichever way round they are.
BoundingBox envelope(const BoundingBox& box) {
  // Corners (5, 1) and (2, 4) become min (2, 1) and max (5, 4).
  return {{std::min(box.min.x, box.max.x), std::min(box.min.y, box.max.y)},
          {std::max(box.min.x, box.max.x), std::max(box.min.y, box.max.y)}};
}

// Whether the index, holding the entity at its world box, returns it for the rectangle.
bool indexed_in(const VoskWorld& world, EntityId entity, const BoundingBox& rect) {
  // An entity without a world box was never put in the index by refresh_spatial, so it has to
  // count as outside here as well.
  const std::optional<BoundingBox> box = world_bounds(world, entity);
  if (!box || has_nan(*box)) return false;
  return envelope(*box).intersects(envelope(rect));
}

// A sign of -1 takes out what the same item put in with 1, so the item must be in the same state,
// order included, as when it was added.
void add_to_key(GraphKey& key, const RenderItem& item, int sign) { update_graph_key(key, {&item, 1}, sign); }

}  // namespace

bool supports_backend(const RenderPlugin& plugin, gpu::Backend kind) {
  return std::ranges::count(plugin.supported_backends(), kind) > 0;
}

// The state one build shares between the plugins' turns.
struct RenderRuntime::Gathering {
  // Filled once in build_frame and passed to each plugin's prepare. Its follow_up and
  // preview_writes are read back after the last turn.
  PrepareContext context;
  BoundingBox visible_rect;
  std::vector<EntityId> entered;  // the visible set's changes since the last build
  std::vector<EntityId> left;
  bool scale_changed = false;
  std::vector<EntityId> fixed_size_visible;  // when the scale changed: the visible FixedScreenSize entities
  bool preview_changed = false;
  std::vector<EntityId> preview_entities;
  // The same entities as preview_entities, kept as a set for the ancestor test in gather_plugin.
  EntitySet preview_entity_set;
  // Which plugin's owned set held each despawned entity. It has to be noted before build_frame
  // erases those entities from the sets.
  boost::unordered_flat_map<std::string_view, std::vector<EntityId>> despawned_by_plugin;
  std::vector<EntityId> despawned;
  // What the plugins put in follow_up during the previous build.
  std::vector<EntityId> pending;
};

// A plugin with a known id takes over the old one's position, so its rank among the plugins stays
// the same. A new id goes to the end.
void RenderRuntime::register_plugin(std::unique_ptr<RenderPlugin> plugin) {
  const std::string_view id = plugin->id();
  if (const auto existing = index_.find(id); existing != index_.end()) {
    const std::size_t position = existing->second;
    // The old plugin's items, owned entities and force request all go, so the new plugin does not
    // inherit state it did not produce.
    render_cache_.remove_plugin(id);
    plugin_entities_.sets.erase(id);
    forced_plugins_.erase(id);
    // The index key comes from the plugin's own id, so the old entry is erased before the
    // assignment below destroys the old plugin, and the new entry is made from the plugin now in
    // place.
    index_.erase(existing);
    plugins_[position] = std::move(plugin);
    index_.emplace(plugins_[position]->id(), position);
    // The cached batches were made from the old plugin's items and must not be used again, even if
    // the item key comes out equal.
    graph_cache_.reset();
    return;
  }
  // The size before the push is the position the plugin is about to get.
  index_.emplace(id, plugins_.size());
  plugins_.push_back(std::move(plugin));
}

RenderPlugin* RenderRuntime::plugin(std::string_view id) const {
  const auto found = index_.find(id);
  return found == index_.end() ? nullptr : plugins_[found->second].get();
}

void RenderRuntime::force_plugin(std::string_view plugin_id) {
  // Uses the id held by the plugin, not the caller's string. An unknown id is ignored, and asking
  // twice before the next build has the effect of asking once.
  if (const RenderPlugin* found = plugin(plugin_id)) forced_plugins_.insert(found->id());
}

// The pointer leads into the live set, which build_frame changes and a full regather clears, so it
// should not be kept across builds. It is null for a plugin that has no set yet.
const EntitySet* RenderRuntime::plugin_entities(std::string_view plugin_id) const {
  const auto found = plugin_entities_.sets.find(plugin_id);
  return found == plugin_entities_.sets.end() ? nullptr : &found->second;
}

bool RenderRuntime::prefers_drag_snapshot(const VoskWorld& world, EntityId entity) const {
  return std::ranges::any_of(plugins_, [&](const auto& p) { return p->prefers_drag_snapshot(world, entity); });
}

// Plugins are asked in registration order and the answers are simply joined, so an entity named by
// two plugins appears twice.
std::vector<EntityId> RenderRuntime::continuous_entities() const {
  std::vector<EntityId> out;
  for (const auto& p : plugins_) {
    const std::vector<EntityId> own = p->continuous_entities();
    out.insert(out.end(), own.begin(), own.end());
  }
  return out;
}

std::optional<BoundingBox> RenderRuntime::compute_export_bounds(const VoskWorld& world) const {
  return runtime::compute_export_bounds(world, plugins_);
}

// Walks down children_ with a stack, so refresh_children must have run for this frame. The roots
// themselves are not returned, even when one lies below another: with A the parent of B and B of
// C, the roots A and B give only C.
std::vector<EntityId> RenderRuntime::descendants(std::span<const EntityId> roots) const {
  std::vector<EntityId> out;
  // Starting with the roots in the set and skipping what is already there also ends the walk when
  // the links form a cycle.
  EntitySet seen(roots.begin(), roots.end());
  std::vector<EntityId> stack(roots.begin(), roots.end());
  while (!stack.empty()) {
    const EntityId at = stack.back();
    stack.pop_back();
    const auto kids = children_.find(at);
    if (kids == children_.end()) continue;
    for (const EntityId child : kids->second) {
      if (!seen.insert(child).second) continue;
      out.push_back(child);
      stack.push_back(child);
    }
  }
  return out;
}

// Builds the whole map anew from the Parent components. A despawned parent keeps its key as long
// as a living child still names it, which is how descendants finds the children it left behind.
void RenderRuntime::refresh_children(VoskWorld& world, bool rebuild) {
  if (!rebuild) return;
  children_.clear();
  world.each<Parent>([&](EntityId entity, const Parent& parent) { children_[parent.entity].push_back(entity); });
}

// Returns the entities whose place may have changed, the despawned included, for refresh_visible
// to check. After a rebuild it returns nothing, and spatial_rebuilt tells the caller to query the
// whole view instead.
std::vector<EntityId> RenderRuntime::refresh_spatial(VoskWorld& world, std::span<const EntityId> despawned) {
  // An empty index is always filled from scratch, which covers the first build as well.
  if (spatial_.size() == 0 || world.dirty.all_changed) {
    spatial_ = {};
    world.each<BoundingBox>([&](EntityId entity, const BoundingBox&) {
      if (const auto box = world_bounds(world, entity)) spatial_.insert(entity, *box);
    });
    stats_.spatial_rebuilt = true;
    return {};
  }
  for (const EntityId entity : despawned) spatial_.remove(entity);
  // A despawned parent or a new parent moves the child's world box as much as a change of
  // its own box or transform does.
  const EntitySet moved =
      world.dirty.entities_for_components({key_of<BoundingBox>(), key_of<Transform>(), key_of<Parent>()});
  std::vector<EntityId> roots(moved.begin(), moved.end());
  // The despawned entities serve as roots so that their surviving children are placed again too.
  roots.insert(roots.end(), despawned.begin(), despawned.end());
  std::vector<EntityId> refresh(moved.begin(), moved.end());
  const std::vector<EntityId> below = descendants(roots);
  refresh.insert(refresh.end(), below.begin(), below.end());
  for (const EntityId entity : refresh) {
    if (!world.contains(entity)) continue;
    // Removed first and inserted only if there is still a world box, so an entity that lost its
    // box leaves the index.
    spatial_.remove(entity);
    if (const auto box = world_bounds(world, entity)) spatial_.insert(entity, *box);
    ++stats_.spatial_updates;
  }
  // Added only after the loop, because they have no box to place but must still be dropped from
  // the visible set.
  refresh.insert(refresh.end(), despawned.begin(), despawned.end());
  return refresh;
}

// An entity is visible if its own box or its direct parent's box meets the rectangle.
// Grandchildren are not pulled in. The incremental check in refresh_visible applies the same rule,
// so the two must be changed together.
EntitySet RenderRuntime::visible_set(VoskWorld& world, const BoundingBox& rect) const {
  EntitySet visible;
  // With nothing indexed there is nothing to query, so all entities with a BoundingBox count as
  // visible.
  if (spatial_.size() == 0) {
    world.each<BoundingBox>([&](EntityId entity, const BoundingBox&) { visible.insert(entity); });
    return visible;
  }
  const std::vector<EntityId> hits = spatial_.query_aabb(rect.min.x, rect.min.y, rect.max.x, rect.max.y);
  visible.reserve(hits.size());
  for (const EntityId entity : hits) {
    visible.insert(entity);
    if (const auto kids = children_.find(entity); kids != children_.end())
      visible.insert(kids->second.begin(), kids->second.end());
  }
  return visible;
}

void RenderRuntime::refresh_visible(VoskWorld& world, bool requery, std::span<const EntityId> placed,
                                    Gathering& g) {
  // The requery compares the new set with the old one in both directions, so entered and left hold
  // only real changes. This must happen before visible_ is replaced.
  if (requery) {
    EntitySet now = visible_set(world, g.visible_rect);
    for (const EntityId entity : now)
      if (!visible_.contains(entity)) g.entered.push_back(entity);
    for (const EntityId entity : visible_)
      if (!now.contains(entity)) g.left.push_back(entity);
    visible_ = std::move(now);
    return;
  }
  // With the camera, the parent links and every other box unchanged, only an entity placed
  // again, or a direct child of one, can have entered or left the set.
  stats_.visible_incremental = true;
  // The direct children are checked as well because visibility passes down one level from the
  // parent.
  std::vector<EntityId> check(placed.begin(), placed.end());
  for (const EntityId entity : placed)
    if (const auto kids = children_.find(entity); kids != children_.end())
      check.insert(check.end(), kids->second.begin(), kids->second.end());
  sort_unique(check);
  for (const EntityId entity : check) {
    // A despawned entity may be among those placed. It is not asked for a parent, comes out as not
    // visible below and so leaves the set.
    const Parent* parent = world.contains(entity) ? world.get<Parent>(entity) : nullptr;
    const bool now = world.contains(entity) &&
                     (indexed_in(world, entity, g.visible_rect) ||
                      (parent != nullptr && world.contains(parent->entity) &&
                       indexed_in(world, parent->entity, g.visible_rect)));
    // The results of insert and erase tell whether membership really changed, so an entity that
    // stays in or out is not reported.
    if (now && visible_.insert(entity).second) g.entered.push_back(entity);
    if (!now && visible_.erase(entity) > 0) g.left.push_back(entity);
  }
}

RenderFrame RenderRuntime::build_frame(VoskWorld& world, const camera::Camera& camera, const gpu::GpuContext* gpu,
                                       PreviewState& preview, float scale_factor) {
  // Returning before any state is touched leaves preview.dirty set and the frame count as it was,
  // so the next build with a context still sees the change.
  if (gpu == nullptr) return {};
  stats_ = {};
  if (!shared_camera_) shared_camera_ = SharedCameraResources::create(gpu->device, gpu->queue);
  shared_camera_->update(gpu->queue, camera);

  Gathering g;
  // Both flags start as true, so the first build, which has no last camera, treats everything
  // about the view as new.
  bool camera_changed = true;
  g.scale_changed = true;
  if (last_camera_) {
    const camera::Camera& last = *last_camera_;
    const bool size_or_zoom = !same(last.viewport_width, camera.viewport_width) ||
                              !same(last.viewport_height, camera.viewport_height) || !same(last.zoom, camera.zoom);
    // Moving the centre from (0, 0) to (10, 0) at the same zoom and viewport sets camera_changed
    // but leaves scale_changed false, which spares the work for fixed-size entities.
    camera_changed = size_or_zoom || !same(last.centre_x, camera.centre_x) || !same(last.centre_y, camera.centre_y);
    g.scale_changed = size_or_zoom;
  }
  last_camera_ = camera;
  // Taken and cleared before the plugins run, so a change flagged later in this build is kept for
  // the next one.
  g.preview_changed = preview.dirty;
  preview.dirty = false;
  if (camera_changed)
    for (const auto& p : plugins_) p->update_camera(camera, gpu);

  const auto& dirty = world.dirty;
  g.despawned.assign(dirty.despawned.begin(), dirty.despawned.end());
  sort_unique(g.despawned);
  // Despawns count as relinking because the children map may still list the entities that are
  // gone.
  const bool relinked = frame_count_ == 0 || dirty.all_changed || !dirty.despawned.empty() ||
                        !dirty.entities_for_components({key_of<Parent>()}).empty();
  refresh_children(world, relinked);
  const std::vector<EntityId> placed = refresh_spatial(world, g.despawned);
  g.visible_rect = camera.visible_bounds();
  refresh_visible(world,
                  !visible_valid_ || camera_changed || relinked || stats_.spatial_rebuilt || spatial_.size() == 0,
                  placed, g);
  visible_valid_ = true;

  // An empty item cache leaves nothing to build on, so it leads to the same path as the first
  // frame.
  const bool full_regather = frame_count_ == 0 || dirty.all_changed || render_cache_.items.empty();
  stats_.full_regather = full_regather;
  if (full_regather) {
    render_cache_.clear();
    plugin_entities_.sets.clear();
    render_cache_.list_stale = true;
  }

  g.preview_entities = preview.selection;
  std::vector<EntityId> transformed;
  for (const auto& [entity, transform] : preview.transforms) transformed.push_back(entity);
  // The order of iteration over the transforms is not relied on; sorting makes the order handed on
  // depend only on the entities.
  std::ranges::sort(transformed);
  g.preview_entities.insert(g.preview_entities.end(), transformed.begin(), transformed.end());
  g.preview_entity_set.insert(g.preview_entities.begin(), g.preview_entities.end());

  if (!full_regather) {
    // Must come before the loop below, which erases the despawned entities from these sets.
    for (const auto& [id, set] : plugin_entities_.sets)
      for (const EntityId entity : g.despawned)
        if (set.contains(entity)) g.despawned_by_plugin[id].push_back(entity);
  }
  for (const EntityId entity : g.despawned) {
    render_cache_.remove_entity(entity);
    // Marking it as changed makes update_items take its items out of the ordered list, although
    // the cache no longer knows it.
    render_cache_.changed.insert(entity);
    for (auto& [id, set] : plugin_entities_.sets) set.erase(entity);
  }
  // Before the plugins' turns, so that a plugin asked for what it draws in this view also
  // gets the entities that only reach into it.
  if (full_regather) {
    drawn_ = {};
    reaching_.clear();
  } else {
    for (const EntityId entity : g.despawned) {
      drawn_.remove(entity);
      reaching_.erase(entity);
    }
    if (camera_changed) {
      // At this point drawn_ still describes the items of the previous build. That is enough to
      // find what reaches into the new view, and update_items corrects it for items prepared
      // later.
      requery_reaching(g.visible_rect);
    } else {
      // The visible set and reaching_ never share an entity: one that entered is drawn as visible,
      // and one that left may still reach in with its items.
      for (const EntityId entity : g.entered) reaching_.erase(entity);
      for (const EntityId entity : g.left) note_reach(entity, g.visible_rect);
    }
  }

  // Taken out of the member so that follow-ups from this build, appended at the end, wait for the
  // next build.
  g.pending = std::move(pending_);
  pending_.clear();
  sort_unique(g.pending);

  g.context.frame_index = frame_count_;
  g.context.gpu = gpu;
  g.context.preview = &preview;
  g.context.camera_bind_group = shared_camera_->bind_group;
  g.context.camera_bind_group_layout = shared_camera_->layout;
  g.context.visible = &visible_;
  g.context.camera = camera;
  g.context.scale_factor = scale_factor;
  g.context.full_regather = full_regather;
  g.context.camera_changed = camera_changed;
  // Looked up once rather than in every plugin's turn: a zoom over a large board asked each
  // plugin about every visible entity.
  if (g.scale_changed && !full_regather)
    for (const EntityId entity : visible_)
      if (world.get<FixedScreenSize>(entity) != nullptr) g.fixed_size_visible.push_back(entity);

  // The turns follow registration order.
  for (const auto& p : plugins_) gather_plugin(*p, world, g);
  // Held back until the turns are over, so one plugin's write does not change the preview under a
  // later plugin. They are applied before update_items, which orders the items by the preview.
  for (const PreviewTransformWrite& write : g.context.preview_writes) {
    if (write.transform) {
      preview.set_transform(write.entity, *write.transform);
    } else {
      preview.clear_transform(write.entity);
    }
  }

  update_items(world, preview, full_regather, g);

  RenderFrame frame;
  // Equal keys are taken to mean the same items in the same order, so grouping them into batches
  // is skipped.
  if (graph_cache_ && graph_cache_->first == items_key_) {
    frame.batches = graph_cache_->second;
    stats_.graph_reused = true;
  } else {
    frame.batches = batch_sorted_items(items_list_);
    graph_cache_.emplace(items_key_, frame.batches);
  }

  ++frame_count_;
  pending_.insert(pending_.end(), g.context.follow_up.begin(), g.context.follow_up.end());
  return frame;
}

// Collects the entities this plugin must look at in this build, lets it prepare them and stores
// the items that differ from the cache. The narrow reasons (changed components, follow-ups,
// preview, drag) fill the list first; a wide regather takes what is drawn if the list stayed
// empty.
void RenderRuntime::gather_plugin(RenderPlugin& plugin, VoskWorld& world, Gathering& g) {
  const std::string_view id = plugin.id();
  const bool full = g.context.full_regather;
  plugin.begin_frame();
  const std::vector<varkel_core::component_type::Key> deps = plugin.deps();
  // Creates the set if the plugin has none yet, so the lookups by id further down find it.
  EntitySet& owned = plugin_entities_.sets[id];
  std::vector<EntityId> list;

  if (full) {
    world.each<>([&](EntityId entity) {
      if (plugin.owns_entity(world, entity)) list.push_back(entity);
    });
    owned = EntitySet(list.begin(), list.end());
  } else {
    // Only entities whose change touches a component the plugin depends on are asked about again.
    // Ownership is kept up to date here and is otherwise trusted from earlier builds.
    const EntitySet touched = world.dirty.entities_for_components(deps);
    std::vector<EntityId> roots;
    for (const EntityId entity : touched) {
      roots.push_back(entity);
      if (plugin.owns_entity(world, entity)) {
        owned.insert(entity);
        // Repeats are harmless here, because the list is sorted and made unique before prepare.
        list.push_back(entity);
      } else if (owned.erase(entity) > 0 || render_cache_.items.contains({entity, id})) {
        render_cache_.remove_entry(entity, id);
        render_cache_.changed.insert(entity);
      }
    }
    // Children of a despawned entity lose its z and its placement.
    roots.insert(roots.end(), g.despawned.begin(), g.despawned.end());
    for (const EntityId entity : descendants(roots)) {
      if (!plugin.owns_entity(world, entity)) continue;
      owned.insert(entity);
      list.push_back(entity);
    }
  }
  // Sees only what the component changes brought up. The entities added below go straight to
  // prepare.
  if (!list.empty()) plugin.preload(world, list);

  if (!full) {
    if (const auto noted = g.despawned_by_plugin.find(id); noted != g.despawned_by_plugin.end())
      list.insert(list.end(), noted->second.begin(), noted->second.end());
    // The follow-ups of all plugins share one list, so each plugin that owns a listed entity
    // prepares it, not just the one that asked.
    for (const EntityId entity : g.pending) {
      if (!plugin.owns_entity(world, entity)) continue;
      owned.insert(entity);
      list.push_back(entity);
    }
    if (g.scale_changed) {
      for (const EntityId entity : g.fixed_size_visible) {
        if (!plugin.owns_entity(world, entity)) continue;
        owned.insert(entity);
        list.push_back(entity);
      }
    }
    sort_unique(list);
  }

  // While a drag restriction is set, plugins with dependencies skip the wide regathers and work on
  // single entities only. A plugin without dependencies is not held back.
  const bool allowed = !drag_restrict_ || deps.empty();
  const bool forced = forced_plugins_.contains(id) && allowed;
  const bool continuous = plugin.requires_continuous_update() && allowed;
  const bool camera_regather = g.context.camera_changed && plugin.regather_on_camera_change() && allowed;
  const bool preview_regather = g.preview_changed && plugin.regather_on_preview_change() && allowed;
  // True when the camera moved and no wider reason already covers the visible entities.
  const bool visible_update = g.context.camera_changed && !continuous && !forced && !preview_regather &&
                              !plugin.regather_on_camera_change();

  // A full regather already lists every owned entity, so the question is needed only on an
  // incremental build.
  if (g.scale_changed && !full && allowed) {
    for (const EntityId entity : plugin.entities_for_camera_change(world, visible_, g.context.camera)) {
      if (!plugin.owns_entity(world, entity)) continue;
      owned.insert(entity);
      list.push_back(entity);
    }
  }
  if (visible_update && plugin.updates_visible_set_on_camera_change()) {
    for (const EntityId entity : plugin_entities_.intersection_visible(id, visible_)) {
      const auto entry = render_cache_.items.find({entity, id});
      // Entities that already have items keep them. One with no entry or an empty one may have
      // been prepared while out of view, so it gets another chance.
      if (entry == render_cache_.items.end() || entry->second.empty()) list.push_back(entity);
    }
  }
  if (g.preview_changed && !preview_regather) {
    for (const EntityId entity : g.preview_entities)
      if (plugin.owns_entity(world, entity)) list.push_back(entity);
    if (!g.preview_entities.empty()) {
      // Owned entities below a previewed one move with it. With A the parent of B, B of C, and A
      // in the preview, C tests B at depth 0 and A at depth 1, and is then added.
      for (const EntityId entity : owned) {
        const Parent* parent = world.get<Parent>(entity);
        for (int depth = 0; parent != nullptr && depth < kPreviewAncestorDepth; ++depth) {
          if (g.preview_entity_set.contains(parent->entity)) {
            list.push_back(entity);
            break;
          }
          parent = world.get<Parent>(parent->entity);
        }
      }
    }
  }
  if (drag_restrict_) {
    // The restricted entities are prepared in each build while the restriction lasts, whether or
    // not they changed.
    for (const EntityId entity : *drag_restrict_)
      if (plugin.owns_entity(world, entity)) list.push_back(entity);
  }
  // With an empty list the branch below adds the same entities, so they are fetched here only when
  // the list has something in it.
  if (preview_regather && !list.empty()) {
    const std::vector<EntityId> drawn = relevant_owned(id);
    list.insert(list.end(), drawn.begin(), drawn.end());
  }
  if (list.empty()) {
    // Nothing to prepare and no wide reason: the cached items stand, and prepare is not called at
    // all.
    if (!camera_regather && !continuous && !forced && !preview_regather) return;
    list = relevant_owned(id);
    // Only a plugin that owns nothing starts over: the items of owned entities out of view
    // are what tells whether they reach into the next view.
    if (list.empty() && owned.empty() && !g.context.camera_changed && (continuous || forced || preview_regather))
      render_cache_.remove_plugin(id);
  }
  sort_unique(list);

  std::vector<RenderItem> produced;
  plugin.prepare(world, list, g.context, produced);
  ++stats_.prepare_calls;
  stats_.prepared_entities += list.size();
  // Cleared only once prepare has run. A request held back by the drag restriction therefore stays
  // for a later build.
  if (forced) forced_plugins_.erase(id);

  if (list.empty() && produced.empty() && plugin.clear_cache_on_empty()) {
    render_cache_.remove_plugin(id);
    return;
  }
  // The cache keeps the items as the plugin made them; the order is applied as they enter
  // the item list (update_items), so that it follows the world and the preview of the frame
  // that draws them, whichever frame prepared them.

  // Group by entity, keeping each entity's items in the order produced.
  std::stable_sort(produced.begin(), produced.end(),
                   [](const RenderItem& a, const RenderItem& b) { return a.entity < b.entity; });
  // Includes the entities that were asked for but gave no items, so that an empty group replaces
  // what was cached for them.
  std::vector<EntityId> stored = list;
  for (const RenderItem& item : produced) stored.push_back(item.entity);
  sort_unique(stored);
  const auto rank = [&](std::string_view plugin_id) { return index_.find(plugin_id)->second; };
  // Both sequences are sorted by entity, so one pass cuts the items into groups. If 1 and 2 were
  // asked for and items came for 2, 2 and 5, the groups for 1, 2 and 5 hold 0, 2 and 1 items.
  auto next = produced.begin();
  for (const EntityId entity : stored) {
    const auto end = std::find_if(next, produced.end(), [&](const RenderItem& item) { return item.entity != entity; });
    std::vector<RenderItem> group(next, end);
    next = end;
    // A despawned entity was handed over to let the plugin drop its data; nothing of it
    // is kept.
    if (!world.contains(entity)) continue;
    // The same items again (a label still too small to draw, a shape prepared for a view it
    // already had) leave the item list, the drawn index and the batches as they are: on a
    // camera move most visible entities come back so, and placing them again cost as much
    // as a build from scratch.
    const std::pair key{entity, id};
    if (const auto cached = render_cache_.items.find(key); cached != render_cache_.items.end() && cached->second == group)
      continue;
    render_cache_.items.insert_or_assign(key, std::move(group));
    std::vector<std::string_view>& plugins = render_cache_.plugins_by_entity[entity];
    // Names stay in registration order whichever plugin prepared the entity first. With ranks 0
    // and 2 present, rank 1 is put in front of 2.
    if (std::ranges::find(plugins, id) == plugins.end()) {
      const auto later = std::ranges::find_if(plugins, [&](std::string_view other) { return rank(other) > rank(id); });
      plugins.insert(later, id);
    }
    render_cache_.changed.insert(entity);
  }
}

// The plugin's owned entities that are drawn: the visible ones and those reaching into the view.
// The two groups do not overlap, so none is listed twice.
std::vector<EntityId> RenderRuntime::relevant_owned(std::string_view plugin_id) const {
  std::vector<EntityId> out = plugin_entities_.intersection_visible(plugin_id, visible_);
  const EntitySet* owned = plugin_entities(plugin_id);
  if (owned == nullptr) return out;
  for (const EntityId entity : reaching_)
    if (owned->contains(entity)) out.push_back(entity);
  return out;
}

// The envelope of all cached items of an entity, from all plugins. It is empty if no item has
// usable bounds, and the entity then stays out of drawn_.
std::optional<BoundingBox> RenderRuntime::drawn_box(EntityId entity) const {
  const auto plugins = render_cache_.plugins_by_entity.find(entity);
  if (plugins == render_cache_.plugins_by_entity.end()) return std::nullopt;
  std::optional<BoundingBox> box;
  for (const std::string_view plugin : plugins->second) {
    const auto entry = render_cache_.items.find({entity, plugin});
    if (entry == render_cache_.items.end()) continue;
    for (const RenderItem& item : entry->second) {
      // An item with a NaN meets nothing.
      if (has_nan(item.bounds)) continue;
      const BoundingBox around = envelope(item.bounds);
      box = box ? box->union_with(around) : around;
    }
  }
  return box;
}

// Tests item by item, because the joined box can meet a rectangle that no item does: items at (0,
// 0)-(2, 2) and (5, 5)-(6, 6) join to (0, 0)-(6, 6), which covers (3, 3)-(4, 4).
bool RenderRuntime::reaches(EntityId entity, const BoundingBox& rect) const {
  const auto plugins = render_cache_.plugins_by_entity.find(entity);
  if (plugins == render_cache_.plugins_by_entity.end()) return false;
  return std::ranges::any_of(plugins->second, [&](std::string_view plugin) {
    const auto entry = render_cache_.items.find({entity, plugin});
    return entry != render_cache_.items.end() &&
           std::ranges::any_of(entry->second, [&](const RenderItem& item) { return item.bounds.intersects(rect); });
  });
}

// Decides for one entity what requery_reaching decides for the whole index. It reads visible_, so
// the visible set must already be the one for this rectangle.
void RenderRuntime::note_reach(EntityId entity, const BoundingBox& rect) {
  if (!visible_.contains(entity) && reaches(entity, rect))
    reaching_.insert(entity);
  else
    reaching_.erase(entity);
}

void RenderRuntime::requery_reaching(const BoundingBox& rect) {
  reaching_.clear();
  // The index holds each entity at the envelope of all its items: a superset of those that
  // meet the rectangle, which the items themselves then decide.
  for (const EntityId entity : drawn_.query_aabb(rect.min.x, rect.min.y, rect.max.x, rect.max.y))
    if (!visible_.contains(entity) && reaches(entity, rect)) reaching_.insert(entity);
}

// Finds the entities whose place in the drawing order may differ from the last list, even if their
// items are unchanged.
EntitySet RenderRuntime::order_changes(VoskWorld& world, const PreviewState& preview, const Gathering& g) {
  const EntitySet marked = world.dirty.entities_for_components(
      {key_of<ZIndex>(), key_of<ZOrder>(), key_of<Parent>(), key_of<OverlayLayer>(), key_of<BackLayer>()});
  std::vector<EntityId> roots(marked.begin(), marked.end());
  roots.insert(roots.end(), g.despawned.begin(), g.despawned.end());
  // Together the two loops collect the entities that joined or left the foreground since
  // update_items last stored it.
  for (const EntityId entity : preview.foreground)
    if (!foreground_.contains(entity)) roots.push_back(entity);
  for (const EntityId entity : foreground_)
    if (!preview.foreground.contains(entity)) roots.push_back(entity);
  EntitySet out(roots.begin(), roots.end());
  // Everything below a root is included because an entity's order also depends on its parents.
  const std::vector<EntityId> below = descendants(roots);
  out.insert(below.begin(), below.end());
  return out;
}

void RenderRuntime::apply_item_order(VoskWorld& world, const PreviewState& preview,
                                     std::span<RenderItem> items) const {
  std::optional<std::pair<EntityId, ItemOrder>> last;  // an entity's items come together
  for (RenderItem& item : items) {
    // Items outside the normal layer keep the order their plugin gave them, as do those of plugins
    // that do not use z order.
    if (item.layer != kNormalLayer) continue;
    const auto found = index_.find(item.plugin_id);
    if (found == index_.end() || !plugins_[found->second]->uses_z_order()) continue;
    // The order is worked out once for a run of items with the same entity. If the items were not
    // grouped the result would be the same, only slower to get.
    if (!last || last->first != item.entity)
      last.emplace(item.entity, render_item_order_with_preview(world, item.entity, &preview));
    apply_order(item, last->second);
  }
}

// The relevant entities are the visible ones and those whose cached items reach into the
// view. The ordered list keeps the items of every relevant entity whose items and order
// did not change; the others' items are taken out and placed again, ordered by this frame's
// world and preview, exactly as a build from scratch would place them.
void RenderRuntime::update_items(VoskWorld& world, const PreviewState& preview, bool full_regather,
                                 const Gathering& g) {
  const bool stale_list = render_cache_.list_stale;
  render_cache_.list_stale = false;
  // Taken out of the cache and emptied, so that marks made from now on belong to the next build.
  const EntitySet changed = std::move(render_cache_.changed);
  render_cache_.changed.clear();
  if (full_regather) {
    // Every prepared entity changed: the index is packed anew in one pass.
    std::vector<std::pair<EntityId, BoundingBox>> boxes;
    boxes.reserve(changed.size());
    for (const EntityId entity : changed)
      if (const auto box = drawn_box(entity)) boxes.emplace_back(entity, *box);
    drawn_.assign(boxes);
    requery_reaching(g.visible_rect);
  } else {
    for (const EntityId entity : changed) {
      // Removed first, so an entity left without items disappears from the index instead of
      // keeping its old box.
      drawn_.remove(entity);
      if (const auto box = drawn_box(entity)) drawn_.insert(entity, *box);
      note_reach(entity, g.visible_rect);
    }
  }
  const EntitySet& extra = reaching_;

  std::vector<RenderItem> fresh;
  if (items_list_valid_ && !full_regather && !stale_list) {
    const EntitySet reordered = order_changes(world, preview, g);
    const EntitySet entered(g.entered.begin(), g.entered.end());
    const EntitySet left(g.left.begin(), g.left.end());
    const auto relevant_now = [&](EntityId e) { return visible_.contains(e) || extra.contains(e); };
    const auto relevant_before = [&](EntityId e) {
      // The state before this build is worked out backwards: visible now but not newly entered, or
      // just left, or reaching in at the last build. This is why extra_relevant_ is replaced only
      // after the comparison.
      return (visible_.contains(e) && !entered.contains(e)) || left.contains(e) || extra_relevant_.contains(e);
    };
    EntitySet stale, dropped;
    const auto consider = [&](EntityId e) {
      // A visible entity with new items is dropped and placed again; one that entered is only
      // placed; one that went out of reach is only dropped. One that left the visible set but
      // still reaches in, unchanged, keeps its items where they are.
      const bool now = relevant_now(e), before = relevant_before(e);
      const bool is_stale = now && (!before || changed.contains(e) || reordered.contains(e));
      if (is_stale) stale.insert(e);
      if (before && (!now || is_stale)) dropped.insert(e);
    };
    // An entity in none of these six groups has the same relevance, items and order as before, so
    // it need not be looked at. One in several gives the same answer each time.
    std::ranges::for_each(g.entered, consider);
    std::ranges::for_each(g.left, consider);
    std::ranges::for_each(extra, consider);
    std::ranges::for_each(extra_relevant_, consider);
    std::ranges::for_each(changed, consider);
    std::ranges::for_each(reordered, consider);

    if (!dropped.empty()) {
      std::erase_if(items_list_, [&](const RenderItem& item) {
        if (!dropped.contains(item.entity)) return false;
        // The item is subtracted as it stands in the list, with its order applied, which is the
        // form in which it was added to the key.
        add_to_key(items_key_, item, -1);
        return true;
      });
    }
    fresh = render_cache_.iter_items(stale);
    stats_.list_incremental = true;
  } else {
    EntitySet relevant = visible_;
    relevant.insert(extra.begin(), extra.end());
    // The list and its key start over together, as the key must describe exactly the items in the
    // list.
    items_list_.clear();
    items_key_ = {};
    fresh = render_cache_.iter_items(relevant);
  }
  items_list_valid_ = true;
  extra_relevant_ = reaching_;
  foreground_ = preview.foreground;

  // Has to come before the sort and the key update, since both work on the ordered items.
  apply_item_order(world, preview, fresh);
  // An entity's items are all kept or all placed again, so no kept item ties with a fresh
  // one and the merge gives what a stable sort of the whole list would.
  std::ranges::stable_sort(fresh, batch_order_before);
  update_graph_key(items_key_, fresh, 1);
  stats_.items_placed = fresh.size();
  // Counted before the insertion as a number, not an iterator, because growing the vector can
  // invalidate iterators.
  const auto kept = static_cast<std::ptrdiff_t>(items_list_.size());
  items_list_.insert(items_list_.end(), fresh.begin(), fresh.end());
  // Both halves are already sorted, as erasing keeps the order of the items that remain. Kept
  // items at 1 and 4 and a fresh one at 2 come out as 1, 2, 4.
  std::inplace_merge(items_list_.begin(), items_list_.begin() + kept, items_list_.end(), batch_order_before);
}

// Leaves last_camera_ alone. If the next build has the same camera as the last one, it does not
// call update_camera on the plugins again, so a caller that wants them back on that camera must
// pass it here.
void RenderRuntime::override_render_cameras(const camera::Camera& camera, const gpu::GpuContext* gpu) {
  if (gpu == nullptr) return;
  if (shared_camera_) shared_camera_->update(gpu->queue, camera);
  for (const auto& p : plugins_) p->update_camera(camera, gpu);
}

std::uint32_t RenderRuntime::render_into_frame_opts(backend::RenderBackend& backend, backend::TextureFrame& frame,
                                                    std::span<const RenderBatch> batches, float scale_factor,
                                                    const camera::Camera& camera, const PreviewState& preview,
                                                    bool draw_overlays, const FirstDraws& first_draws) {
  const auto pass = backend::open_pass(frame, "merged_board_pass");
  // Runs before the batches in the same pass, so the batches are drawn over whatever it draws.
  if (first_draws) first_draws(pass.get());
  RenderContext context{pass,         camera,
                        frame.draw_calls, frame.width,
                        frame.height, preview,
                        shared_camera_ ? shared_camera_->bind_group : varkel_gpu::BindGroup{},
                        scale_factor, &children_};
  const gpu::Backend kind = backend.backend();
  // The scissor rectangle persists within a pass. Resetting it before each plugin call keeps one
  // plugin's clipping from cutting off the next one's drawing.
  const auto full_scissor = [&] { wgpuRenderPassEncoderSetScissorRect(pass.get(), 0, 0, frame.width, frame.height); };
  for (const RenderBatch& batch : batches) {
    const auto found = index_.find(batch.plugin_id);
    // Batches may name a plugin that is not registered; they are skipped.
    if (found == index_.end() || found->second >= plugins_.size()) continue;
    RenderPlugin& plugin = *plugins_[found->second];
    if (!supports_backend(plugin, kind)) continue;
    full_scissor();
    plugin.render(backend, batch, context);
  }
  // Overlays come after all batches and so lie on top of them, in registration order among
  // themselves.
  if (draw_overlays) {
    for (const auto& p : plugins_) {
      if (!supports_backend(*p, kind)) continue;
      full_scissor();
      p->render_overlays(backend, context);
    }
  }
  // The pass must be ended before the command encoder it belongs to can be finished.
  wgpuRenderPassEncoderEnd(pass.get());
  return frame.draw_calls;
}

}  // namespace varkel_renderer::runtime
