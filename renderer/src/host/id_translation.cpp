#include <varkel_renderer/host/id_translation.hpp>

#include <limits>

#include <varkel_core/component_refs.hpp>
#include <varkel_core/world_commit.hpp>

namespace varkel_renderer::host::id_translation {

namespace {

constexpr std::uint64_t kGenerationOne = std::uint64_t{1} << 32;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

void WireIds::set_id_ordinal(std::uint64_t ordinal) {
  id_ordinal = ordinal;
  next_synced_counter.reset();
}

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
  next_synced_counter = counter + 1;
  return candidate;
}

EntityId WireIds::reserve_synced_entity() {
  if (const auto wire = next_synced_bits()) return world_.materialize_synced(*wire);
  return world_.spawn_empty();
}

void WireIds::register_synced_for_local(EntityId entity) {
  if (world_.synced_of(entity)) return;
  if (const auto wire = next_synced_bits()) world_.bind_synced(entity, *wire);
}

std::optional<EntityId> local_of_wire(const VoskWorld& world, std::uint64_t wire) {
  if (const auto mapped = world.lookup_synced(SyncedId{wire})) return mapped;
  if (const auto local = EntityId::from_bits(wire); local && world.contains(*local)) return local;
  return std::nullopt;
}

std::uint64_t translate_out(const VoskWorld& world, std::uint64_t value) {
  const auto local = EntityId::from_bits(value);
  if (!local) return value;
  if (const auto wire = world.synced_of(*local)) return wire->value;
  return value;
}

void translate_component_refs_out(const VoskWorld& world, const ComponentRegistry* registry, Json& record) {
  if (!registry) return;
  const auto type = varkel_core::component_registry::record_type(record);
  if (!type) return;
  const auto paths = registry->ref_fields_for(*type);
  varkel_core::component_refs::translate_component_refs(
      record, paths, [&world](std::uint64_t value) { return translate_out(world, value); });
}

void WireIds::register_pending_world_spawn_mappings() {
  const auto* pending = world_.resource<varkel_core::world_commit::PendingWorldCommit>();
  if (!pending) return;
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
