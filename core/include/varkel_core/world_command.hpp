#pragma once
// World commands: the JSON edit records that tools produce, history replays and the
// shared document turns back into, and their application to a VoskWorld.
//
// A command made on this client names a local entity. A command taken from the shared
// document, the service's events or a recorded history action names its entity by synced
// id, held in the same field (high 32 bits as generation), and is translated to a local
// entity before it is applied.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::world_command {

using component_registry::ComponentError;
using component_registry::ComponentRegistry;
using entity::EntityId;
using varkel_base::json::Json;
using world::VoskWorld;
using world::WorldError;

struct Spawn {
  EntityId entity;
  std::vector<Json> components;
};
struct Despawn {
  EntityId entity;
};
struct AddComponent {
  EntityId entity;
  Json component;
};
struct RemoveComponent {
  EntityId entity;
  std::string component_type;
};
struct SetComponent {
  EntityId entity;
  Json component;
};

struct WorldCommand {
  std::variant<Spawn, Despawn, AddComponent, RemoveComponent, SetComponent> value;

  [[nodiscard]] EntityId entity() const;
  // The component types the command touches, in record order; records without a
  // string "type" contribute nothing.
  [[nodiscard]] std::vector<std::string> component_types() const;
};

// ---- JSON form ----

// "type" names one of the five variants; an invalid entity id is an InvalidValue. Shown
// by tagged_json::to_string, a list's element as "command at index 2: ...".
using tagged_json::ReadError;

[[nodiscard]] std::expected<WorldCommand, ReadError> from_json(const Json& value);
// All or nothing: the first failing element fails the whole list.
[[nodiscard]] std::expected<std::vector<WorldCommand>, ReadError> list_from_json(const Json& value);
[[nodiscard]] Json to_json(const WorldCommand& command);
[[nodiscard]] Json list_to_json(std::span<const WorldCommand> commands);

// ---- application ----

// Another user's data may refer to any number of entities that never arrive; each such
// reference costs a placeholder entity, so a batch may create only this many.
inline constexpr std::size_t kMaxPlaceholdersPerBatch = 10000;

struct TooManyPlaceholders {
  std::size_t limit = kMaxPlaceholdersPerBatch;
  friend bool operator==(const TooManyPlaceholders&, const TooManyPlaceholders&) = default;
};

// No message text of its own: shown in its debug form, as in
// Component(ParseError("Missing 'type' field")).
struct CommandError {
  std::variant<ComponentError, WorldError, TooManyPlaceholders> cause;
  friend bool operator==(const CommandError&, const CommandError&) = default;
};

[[nodiscard]] std::string to_string(const CommandError& error);

using CommandResult = std::expected<void, CommandError>;

// Carries out one command on local entities. Stops at the first failing record and rolls
// nothing back. A Despawn removes the entity alone (despawn_with_registry takes its
// children and links along).
[[nodiscard]] CommandResult apply_command(VoskWorld& world, const ComponentRegistry& registry,
                                          const WorldCommand& command);

// Creates the entity of every Spawn of a local batch that does not exist yet, so that a
// record may refer to an entity spawned later in the same batch.
void prepare_spawn_entities(VoskWorld& world, std::span<const WorldCommand> commands);

// Maps the synced id of every Spawn of a batch to a local entity before any command is
// translated, so that references resolve to the spawned entity and not to a placeholder.
void prepare_remote_spawn_entities(VoskWorld& world, std::span<const WorldCommand> commands);

// The placeholder entities a batch of commands naming synced ids has created, and how
// many it may.
struct PlaceholderBudget {
  std::size_t limit = kMaxPlaceholdersPerBatch;
  std::size_t created = 0;
};

// The command on local entities for a command naming synced ids; none when it concerns
// an entity the world does not know (a Spawn always translates). A reference to an
// unmapped synced id becomes a placeholder entity; a command that would need more
// placeholders than the budget holds fails with TooManyPlaceholders and changes nothing.
[[nodiscard]] std::expected<std::optional<WorldCommand>, CommandError> translate_remote_to_local(
    VoskWorld& world, const ComponentRegistry& registry, const WorldCommand& command, PlaceholderBudget& budget);

// Live paths (remote updates, canonical application) tell the factories about every
// applied command and sweep orphans; loading a board and replaying history do not.
enum class SyncedBatchPath { Live, LoadOrReplay };

struct BatchFailure {
  std::size_t index = 0;  // the command's position in the batch
  EntityId entity;        // the synced id the command names
  CommandError error;
};

// Applies a batch of commands naming synced ids in the fixed order: every spawn mapped
// first, then each command translated (untranslatable ones skipped) and carried out, a
// Despawn with despawn_with_registry; on the live path each translated command is then
// passed to notify_command_applied, and orphans are swept after a batch holding a
// Despawn. A failing command does not stop the batch; the failures are returned in batch
// order for the caller to log. The spawns' records are read ahead on worker threads where
// their factories allow it (ReadingFactory); the world is changed on the calling thread only.
[[nodiscard]] std::vector<BatchFailure> apply_synced_batch(VoskWorld& world, const ComponentRegistry& registry,
                                                           std::span<const WorldCommand> commands,
                                                           SyncedBatchPath path);
// The same for a batch the caller gives up: each command is translated in place instead of
// copied, which saves a copy of every record when a whole board is loaded, and a spent
// batch of a board's size is freed on another thread.
[[nodiscard]] std::vector<BatchFailure> apply_synced_batch(VoskWorld& world, const ComponentRegistry& registry,
                                                           std::vector<WorldCommand>&& commands,
                                                           SyncedBatchPath path);

}  // namespace varkel_core::world_command
