/*
 * Sets up the state of a transform gesture before the first pointer update. init_transform clears
 * what the last gesture left, resolves the selection into targets, fixes the frame and pivot, and
 * then records for each target its start transform and the component records from before the
 * gesture. A move additionally collects the entities that are carried along, which are derived
 * from the recorded start transforms and therefore come last. The snapshot, follower depth and
 * transform lookup helpers are also available outside this flow.
 */
#include <varkel_editor/tools/select/transform_start.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_editor/host/groups.hpp>
#include <varkel_editor/host/selection_frame.hpp>

namespace varkel_editor::tools::select {

namespace {

using varkel_core::components::Follower;
using varkel_core::components::Group;
using varkel_core::components::GroupMembers;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::world::VoskWorld;
using EntitySet = boost::unordered_flat_set<EntityId, std::hash<EntityId>>;

// Decides whether an entity joins the gesture. A resize is allowed when there is no provider to
// object; every other mode, rotation included, depends on the permission to translate.
bool takes_part(const ToolContext& context, EntityId entity, TransformMode mode) {
  if (mode.kind == TransformMode::Kind::Resize) {
    const auto* provider = context.bounds.provider_for(context.world, entity);
    return provider == nullptr || provider->allow_resize_transform(context.world, entity);
  }
  return context.bounds.allow_translate(context.world, entity);
}

// All or nothing: a single target without bounds, or an empty list, gives no result rather than a
// partial union.
std::optional<BoundingBox> union_bounds(const ToolContext& context, std::span<const EntityId> targets) {
  std::optional<BoundingBox> joint;
  for (const EntityId entity : targets) {
    const auto box = context.bounds.world_bounds(context.world, entity);
    if (!box) return std::nullopt;
    joint = joint ? joint->union_with(*box) : *box;
  }
  return joint;
}

// The list keeps the order of first appearance, and the taken set keeps duplicates out of it.
// group_members marks entities that came in through an expanded group, which init_transform admits
// without asking takes_part.
struct Targets {
  std::vector<EntityId> list;
  EntitySet taken;
  EntitySet group_members;
};

Targets collect_targets(ToolContext& context, TransformMode mode) {
  Targets targets;
  // A group that resizes by its own dimensions stays one target for a move or resize. In the
  // remaining modes, or without that ability, the group is replaced by its members.
  const bool may_keep_group = mode.kind == TransformMode::Kind::Move || mode.kind == TransformMode::Kind::Resize;
  const auto take = [&targets](EntityId entity) {
    if (targets.taken.insert(entity).second) targets.list.push_back(entity);
  };
  // The loop runs over a copy of the selection, so changes made to the preview inside it cannot
  // disturb the iteration.
  for (const EntityId entity : std::vector<EntityId>(context.preview.selection)) {
    const bool expand = context.world.get<Group>(entity) != nullptr &&
                        !(may_keep_group && context.bounds.uses_dimension_resize(context.world, entity));
    if (expand) {
      context.preview.remove_custom(varkel_core::preview::kSelectFrameCacheKey);
      // A group for which no member list is returned falls through and is taken itself. An empty
      // list adds nothing.
      if (const auto members = host::groups::group_members(context.world, entity)) {
        for (const EntityId member : *members) {
          take(member);
          targets.group_members.insert(member);
        }
        continue;
      }
    }
    take(entity);
  }
  return targets;
}

void start_frame(ToolContext& context, SelectState& state, TransformMode mode, std::span<const EntityId> targets) {
  const Vec2 pointer = context.input.world_position;
  const auto frame = host::selection_frame::selection_frame(context, targets);
  state.start_frame_bounds = frame ? std::optional(frame->bounds) : std::nullopt;
  // Kept beside the frame bounds because a move snaps with this union when there is one, and with
  // the frame otherwise.
  state.start_union_bounds = frame ? union_bounds(context, targets) : std::nullopt;
  state.start_frame_rotation = frame ? frame->rotation : 0.0f;
  state.frame_rotation = state.start_frame_rotation;
  if (frame) {
    state.transform_pivot = frame->pivot.value_or(frame->bounds.center());
  } else {
    // Without a frame the pivot falls back to the centre of the joint bounds, and without those to
    // the pointer.
    const auto joint = union_bounds(context, targets);
    state.transform_pivot = joint ? joint->center() : pointer;
  }
  // The pointer's angle about the pivot at the start, so that a rotation begins at zero wherever
  // the handle was grabbed. The pivot must be settled before this.
  state.start_angle = mode.kind == TransformMode::Kind::Rotate
                          ? std::atan2(pointer.y - state.transform_pivot.y, pointer.x - state.transform_pivot.x)
                          : 0.0f;
}

// Collects entities that are not targets but have to travel with them. It reads
// state.start_transforms, so that list must be complete before the call.
void start_followers(ToolContext& context, SelectState& state, const EntitySet& targets) {
  VoskWorld& world = context.world;
  std::vector<EntityId> movers;
  movers.reserve(state.start_transforms.size());
  for (const StartTransform& start : state.start_transforms) movers.push_back(start.entity);
  const EntitySet moving(movers.begin(), movers.end());
  EntitySet following;
  const auto follow = [&](EntityId entity, EntityId leader) {
    const auto* transform = world.get<Transform>(entity);
    // Targets are skipped even if takes_part refused them, so a refused target is not dragged
    // along as a follower either. The first leader to claim an entity keeps it, which prevents a
    // second entry and a double shift.
    if (transform == nullptr || targets.contains(entity) || !following.insert(entity).second) return;
    state.followers.push_back({entity, *transform, leader});
  };

  // A group that resizes by its own size moves as a whole: its members ride along.
  for (const EntityId entity : movers) {
    if (world.get<Group>(entity) == nullptr || !context.bounds.uses_dimension_resize(world, entity)) continue;
    if (const auto members = host::groups::group_members(world, entity)) {
      for (const EntityId member : *members) follow(member, entity);
    }
  }

  const FollowerDepths depths = transitive_follower_depths(world, movers);
  // Follower groups are expanded after the walk, so a member that follows a leader in its own
  // right has already been recorded with that leader.
  std::vector<std::pair<EntityId, EntityId>> group_followers;
  world.each<Follower, Transform>([&](EntityId entity, const Follower& follower, const Transform&) {
    if (moving.contains(entity) || !depths.contains(entity)) return;
    follow(entity, follower.leader);
    if (world.get<Group>(entity) != nullptr) group_followers.emplace_back(entity, follower.leader);
  });
  for (const auto& [group, leader] : group_followers) {
    if (const auto* members = world.get<GroupMembers>(group)) {
      // Members are tied to the group's leader, not to the group.
      for (const EntityId member : members->members) follow(member, leader);
    }
  }

  const auto depth_of = [&depths](const FollowerStart& f) {
    const auto it = depths.find(f.entity);
    return it == depths.end() ? 0u : it->second;
  };
  // The move update skips an entry whose leader has no preview yet, so leaders have to come first.
  // If B follows A and C follows B, depths 1 and 2 put B ahead of C. The stable sort keeps the
  // recorded order within a depth.
  std::ranges::stable_sort(state.followers, [&](const FollowerStart& a, const FollowerStart& b) {
    return depth_of(a) < depth_of(b);
  });
  if (context.components == nullptr) return;
  for (const FollowerStart& f : state.followers) {
    // Records already taken for an entity are not replaced.
    if (state.component_snapshots.contains(f.entity)) continue;
    auto records = transform_snapshot(context, f.entity, false);
    if (!records.empty()) state.component_snapshots.emplace(f.entity, std::move(records));
  }
}

}  // namespace

// Reads the components that the bounds registry names for this gesture and keeps those that have a
// value. It dereferences context.components, so a caller has to check that pointer first.
ComponentSnapshot transform_snapshot(const ToolContext& context, EntityId entity, bool is_resize) {
  ComponentSnapshot records;
  for (const std::string& type : context.bounds.transform_snapshot_components(
           context.world, entity, is_resize ? TransformGesture::Resize : TransformGesture::MoveOrRotate)) {
    if (auto record = context.components->component_value_for_sync(context.world, entity, type)) {
      records.emplace_back(type, std::move(*record));
    }
  }
  return records;
}

// Counts the follower links between a root and each entity that depends on it, directly or through
// others. With root A, B following A and C following B, the result is B at 1 and C at 2. A
// Follower names one leader, so an entity is reached along one chain and the visiting order does
// not affect its depth.
FollowerDepths transitive_follower_depths(const VoskWorld& world, std::span<const EntityId> roots) {
  boost::unordered_flat_map<EntityId, std::vector<EntityId>, std::hash<EntityId>> followers_of;
  world.each<Follower>([&](EntityId entity, const Follower& follower) {
    followers_of[follower.leader].push_back(entity);
  });
  const EntitySet root_set(roots.begin(), roots.end());
  FollowerDepths depths;
  std::vector<std::pair<EntityId, std::uint32_t>> stack;
  stack.reserve(roots.size());
  for (const EntityId root : roots) stack.emplace_back(root, 0);
  while (!stack.empty()) {
    const auto [entity, depth] = stack.back();
    stack.pop_back();
    const auto it = followers_of.find(entity);
    if (it == followers_of.end()) continue;
    for (const EntityId follower : it->second) {
      // Roots stay out of the result, and an entity with a known depth is not pushed again, so a
      // ring of followers comes to an end.
      if (root_set.contains(follower) || !depths.emplace(follower, depth + 1).second) continue;
      stack.emplace_back(follower, depth + 1);
    }
  }
  return depths;
}

std::optional<Transform> resolve_transform_for_edit(const VoskWorld& world,
                                                    const varkel_core::preview::PreviewState& preview,
                                                    EntityId entity) {
  // A preview entry is kept relative to the parent, so it is resolved to world space first. It
  // takes precedence over the stored transform, which is returned as it is.
  if (preview.get_transform(entity)) return preview.resolve_world_transform(world, entity);
  const auto* stored = world.get<Transform>(entity);
  return stored ? std::optional(*stored) : std::nullopt;
}

void init_transform(ToolContext& context, SelectState& state, TransformMode mode, Vec2 press_position) {
  VoskWorld& world = context.world;
  state.transform_mode = mode;
  state.transform_moved = false;
  state.press_position = press_position;
  state.transform_start_pointer = context.input.world_position;
  // These containers must start empty: start_followers, for one, skips any entity that already has
  // a snapshot.
  state.start_transforms.clear();
  state.followers.clear();
  state.dimension_start_sizes.clear();
  state.component_snapshots.clear();

  const Targets targets = collect_targets(context, mode);
  start_frame(context, state, mode, targets.list);

  const bool is_resize = mode.kind == TransformMode::Kind::Resize;
  for (const EntityId entity : targets.list) {
    // Members of an expanded group are admitted without the check, so that a refusing member is
    // not left behind by its group.
    if (!targets.group_members.contains(entity) && !takes_part(context, entity, mode)) continue;
    const auto transform = resolve_transform_for_edit(world, context.preview, entity);
    if (!transform) continue;
    // The pivot is stored as an offset from the position: position (10, 10) with a pivot at (60,
    // 30) gives (50, 20). Without a pivot of its own the entity uses its position, and the offset
    // is zero.
    const Vec2 pivot = context.bounds.rotation_pivot(world, entity).value_or(transform->position);
    state.start_transforms.push_back(
        {entity, *transform, {pivot.x - transform->position.x, pivot.y - transform->position.y}});
    if (context.components != nullptr) {
      auto records = transform_snapshot(context, entity, is_resize);
      if (!records.empty()) state.component_snapshots.insert_or_assign(entity, std::move(records));
    }
    if (!is_resize || !context.bounds.uses_dimension_resize(world, entity)) continue;
    // The dimension resize multiplies these start sizes by its factor and does nothing for an
    // entity that has none.
    if (const auto* box = world.get<BoundingBox>(entity)) {
      state.dimension_start_sizes.insert_or_assign(entity,
                                                   std::pair{box->max.x - box->min.x, box->max.y - box->min.y});
    }
    if (world.get<Group>(entity) == nullptr || context.components == nullptr) continue;
    // A dimension resize shifts the members' stored transforms in the world, so their records are
    // taken now, while they still hold the values from before the gesture.
    for (const EntityId member : host::groups::group_members(world, entity).value_or(std::vector<EntityId>{})) {
      ComponentSnapshot records;
      for (Json& record : context.components->extract_entity_for_sync(world, member)) {
        const auto type = record.find("type");
        if (type == record.end() || !type->is_string()) continue;
        // The name is copied out before the record is moved, because the iterator points into that
        // record.
        std::string name = type->get<std::string>();
        records.emplace_back(std::move(name), std::move(record));
      }
      if (!records.empty()) state.component_snapshots.insert_or_assign(member, std::move(records));
    }
  }

  // Only a move carries followers; for the other modes the list stays empty.
  if (mode.kind == TransformMode::Kind::Move) start_followers(context, state, targets.taken);
  context.preview.dirty = true;
}

void init_plugin_drag_preview(ToolContext& context, std::span<const EntityId> entities) {
  if (context.plugins == nullptr) return;
  for (const auto& descriptor : context.plugins->descriptors()) descriptor->select_init_drag_preview(context, entities);
}

}  // namespace varkel_editor::tools::select
