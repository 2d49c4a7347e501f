/*
 * Converts entity ids between the world's own bits and the synced ids bound to them, and hands out
 * new synced ids. WireIds draws those from a counter seeded by its ordinal. The translate
 * functions rewrite JSON in place, going from an action to its commands and mutations and on to
 * component records, with translate_out deciding the value of each reference. A spawned entity
 * needs its mapping registered before its action is translated, since an unmapped id goes out as
 * its local bits.
 */
#include <varkel_renderer/host/id_translation.hpp>

#include <algorithm>
#include <limits>
#include <string>

#include <varkel_core/component_refs.hpp>
#include <varkel_core/world_commit.hpp>

namespace varkel_renderer::host::id_translation {

namespace {

// Puts 1 in the upper 32 bits of an id; the counter supplies the lower 32.
constexpr std::uint64_t kGenerationOne = std::uint64_t{1} << 32;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// Drops the running counter, so the next id is seeded again from the new ordinal.
void WireIds::set_id_ordinal(std::uint64_t ordinal) {
  id_ordinal = ordinal;
  next_synced_counter.reset();
}

// Returns nothing until an ordinal is set. The first call starts at (ordinal + 1) * kOrdinalStride
// plus the highest synced index in the world: with ordinal 2 and highest index 40 that is 3 *
// kOrdinalStride + 40. Later calls carry on from the stored counter.
std::optional<SyncedId> WireIds::next_synced_bits() {
  if (!id_ordinal) return std::nullopt;
  std::uint64_t counter = next_synced_counter ? *next_synced_counter
                                              : saturating_add(*id_ordinal * kOrdinalStride + kOrdinalStride,
                                                               world_.max_synced_index());
  // Another writer may already hold a candidate (a board whose ids came from elsewhere);
  // handing it out again would merge two elements. Only mapped ids are passed over, so
  // the walk ends within the number of mappings.
  SyncedId candidate{kGenerationOne + (counter & 0xFFFFFFFFu)};
  while (world_.lookup_synced(candidate)) {
    ++counter;
    candidate = SyncedId{kGenerationOne + (counter & 0xFFFFFFFFu)};
  }
  // Stored even if the caller never binds the candidate, so the same id isn't offered by the next
  // call.
  next_synced_counter = counter + 1;
  return candidate;
}

// With an ordinal the new entity is mapped from the start; without one it is a plain local entity
// that can be given an id later by register_synced_for_local.
EntityId WireIds::reserve_synced_entity() {
  if (const auto wire = next_synced_bits()) return world_.materialize_synced(*wire);
  return world_.spawn_empty();
}

// Calling this again for a mapped entity changes nothing and uses up no id.
void WireIds::register_synced_for_local(EntityId entity) {
  if (world_.synced_of(entity)) return;
  if (const auto wire = next_synced_bits()) world_.bind_synced(entity, *wire);
}

// The mapping is tried first, so a value that is both a synced id and the bits of some local
// entity resolves to the mapped one. Local bits count only while the world contains that entity.
std::optional<EntityId> local_of_wire(const VoskWorld& world, std::uint64_t wire) {
  if (const auto mapped = world.lookup_synced(SyncedId{wire})) return mapped;
  if (const auto local = EntityId::from_bits(wire); local && world.contains(*local)) return local;
  return std::nullopt;
}

// Values that are not valid entity bits, or have no mapping, pass through unchanged.
std::uint64_t translate_out(const VoskWorld& world, std::uint64_t value) {
  const auto local = EntityId::from_bits(value);
  if (!local) return value;
  if (const auto wire = world.synced_of(*local)) return wire->value;
  return value;
}

// The registry tells which fields of the record's type hold references. Without a registry or a
// readable type the record is left alone.
void translate_component_refs_out(const VoskWorld& world, const ComponentRegistry* registry, Json& record) {
  if (!registry) return;
  const auto type = varkel_core::component_registry::record_type(record);
  if (!type) return;
  const auto paths = registry->ref_fields_for(*type);
  varkel_core::component_refs::translate_component_refs(
      record, paths, [&world](std::uint64_t value) { return translate_out(world, value); });
}

namespace {

void translate_command_out(const VoskWorld& world, const ComponentRegistry* registry, Json& command) {
  if (!command.is_object()) return;
  if (const auto entity = command.find("entity"); entity != command.end()) {
    std::uint64_t bits = 0;
    // Reads the id into bits and fails on a value that isn't a reference, which then stays as it
    // is.
    if (varkel_core::component_refs::reference_value(*entity, bits)) {
      *entity = translate_out(world, bits);
    }
  }
  if (const auto record = command.find("component"); record != command.end()) {
    translate_component_refs_out(world, registry, *record);
  }
  if (const auto records = command.find("components"); records != command.end() && records->is_array()) {
    for (Json& record : *records) {
      translate_component_refs_out(world, registry, record);
    }
  }
}

void translate_mutation_out(const VoskWorld& world, const ComponentRegistry* registry, Json& mutation) {
  if (!mutation.is_object()) return;
  const auto mapping = [&world](std::uint64_t value) { return translate_out(world, value); };
  if (const auto entity = mutation.find("entity"); entity != mutation.end()) {
    std::uint64_t bits = 0;
    if (varkel_core::component_refs::reference_value(*entity, bits)) *entity = mapping(bits);
  }
  const Json op = mutation.value("op", Json());
  const auto value = mutation.find("value");
  if (value == mutation.end()) return;
  // Here the value is a whole component record that names its own type, so no field lookup is
  // needed.
  if (op == "set_opaque") {
    if (value->is_object()) translate_component_refs_out(world, registry, *value);
    return;
  }
  if (op != "set_field" || !registry) return;
  const auto component = mutation.find("component");
  const auto field = mutation.find("field");
  if (component == mutation.end() || !component->is_string() || field == mutation.end() || !field->is_string()) return;
  const std::string name = field->get<std::string>();
  const auto paths = registry->ref_fields_for(component->get<std::string>());
  // The field counts if it is a reference path itself or a parent of one. For name "a" the paths
  // "a" and "a.b" match, but "ab" doesn't, because the character after the prefix has to be a dot.
  const bool refers = std::ranges::any_of(paths, [&](std::string_view path) {
    return path == name || (path.size() > name.size() && path.starts_with(name) && path[name.size()] == '.');
  });
  if (!refers) return;
  // The paths start at the component's root while value is only one field, so it is wrapped under
  // its name for the translation and moved back out afterwards.
  Json holder = Json::object();
  holder[name] = std::move(*value);
  varkel_core::component_refs::translate_component_refs(holder, paths, mapping);
  *value = std::move(holder[name]);
}

}  // namespace

// The inverse lists are translated along with the forward ones, so undoing an action refers to the
// same ids as doing it.
void translate_action_out(const VoskWorld& world, const ComponentRegistry* registry, Json& action) {
  if (!action.is_object()) return;
  for (const char* list : {"forward", "inverse"}) {
    if (const auto commands = action.find(list); commands != action.end() && commands->is_array()) {
      for (Json& command : *commands) translate_command_out(world, registry, command);
    }
  }
  for (const char* list : {"ops", "inverse_ops"}) {
    if (const auto mutations = action.find(list); mutations != action.end() && mutations->is_array()) {
      for (Json& mutation : *mutations) translate_mutation_out(world, registry, mutation);
    }
  }
}

// Gives a synced id to each entity spawned by the pending commit that still exists.
void WireIds::register_pending_world_spawn_mappings() {
  const auto* pending = world_.resource<varkel_core::world_commit::PendingWorldCommit>();
  if (!pending) return;
  // Entities are collected first and bound after the loop, so the world isn't changed while its
  // pending resource is being read. A repeated entity does no harm, as registration skips mapped
  // ones.
  std::vector<EntityId> spawned;
  for (const Json& action : pending->actions) {
    const auto forward = action.is_object() ? action.find("forward") : action.end();
    if (forward == action.end() || !forward->is_array()) continue;
    for (const Json& command : *forward) {
      if (!command.is_object() || command.value("type", Json()) != "spawn") continue;
      const auto entity = command.find("entity");
      std::uint64_t bits = 0;
      if (entity == command.end() || !varkel_core::component_refs::reference_value(*entity, bits)) continue;
      const auto local = EntityId::from_bits(bits);
      if (local && world_.contains(*local)) spawned.push_back(*local);
    }
  }
  for (const EntityId entity : spawned) register_synced_for_local(entity);
}

}  // namespace varkel_renderer::host::id_translation
