/*
 * Links local entity ids to the synced ids used on the wire. WireIds hands out fresh synced ids,
 * counting up from a start set by its ordinal, and binds them to entities. The free functions look
 * up those bindings and rewrite ids inside component records, commands and mutations. Bindings
 * must exist before an action is translated, because an id without one goes out unchanged;
 * register_pending_world_spawn_mappings makes them for entities spawned in the pending commit.
 */
#include <varkel_editor/host/id_translation.hpp>

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

#include <varkel_core/component_refs.hpp>
#include <varkel_core/world_commit.hpp>

namespace varkel_editor::host::id_translation {

namespace {

// The high 32 bits hold one and the low 32 bits the counter, so counter 5 becomes 4294967301.
constexpr std::uint64_t kGenerationOne = std::uint64_t{1} << 32;

// Stays at the maximum where plain unsigned addition would wrap round to a small number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// Dropping the counter makes the next id start from the new ordinal; otherwise counting would go
// on from the old one.
void WireIds::set_id_ordinal(std::uint64_t ordinal) {
  id_ordinal = ordinal;
  next_synced_counter.reset();
}

std::optional<SyncedId> WireIds::next_synced_bits() {
  // Until an ordinal is set no ids are given out: reserve_synced_entity then spawns an entity
  // without one, and register_synced_for_local does nothing.
  if (!id_ordinal) return std::nullopt;
  // The start is computed once and counted up from then on. If the stride were 1000, ordinal 2 and
  // a highest synced index of 7 would start at 3007.
  std::uint64_t counter = next_synced_counter ? *next_synced_counter
                                              : saturating_add(*id_ordinal * kOrdinalStride + kOrdinalStride,
                                                               world_.max_synced_index());
  // Another writer may already hold a candidate (a board whose ids came from elsewhere);
  // handing it out again would merge two elements. Only mapped ids are passed over, so
  // the walk ends within the number of mappings.
  SyncedId candidate{kGenerationOne + (counter & 0xFFFFFFFFu)};
  while (world_.lookup_synced(candidate)) {
    ++counter;
    // The mask keeps a large counter from spilling into the high half.
    candidate = SyncedId{kGenerationOne + (counter & 0xFFFFFFFFu)};
  }
  // Moves past the id just given, so the next call does not offer it again even if the caller has
  // not bound it.
  next_synced_counter = counter + 1;
  return candidate;
}

EntityId WireIds::reserve_synced_entity() {
  if (const auto wire = next_synced_bits()) return world_.materialize_synced(*wire);
  return world_.spawn_empty();
}

void WireIds::register_synced_for_local(EntityId entity) {
  // An entity that is already bound keeps its id, and a repeated call uses up no new one.
  if (world_.synced_of(entity)) return;
  if (const auto wire = next_synced_bits()) world_.bind_synced(entity, *wire);
}

std::optional<EntityId> local_of_wire(const VoskWorld& world, std::uint64_t wire) {
  return world.lookup_synced(SyncedId{wire});
}

// A value that is no valid entity, or has no synced id, comes back as it is. Translate a value
// only once: a wire id could have the same bits as another bound local entity and be changed
// again.
std::uint64_t translate_out(const VoskWorld& world, std::uint64_t value) {
  const auto local = EntityId::from_bits(value);
  if (!local) return value;
  if (const auto wire = world.synced_of(*local)) return wire->value;
  return value;
}

void translate_component_refs_out(const VoskWorld& world, const ComponentRegistry* registry, Json& record) {
  // Only the registry knows which fields hold references, so without it the record stays as it is.
  if (!registry) return;
  const auto type = varkel_core::component_registry::record_type(record);
  if (!type) return;
  const auto paths = registry->ref_fields_for(*type);
  varkel_core::component_refs::translate_component_refs(
      record, paths, [&world](std::uint64_t value) { return translate_out(world, value); });
}

namespace {

namespace world_command = varkel_core::world_command;
namespace mutation = varkel_core::yrs_map::mutation;

EntityId entity_out(const VoskWorld& world, EntityId entity) {
  // If the translated bits do not form a valid entity id, the local one is kept.
  return EntityId::from_bits(translate_out(world, entity.to_bits())).value_or(entity);
}

void translate_command_out(const VoskWorld& world, const ComponentRegistry* registry,
                           world_command::WorldCommand& command) {
  std::visit(
      [&](auto& variant) {
        // This line is compiled for each kind of command, so a new kind needs an entity field too.
        // Component records are rewritten only for spawn, add and set.
        variant.entity = entity_out(world, variant.entity);
        using V = std::remove_cvref_t<decltype(variant)>;
        if constexpr (std::is_same_v<V, world_command::Spawn>) {
          for (Json& record : variant.components) translate_component_refs_out(world, registry, record);
        } else if constexpr (std::is_same_v<V, world_command::AddComponent> ||
                             std::is_same_v<V, world_command::SetComponent>) {
          translate_component_refs_out(world, registry, variant.component);
        }
      },
      command.value);
}

// A field's value is rewritten only when the component's reference paths reach that field.
void translate_field_out(const VoskWorld& world, const ComponentRegistry* registry, mutation::SetField& set) {
  if (!registry) return;
  const auto paths = registry->ref_fields_for(set.component);
  const std::string& name = set.field;
  // The dot check stops a field from matching a longer name: for the field "target", the path
  // "target.id" counts but "targets" does not.
  const bool refers = std::ranges::any_of(paths, [&](std::string_view path) {
    return path == name || (path.size() > name.size() && path.starts_with(name) && path[name.size()] == '.');
  });
  if (!refers) return;
  // The paths begin at the component's fields, so the bare value is put under its field name for
  // the walk and taken out again afterwards.
  Json holder = Json::object();
  holder[name] = std::move(set.value);
  varkel_core::component_refs::translate_component_refs(
      holder, paths, [&world](std::uint64_t value) { return translate_out(world, value); });
  set.value = std::move(holder[name]);
}

void translate_mutation_out(const VoskWorld& world, const ComponentRegistry* registry, mutation::YrsMutation& change) {
  std::visit(
      [&](auto& variant) {
        variant.entity = SyncedId{translate_out(world, variant.entity.value)};
        using V = std::remove_cvref_t<decltype(variant)>;
        if constexpr (std::is_same_v<V, mutation::SetOpaque>) {
          // A value that is not an object has no fields to follow, so only its entity is
          // translated.
          if (variant.value.is_object()) translate_component_refs_out(world, registry, variant.value);
        } else if constexpr (std::is_same_v<V, mutation::SetField>) {
          translate_field_out(world, registry, variant);
        }
      },
      change.value);
}

}  // namespace

// Rewrites both directions in place, along with the mutation lists that are present. A caller that
// still needs the local ids must keep a copy.
void translate_action_out(const VoskWorld& world, const ComponentRegistry* registry,
                          history_action::HistoryAction& action) {
  for (auto* commands : {&action.forward, &action.inverse}) {
    for (auto& command : *commands) translate_command_out(world, registry, command);
  }
  for (auto* mutations : {&action.ops, &action.inverse_ops}) {
    if (!*mutations) continue;
    for (auto& change : **mutations) translate_mutation_out(world, registry, change);
  }
}

void WireIds::register_pending_world_spawn_mappings() {
  const auto* pending = world_.resource<varkel_core::world_commit::PendingWorldCommit>();
  if (!pending) return;
  // Entities are gathered first and bound afterwards, so the world is not changed while the commit
  // stored in it is being read.
  std::vector<EntityId> spawned;
  for (const Json& action : pending->actions) {
    const auto forward = action.is_object() ? action.find("forward") : action.end();
    // An action that is not an object also ends up at end(), so this one test skips it together
    // with those lacking a forward list.
    if (forward == action.end() || !forward->is_array()) continue;
    for (const Json& command : *forward) {
      if (!command.is_object() || command.value("type", Json()) != "spawn") continue;
      const auto entity = command.find("entity");
      std::uint64_t bits = 0;
      if (entity == command.end() || !varkel_core::component_refs::reference_value(*entity, bits)) continue;
      const auto local = EntityId::from_bits(bits);
      // An entity that has already left the world gets no id.
      if (local && world_.contains(*local)) spawned.push_back(*local);
    }
  }
  for (const EntityId entity : spawned) register_synced_for_local(entity);
}

}  // namespace varkel_editor::host::id_translation
