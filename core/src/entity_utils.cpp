#include <varkel_core/entity_utils.hpp>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/entity_link.hpp>

namespace varkel_core::entity_utils {

namespace {

using components::GroupMember;
using components::GroupMembers;
using components::OwnedGroupMember;
using components::Parent;
using components::entity_link::EntityLink;
using components::entity_link::SameBoardLinkIndex;

using EntitySet = std::unordered_set<EntityId>;

std::vector<EntityId> children_of(VoskWorld& world, EntityId parent) {
  std::vector<EntityId> out;
  world.each<Parent>([&](EntityId e, Parent& p) {
    if (p.entity == parent) out.push_back(e);
  });
  return out;
}

std::vector<EntityId> members_of(VoskWorld& world, EntityId group) {
  const auto* members = world.get<GroupMembers>(group);
  return members != nullptr ? members->members : std::vector<EntityId>{};
}

}  // namespace

void despawn_children(VoskWorld& world, EntityId parent) {
  for (const EntityId child : children_of(world, parent)) (void)world.despawn(child);
}

void despawn_with_children(VoskWorld& world, EntityId entity) {
  // Parent links do not change during the walk (only despawns happen), so the candidates
  // of each parent are known up front; the live ones among them are its children at any
  // later point. With two or more live candidates their order is the query order at that
  // point (despawns reorder storage rows), so the query is run then, as the recursive
  // form would; with fewer the query could only confirm what is known.
  std::unordered_map<EntityId, std::vector<EntityId>> candidates;
  world.each<Parent>([&](EntityId e, Parent& p) { candidates[p.entity].push_back(e); });
  auto children_now = [&](EntityId parent) -> std::vector<EntityId> {
    auto it = candidates.find(parent);
    if (it == candidates.end()) return {};
    std::vector<EntityId> live;
    for (const EntityId c : it->second) {
      if (world.contains(c)) live.push_back(c);
    }
    if (live.size() < 2) return live;
    return children_of(world, parent);
  };

  // One frame per entity being despawned: first its members, then (collected once the
  // members are gone) its children, then itself.
  struct Frame {
    EntityId entity;
    bool children_phase = false;
    std::vector<EntityId> pending;
    std::size_t next = 0;
  };
  EntitySet entered;
  std::vector<Frame> stack;
  entered.insert(entity);
  stack.push_back({entity, false, members_of(world, entity), 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.pending.size()) {
      const EntityId next = top.pending[top.next++];
      if (!entered.insert(next).second) continue;  // a cycle or a second path: once only
      std::vector<EntityId> members = members_of(world, next);
      stack.push_back({next, false, std::move(members), 0});  // `top` is invalid from here
      continue;
    }
    if (!top.children_phase) {
      top.children_phase = true;
      top.pending = children_now(top.entity);
      top.next = 0;
      continue;
    }
    (void)world.despawn(top.entity);
    stack.pop_back();
  }
}

void collect_despawn_targets_with_registry(VoskWorld& world, const ComponentRegistry& registry, EntityId entity,
                                           std::vector<EntityId>& out) {
  // The world does not change while collecting, so children and members by their holder
  // are gathered once, in query order, instead of one query per visited entity.
  std::unordered_map<EntityId, std::vector<EntityId>> members_by_group;
  world.each<GroupMember>([&](EntityId e, GroupMember& m) { members_by_group[m.group].push_back(e); });
  std::unordered_map<EntityId, std::vector<EntityId>> children_by_parent;
  world.each<Parent>([&](EntityId e, Parent& p) { children_by_parent[p.entity].push_back(e); });

  auto successors = [&](EntityId e) {
    std::vector<EntityId> next = members_of(world, e);
    if (auto it = members_by_group.find(e); it != members_by_group.end()) {
      next.insert(next.end(), it->second.begin(), it->second.end());
    }
    if (auto it = children_by_parent.find(e); it != children_by_parent.end()) {
      next.insert(next.end(), it->second.begin(), it->second.end());
    }
    for (const EntityId linked : registry.linked_entities_on_despawn(world, e)) {
      if (world.contains(linked)) next.push_back(linked);
    }
    return next;
  };

  struct Frame {
    EntityId entity;
    std::vector<EntityId> next;
    std::size_t pos = 0;
  };
  EntitySet visited;
  std::vector<Frame> stack;
  visited.insert(entity);
  stack.push_back({entity, successors(entity), 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.pos < top.next.size()) {
      const EntityId e = top.next[top.pos++];
      if (!visited.insert(e).second) continue;
      std::vector<EntityId> next = successors(e);
      stack.push_back({e, std::move(next), 0});  // `top` is invalid from here
      continue;
    }
    out.push_back(top.entity);
    stack.pop_back();
  }
}

void despawn_with_registry(VoskWorld& world, const ComponentRegistry& registry, EntityId entity) {
  std::vector<EntityId> targets;
  collect_despawn_targets_with_registry(world, registry, entity, targets);
  components::entity_link::resolve_waiting_links(world);
  for (const EntityId t : targets) {
    if (auto* index = world.resource_mut<SameBoardLinkIndex>()) {
      index->remove_source(t);
      const auto linked_from = index->take_sources_of(t);
      std::vector<EntityId> sources(linked_from.begin(), linked_from.end());
      std::sort(sources.begin(), sources.end());  // the index keeps no order: make one
      for (const EntityId s : sources) index->sources.erase(s);
      for (const EntityId s : sources) {
        if (s == t || !world.contains(s)) continue;
        (void)world.remove<EntityLink>(s);
        world.dirty.mark_component_changed<EntityLink>(s);
      }
    }
    (void)world.despawn(t);
  }
}

void cleanup_orphan_children(VoskWorld& world) {
  std::vector<std::pair<EntityId, EntityId>> held;  // (entity, the parent or group it names)
  std::vector<EntityId> orphans;
  for (;;) {
    orphans.clear();
    held.clear();
    world.each<Parent>([&](EntityId e, Parent& p) { held.emplace_back(e, p.entity); });
    for (const auto& [e, parent] : held) {
      if (!world.contains(parent)) orphans.push_back(e);
    }
    held.clear();
    world.each<GroupMember, OwnedGroupMember>(
        [&](EntityId e, GroupMember& m, OwnedGroupMember&) { held.emplace_back(e, m.group); });
    for (const auto& [e, group] : held) {
      if (!world.contains(group)) orphans.push_back(e);
    }
    // Every pass despawns at least one live entity, so the passes end.
    if (orphans.empty()) return;
    for (const EntityId e : orphans) (void)world.despawn(e);
  }
}

}  // namespace varkel_core::entity_utils
