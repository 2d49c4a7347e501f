#pragma once
// Document mutations: one change to the shared document in its own terms (a field, a
// text box field, a whole component, a removal, an entity's creation or deletion) with
// entities named by wire (synced) id; their JSON form; and the mutations made from
// component records, from the difference between two states of an entity and from world
// commands, with world commands back from mutations for history replay.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/entity_index.hpp>

namespace varkel_core::yrs_map::mutation {

using component_registry::ComponentRegistry;
using entity::EntityId;
using entity::SyncedId;
using varkel_base::json::Json;
using world::VoskWorld;
using world_command::WorldCommand;

// ---- the record ----

struct SetField {
  SyncedId entity;
  std::string component;
  std::string field;
  Json value;
};
struct SetTextField {
  SyncedId entity;
  std::string component;
  std::string field;
  Json value;
};
struct RemoveTextField {
  SyncedId entity;
  std::string component;
  std::string field;
};
struct SetOpaque {
  SyncedId entity;
  std::string component;
  Json value;  // the whole component record
};
struct RemoveComponent {
  SyncedId entity;
  std::string component;
};
struct Create {
  SyncedId entity;
};
struct Delete {
  SyncedId entity;
};

struct YrsMutation {
  std::variant<SetField, SetTextField, RemoveTextField, SetOpaque, RemoveComponent, Create, Delete> value;

  [[nodiscard]] SyncedId entity() const;
};

// ---- JSON form ----

// "op" names one of the seven variants. Shown by tagged_json::to_string, a list's element
// as "mutation at index 1: ...".
using tagged_json::ReadError;

[[nodiscard]] std::expected<YrsMutation, ReadError> from_json(const Json& value);
// All or nothing: the first failing element fails the whole list.
[[nodiscard]] std::expected<std::vector<YrsMutation>, ReadError> list_from_json(const Json& value);
[[nodiscard]] Json to_json(const YrsMutation& mutation);
[[nodiscard]] Json list_to_json(std::span<const YrsMutation> mutations);

// ---- conversions ----

// One entity's components: component type -> record.
using ComponentSet = entity_index::ComponentMap;

// Wire id -> the component types in the order they first appeared for it, each once.
using CreatedOrder = std::unordered_map<std::uint64_t, std::vector<std::string>>;

// Field by field for a record of an object with members besides "type", else the whole
// record; the whole record when opaque. Nothing for a record without a string "type".
[[nodiscard]] std::vector<YrsMutation> mutations_for_component(SyncedId entity, const Json& record, bool opaque);

[[nodiscard]] std::vector<YrsMutation> field_diff_mutations_with_registry(SyncedId entity, const ComponentSet& before,
                                                                          const ComponentSet& after,
                                                                          const ComponentRegistry& registry);

struct CheckedDiff {
  std::vector<YrsMutation> mutations;
  // False when the mutations only approximate the change (a record that is not an object
  // written whole, a vanished field set to null): replay then uses the world commands.
  bool exact = true;
};

// The diff with removed members written as a removal and a fresh write of the component.
[[nodiscard]] CheckedDiff field_diff_mutations_checked_with_registry(SyncedId entity, const ComponentSet& before,
                                                                     const ComponentSet& after,
                                                                     const ComponentRegistry& registry);

// What changed between two records of one component, as the set diff writes it (only the
// fields that differ for a record kept field by field), and what takes it back. Records of
// different types: each whole.
struct RecordDiff {
  std::vector<YrsMutation> forward;
  std::vector<YrsMutation> inverse;
};
[[nodiscard]] RecordDiff record_diff_mutations(SyncedId entity, const Json& before, const Json& after,
                                               const ComponentRegistry& registry);

// The mutations of one world command; its entity number is carried over unchanged as the
// wire id. Without a registry every record is written field by field.
[[nodiscard]] std::vector<YrsMutation> to_mutations(const WorldCommand& command, const ComponentRegistry* registry);

// The same for a command in its JSON form, for callers that hold only that: read leniently
// (any non-negative "entity" number, records as they stand); nothing for a command it
// cannot read.
[[nodiscard]] std::vector<YrsMutation> command_value_to_mutations_impl(const Json& command,
                                                                       const ComponentRegistry* registry);

// World commands naming wire ids, for history replay: spawns of the created entities
// first (in creation order), then the other commands in mutation order. Mutations of ids
// below 2^32 are dropped.
[[nodiscard]] std::vector<WorldCommand> mutations_to_world_commands(const VoskWorld& world,
                                                                    const ComponentRegistry& registry,
                                                                    std::span<const YrsMutation> mutations);

// The component's sync record with its references rewritten from local entities to wire
// ids (where the world knows one); none when the entity has no such component.
[[nodiscard]] std::optional<Json> component_value_for_wire_merge(const VoskWorld& world,
                                                                 const ComponentRegistry& registry, EntityId entity,
                                                                 std::string_view type);

void record_created_component_order(CreatedOrder& table, SyncedId entity, std::string_view type);

}  // namespace varkel_core::yrs_map::mutation
