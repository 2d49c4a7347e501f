/*
 * Works out the steps between two projections of a world, and converts snapshots to spawn commands
 * and a world to a snapshot. For a rollback, both projections pass through the strict index and a
 * merge walk pairs up the ids that differ. The pairs then feed two lists: commands that lead from
 * the second projection back to the first, and document mutations that lead from the first to the
 * second. Spawns made from a snapshot are ordered by the types of their records, those with a
 * "parent" record last. Snapshots written here use synced ids, so references are rewritten on the
 * way out.
 */
#include <varkel_core/yrs_map/canonical_rollback.hpp>

#include <algorithm>
#include <array>
#include <iterator>
#include <set>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_base/try.hpp>
#include <varkel_base/workers.hpp>

namespace varkel_core::yrs_map::canonical_rollback {

namespace {

using entity::SyncedId;

// Gives null both for a value that is not an object and for a missing key, so callers need one
// test. The pointer leads into the object and is good only as long as that is.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Ranks an entity by its record types: 2 with a "parent" record, 1 with a connector record, 0
// otherwise. Records without a string type are passed over. The result indexes the three lists in
// commands_from_entities, so a new rank needs a longer array there.
int records_priority(std::span<const Json> records) {
  bool connector = false;
  for (const Json& record : records) {
    const Json* type = member(record, "type");
    if (type == nullptr || !type->is_string()) continue;
    const auto& name = type->get_ref<const std::string&>();
    // 2 is the highest rank, so the scan can stop here whatever the other records are.
    if (name == "parent") return 2;
    connector = connector || name == "line" || name == "line.element.geometry" || name == "line.element.polyline" ||
                name == "line.binding";
  }
  return connector ? 1 : 0;
}

// The component maps of one id, or null where the index lacks it.
struct Pair {
  EntityId entity;
  // Both pointers lead into the indexes given to changed_ids, which must outlive the pair. At most
  // one of them is null.
  const ComponentMap* before;
  const ComponentMap* after;
};

// Ids ascending, each once, kept when in one index only or when the records differ.
// Both indexes are strict: every id has a generation.
std::vector<Pair> changed_ids(const entity_index::EntityIndex& before, const entity_index::EntityIndex& after) {
  std::vector<Pair> changed;
  // Walks both maps in step, like a merge: the smaller of the two front ids exists on one side
  // only, and equal ids are compared. With ids 1, 2 before and 2, 3 after, 1 comes out with no
  // after, 2 only if its records differ, and 3 with no before.
  auto b = before.begin();
  auto a = after.begin();
  while (b != before.end() || a != after.end()) {
    if (a == after.end() || (b != before.end() && b->first < a->first)) {
      // Dereferenced without a test because index_strict refuses ids that from_bits cannot read.
      // Indexes from the lenient functions do not give that assurance.
      changed.push_back({*EntityId::from_bits(b->first), &b->second, nullptr});
      ++b;
    } else if (b == before.end() || a->first < b->first) {
      changed.push_back({*EntityId::from_bits(a->first), nullptr, &a->second});
      ++a;
    } else {
      // nlohmann's objects are ordered maps, so key order does not count; its number
      // comparison would take 1 for 1.0, which the document does not.
      const bool equal = std::ranges::equal(b->second, a->second, [](const auto& x, const auto& y) {
        return x.first == y.first && varkel_base::json::strict_equal(x.second, y.second);
      });
      if (!equal) changed.push_back({*EntityId::from_bits(b->first), &b->second, &a->second});
      ++b;
      ++a;
    }
  }
  return changed;
}

// Commands are built in place: GCC 12 warns of maybe-uninitialized variant storage when a
// braced temporary of a short alternative is moved into the list.
std::vector<WorldCommand> inverse_commands_of(EntityId entity, const ComponentMap& before,
                                              const ComponentMap& after) {
  std::vector<WorldCommand> commands;
  // Holds views of the maps' keys, so both maps must outlive it. A type present on both sides
  // appears once, and the commands come out in type order.
  std::set<std::string_view> types;
  for (const auto& [type, _] : before) types.insert(type);
  for (const auto& [type, _] : after) types.insert(type);
  for (const std::string_view type : types) {
    const auto was = before.find(type);
    const auto is = after.find(type);
    // A type lost in after is added back with its old record, a gained one is removed, and a
    // differing one is set to its old record. If before has A and B, and after has a changed B and
    // C, the result is add A, set B, remove C.
    if (is == after.end()) {
      commands.emplace_back().value = world_command::AddComponent{entity, was->second};
    } else if (was == before.end()) {
      commands.emplace_back().value = world_command::RemoveComponent{entity, std::string(type)};
    } else if (!varkel_base::json::strict_equal(was->second, is->second)) {
      commands.emplace_back().value = world_command::SetComponent{entity, was->second};
    }
  }
  return commands;
}

// Maps a local entity number in a reference to the entity's synced id.
void map_reference(const VoskWorld& world, Json& value) {
  if (!value.is_number_unsigned()) return;
  const auto local = EntityId::from_bits(value.get<std::uint64_t>());
  if (!local) return;  // below 2^32: not an entity number
  // An entity without a synced id keeps its local number in the record.
  if (const auto synced = world.synced_of(*local)) value = synced->value;
}

void rewrite_references(const VoskWorld& world, const ComponentRegistry& registry, Json& record) {
  const Json* type = member(record, "type");
  if (type == nullptr || !type->is_string()) return;
  // Paths are dotted member names inside the record. For "a.b" the first pass takes "a" (dot at 1)
  // and moves start to 2; the second finds no further dot, takes "b" and stops with node on the
  // value to rewrite.
  for (const std::string_view path : registry.ref_fields_for(type->get<std::string>())) {
    Json* node = &record;
    std::size_t start = 0;
    bool found = true;
    while (found) {
      const std::size_t dot = path.find('.', start);
      const std::string_view segment = path.substr(start, dot == std::string_view::npos ? path.npos : dot - start);
      // A path that meets a missing member, or a non-object such as an array part way, is skipped
      // and the record stays as it was there.
      if (!node->is_object()) {
        found = false;
        break;
      }
      const auto it = node->find(segment);
      if (it == node->end()) {
        found = false;
        break;
      }
      node = &*it;
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
    if (!found) continue;
    // The field may hold one number or a list of them; map_reference leaves elements that are not
    // unsigned numbers alone.
    if (node->is_array()) {
      for (Json& element : *node) map_reference(world, element);
    } else {
      map_reference(world, *node);
    }
  }
}

}  // namespace

std::string message(const RollbackError& error) {
  switch (error.kind) {
    case RollbackError::Kind::Projection: return entity_index::message(error.projection);
    case RollbackError::Kind::NotExactlyRepresentable:
      return fmt::format("canonical rollback for entity {} is not exactly representable", error.entity);
  }
  return {};
}

// An empty string is returned for a missing or non-string type, so callers cannot tell that from a
// type that is really empty.
std::string comp_type(const Json& record) {
  const Json* type = member(record, "type");
  return type != nullptr && type->is_string() ? type->get<std::string>() : std::string();
}

WorldCommand spawn_command(const ComponentRegistry& registry, EntityId entity, const ComponentMap& components) {
  std::vector<Json> records;
  records.reserve(components.size());
  for (const auto& [_, record] : components) records.push_back(record);
  world_command::Spawn spawn{entity, {}};
  // The registry hands back pointers, so records must stay alive until this loop has copied what
  // they lead to. The spawn carries the registry's selection and order, not the map's.
  for (const Json* record : registry.normalized_spawn_component_refs(records)) spawn.components.push_back(*record);
  return WorldCommand{std::move(spawn)};
}

// Builds both directions of the change: the inverse commands lead from after back to before, while
// the mutations take the document from before to after. Fails if index_strict refuses either
// projection or if one entity's field diff is not exact; a partial rollback is not returned.
std::expected<CanonicalRollback, RollbackError> build_canonical_rollback(const ComponentRegistry& registry,
                                                                         const Json& before, const Json& after,
                                                                         const std::vector<WorldCommand>& forward) {
  const auto was = VARKEL_TRY_WITH(entity_index::index_strict(before), RollbackError::from);
  const auto is = VARKEL_TRY_WITH(entity_index::index_strict(after), RollbackError::from);
  // The pairs point into was and is, which therefore have to live as long as changed does.
  const std::vector<Pair> changed = changed_ids(was, is);

  std::vector<WorldCommand> inverse;
  for (const Pair& pair : changed) {
    // An entity gone in after is spawned again with its old records, one that is new in after is
    // despawned, and one in both gets a command for each component that differs.
    if (pair.after == nullptr) {
      inverse.push_back(spawn_command(registry, pair.entity, *pair.before));
    } else if (pair.before == nullptr) {
      inverse.emplace_back().value = world_command::Despawn{pair.entity};
    } else {
      std::ranges::move(inverse_commands_of(pair.entity, *pair.before, *pair.after), std::back_inserter(inverse));
    }
  }

  CanonicalRollback rollback;
  for (const Pair& pair : changed) {
    std::vector<YrsMutation> mutations;
    if (pair.before != nullptr && pair.after != nullptr) {
      auto diff = mutation::field_diff_mutations_checked_with_registry(SyncedId{pair.entity.to_bits()},
                                                                       *pair.before, *pair.after, registry);
      // One entity whose change cannot be expressed exactly ends the whole build, and the
      // mutations gathered for earlier ids are dropped with it.
      if (!diff.exact) {
        return std::unexpected(
            RollbackError{RollbackError::Kind::NotExactlyRepresentable, {}, pair.entity.to_bits()});
      }
      mutations = std::move(diff.mutations);
    } else if (pair.after == nullptr) {
      WorldCommand despawn;
      despawn.value.emplace<world_command::Despawn>(pair.entity);
      mutations = mutation::to_mutations(despawn, &registry);
    } else {
      mutations = mutation::to_mutations(spawn_command(registry, pair.entity, *pair.after), &registry);
    }
    std::ranges::move(mutations, std::back_inserter(rollback.mutations));
  }

  // Without forward commands no action is recorded: the inverse list is dropped and only the
  // mutations are returned.
  if (!forward.empty()) {
    Json action = Json::object();
    action["forward"] = world_command::list_to_json(forward);
    action["inverse"] = world_command::list_to_json(inverse);
    rollback.actions.push_back(std::move(action));
  }
  return rollback;
}

// Ranks an entity still in JSON form by the same rule commands_from_entities applies to its
// records. Without a components array the rank is 0.
int entity_priority(const Json& entity) {
  const Json* components = member(entity, "components");
  if (components == nullptr || !components->is_array()) return 0;
  return records_priority(components->get_ref<const Json::array_t&>());
}

std::vector<WorldCommand> commands_from_entities(std::vector<projection::EntityRecords> entities) {
  // Reading every record's type is most of the work, and a large board's records were just
  // made on other threads: the priorities are read in parts of their own.
  constexpr std::size_t kPerPart = 1024;
  // The parts write to this at the same time, which needs elements that are separate memory
  // locations, as those of a vector<bool> are not, and ranges that do not overlap.
  std::vector<std::uint8_t> priorities(entities.size());
  const std::size_t parts = varkel_base::workers::parts_for(entities.size(), kPerPart);
  varkel_base::workers::split(parts, [&](std::size_t part) {
    const auto [first, last] = varkel_base::workers::range_of(entities.size(), parts, part);
    for (std::size_t i = first; i < last; ++i) {
      priorities[i] = static_cast<std::uint8_t>(records_priority(entities[i].components));
    }
  });
  // In each priority's list in the entities' order: a stable sort.
  std::array<std::vector<WorldCommand>, 3> by_priority;
  // Must run only once the parts are done, since it moves away the records they read. An entity
  // with an invalid id is logged and skipped, and the others go on.
  for (std::size_t i = 0; i < entities.size(); ++i) {
    auto& [id, records] = entities[i];
    if (const auto entity = EntityId::from_bits(id)) {
      by_priority.at(priorities[i]).push_back(WorldCommand{world_command::Spawn{*entity, std::move(records)}});
    } else {
      varkel_base::log::logger("varkel_core::yrs_map::canonical_rollback")
          ->warn("snapshot entity {} skipped: invalid entity id", id);
    }
  }
  // Joins ranks 0, 1 and 2 in that order. Entities A, B, C, D ranked 0, 2, 1, 0 come out as A, D,
  // C, B.
  std::vector<WorldCommand> commands = std::move(by_priority[0]);
  for (auto& later : std::span(by_priority).subspan(1)) std::ranges::move(later, std::back_inserter(commands));
  return commands;
}

std::vector<WorldCommand> commands_from_snapshot(Json snapshot) {
  // On an object without "entities", operator[] adds a null member, which the array test below
  // then turns down.
  Json* listed = snapshot.is_object() ? &snapshot["entities"] : nullptr;
  if (listed == nullptr || !listed->is_array()) return {};
  std::vector<projection::EntityRecords> entities;
  entities.reserve(listed->size());
  for (Json& entity : *listed) {
    const auto id = entity.find("id");
    const auto components = entity.find("components");
    // find gives end on a value that is not an object, so such entries are skipped here too,
    // without a warning. A number that cannot be read as an id is logged further down.
    if (id == entity.end() || !id->is_number() || components == entity.end() || !components->is_array()) continue;
    // The id is read as a spawn command reads it; the records then move on, uncopied.
    if (auto entity_id = entity::from_json(*id)) {
      entities.push_back({entity_id->to_bits(), std::move(components->get_ref<Json::array_t&>())});
    } else {
      varkel_base::log::logger("varkel_core::yrs_map::canonical_rollback")
          ->warn("snapshot entity {} skipped: {}", varkel_base::json::dump(*id), entity_id.error().message);
    }
  }
  // Frees what is left of the snapshot before the commands are built; the records still needed
  // have already moved out.
  snapshot = Json();
  return commands_from_entities(std::move(entities));
}

Json state_from_world(const VoskWorld& world, const ComponentRegistry& registry) {
  // Ids are gathered first, so the extraction below runs outside the world's iteration.
  std::vector<EntityId> candidates;
  world.each<>([&](EntityId entity) { candidates.push_back(entity); });

  std::vector<std::pair<std::uint64_t, Json>> entries;
  for (const EntityId entity : candidates) {
    const auto synced = world.synced_of(entity);
    if (!synced || !world.is_synced_materialized(entity)) continue;
    std::vector<Json> records = registry.extract_entity_for_sync(world, entity);
    // An element carries its "entity_type" record, unless its kind names the records it is made
    // of: those leave the type to the kind's own record (a shape is its "shape" record alone).
    const bool element = registry.entity_extractable_components(world, entity).has_value()
                             ? !records.empty()
                             : std::ranges::any_of(records, [](const Json& record) { return comp_type(record) == "entity_type"; });
    if (!element) continue;
    // The state is keyed by synced ids, so references inside the records must be turned from local
    // numbers into synced ids as well, or they would point at nothing a reader of the state could
    // look up.
    for (Json& record : records) rewrite_references(world, registry, record);
    Json object = Json::object();
    object["id"] = synced->value;
    object["components"] = std::move(records);
    entries.emplace_back(synced->value, std::move(object));
  }
  // Sorting by synced id keeps the list independent of the order in which the world visits its
  // entities.
  std::ranges::stable_sort(entries, {}, [](const auto& entry) { return entry.first; });
  Json list = Json::array();
  for (auto& [_, object] : entries) list.push_back(std::move(object));
  Json state = Json::object();
  state["entities"] = std::move(list);
  return state;
}

}  // namespace varkel_core::yrs_map::canonical_rollback
