/*
 * Converts world commands to and from JSON and applies them, singly with local ids or as batches
 * that name synced ids. In a batch, worker threads read the records' reference paths and spawn
 * orders ahead, while the calling thread makes the world changes in list order. There a command is
 * first translated, which swaps synced ids for local ones and spawns placeholders for references
 * still unknown, and then applied through the registry. A command that fails is reported with its
 * index and does not stop the rest.
 */
#include <varkel_core/world_command.hpp>

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include <boost/unordered/unordered_flat_set.hpp>
#include <fmt/format.h>

#include <varkel_core/component_refs.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_base/overloaded.hpp>
#include <varkel_base/try.hpp>
#include <varkel_base/workers.hpp>

namespace varkel_core::world_command {

using tagged_json::record_type;
using entity::SyncedId;

namespace {

constexpr std::string_view kSpawnTag = "spawn";
constexpr std::string_view kDespawnTag = "despawn";
constexpr std::string_view kAddComponentTag = "add_component";
constexpr std::string_view kRemoveComponentTag = "remove_component";
constexpr std::string_view kSetComponentTag = "set_component";
// from_json treats whatever its earlier branches did not match as set_component, so a tag added
// here needs a branch of its own there.
constexpr std::array kTags = {kSpawnTag, kDespawnTag, kAddComponentTag, kRemoveComponentTag, kSetComponentTag};

std::expected<EntityId, ReadError> read_entity(const Json& object) {
  const Json* value = VARKEL_TRY(tagged_json::field(object, "entity"));
  return VARKEL_TRY_WITH(entity::from_json(*value), [](entity::IdError e) {
    return ReadError{ReadError::Kind::InvalidValue, std::move(e.message), std::nullopt, {}};
  });
}

// The records whose references translation rewrites.
std::span<const Json> records_of(const WorldCommand& command) {
  // A single component is shown as a span of length one into the command itself, so the span is
  // valid only while the command lives and keeps its value. Commands without records give an empty
  // span.
  return std::visit(varkel_base::Overloaded{
                        [](const Spawn& c) { return std::span<const Json>(c.components); },
                        [](const AddComponent& c) { return std::span<const Json>(&c.component, 1); },
                        [](const SetComponent& c) { return std::span<const Json>(&c.component, 1); },
                        [](const auto&) { return std::span<const Json>(); },
                    },
                    command.value);
}

std::span<Json> records_of(WorldCommand& command) {
  // Casting const away is allowed because the command came in as non-const; it saves a second
  // visitor that would have to match the first.
  const auto records = records_of(std::as_const(command));
  return {const_cast<Json*>(records.data()), records.size()};
}

void set_entity(WorldCommand& command, EntityId entity) {
  std::visit([entity](auto& c) { c.entity = entity; }, command.value);
}

CommandError command_error(ComponentError cause) { return CommandError{std::move(cause)}; }

// The value of a successful result is dropped; an error is passed on wrapped as a CommandError.
CommandResult component_result(component_registry::ComponentResult result) {
  VARKEL_TRY_WITH(std::move(result), command_error);
  return {};
}

CommandResult missing_type() {
  return std::unexpected(CommandError{ComponentError::parse_error("Missing 'type' field")});
}

CommandResult unknown_type(std::string_view type) {
  return std::unexpected(CommandError{ComponentError::unknown_type(std::string(type))});
}

}  // namespace

// ---- WorldCommand ----

EntityId WorldCommand::entity() const {
  return std::visit([](const auto& c) { return c.entity; }, value);
}

// Records without a readable type are left out, so the list can be shorter than the command's
// records; a despawn gives an empty one.
std::vector<std::string> WorldCommand::component_types() const {
  std::vector<std::string> out;
  const auto add_type = [&out](const Json& record) {
    if (auto type = record_type(record)) out.emplace_back(*type);
  };
  std::visit(varkel_base::Overloaded{
                 [&](const Spawn& c) {
                   for (const Json& record : c.components) add_type(record);
                 },
                 [](const Despawn&) {},
                 [&](const AddComponent& c) { add_type(c.component); },
                 [&](const RemoveComponent& c) { out.push_back(c.component_type); },
                 [&](const SetComponent& c) { add_type(c.component); },
             },
             value);
  return out;
}

// ---- JSON form ----

std::expected<WorldCommand, ReadError> from_json(const Json& value) {
  VARKEL_TRY(tagged_json::object(value, "a world command object"));
  const std::string_view tag = VARKEL_TRY(tagged_json::tag(value, "type", kTags));
  const EntityId entity = VARKEL_TRY(read_entity(value));
  if (tag == kSpawnTag) {
    const Json* records = VARKEL_TRY(tagged_json::array_field(value, "components"));
    // The records are copied out of the parsed document, so the command does not depend on its
    // lifetime.
    return WorldCommand{Spawn{entity, records->get<std::vector<Json>>()}};
  }
  if (tag == kDespawnTag) return WorldCommand{Despawn{entity}};
  if (tag == kRemoveComponentTag) {
    return WorldCommand{RemoveComponent{entity, VARKEL_TRY(tagged_json::string_field(value, "component_type"))}};
  }
  const Json* component = VARKEL_TRY(tagged_json::field(value, "component"));
  if (tag == kAddComponentTag) return WorldCommand{AddComponent{entity, *component}};
  return WorldCommand{SetComponent{entity, *component}};
}

std::expected<std::vector<WorldCommand>, ReadError> list_from_json(const Json& value) {
  return tagged_json::read_list(value, "a list of world commands", "command",
                                [](const Json& element) { return from_json(element); });
}

Json to_json(const WorldCommand& command) {
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  const auto put = [&](std::string_view key, Json value) { varkel_base::json::put_in_order(members, key, std::move(value)); };
  // Each branch puts its own member before calling this, so the keys go in alphabetically:
  // components, entity, type. Follow that when adding a member.
  const auto tagged = [&](std::string_view tag) {
    put("entity", entity::to_json(command.entity()));
    put("type", tag);
  };
  std::visit(varkel_base::Overloaded{
                 [&](const Spawn& c) {
                   put("components", Json(c.components));
                   tagged(kSpawnTag);
                 },
                 [&](const Despawn&) { tagged(kDespawnTag); },
                 [&](const AddComponent& c) {
                   put("component", c.component);
                   tagged(kAddComponentTag);
                 },
                 [&](const RemoveComponent& c) {
                   put("component_type", c.component_type);
                   tagged(kRemoveComponentTag);
                 },
                 [&](const SetComponent& c) {
                   put("component", c.component);
                   tagged(kSetComponentTag);
                 },
             },
             command.value);
  return out;
}

Json list_to_json(std::span<const WorldCommand> commands) {
  Json out = Json::array();
  for (const WorldCommand& command : commands) out.push_back(to_json(command));
  return out;
}

// ---- errors ----

std::string to_string(const CommandError& error) {
  return std::visit(varkel_base::Overloaded{
                        [](const ComponentError& e) {
                          return fmt::format("Component({})", component_registry::to_string(e));
                        },
                        [](const WorldError& e) { return fmt::format("World({})", world::to_string(e)); },
                        [](const TooManyPlaceholders& e) {
                          // Doubled braces are fmt's escape for literal ones, so a limit of 5
                          // prints as TooManyPlaceholders { limit: 5 }.
                          return fmt::format("TooManyPlaceholders {{ limit: {} }}", e.limit);
                        },
                    },
                    error.cause);
}

// ---- application ----

CommandResult apply_command(VoskWorld& world, const ComponentRegistry& registry, const WorldCommand& command) {
  // The entity ids are taken as local ones and nothing is translated. Commands that name synced
  // ids have to go through apply_synced_batch or translate_remote_to_local first.
  return std::visit(
      varkel_base::Overloaded{
          [&](const Spawn& c) -> CommandResult {
            VARKEL_TRY_WITH(registry.spawn_entity_at(world, c.entity, c.components), command_error);
            return {};
          },
          [&](const Despawn& c) -> CommandResult {
            (void)world.despawn(c.entity);  // an entity already gone is no failure
            return {};
          },
          [&](const AddComponent& c) { return component_result(registry.add_component(world, c.entity, c.component)); },
          [&](const RemoveComponent& c) -> CommandResult {
            const auto* factory = registry.factory(c.component_type);
            if (factory == nullptr) return unknown_type(c.component_type);
            return component_result(factory->remove_from_entity(world, c.entity));
          },
          [&](const SetComponent& c) -> CommandResult {
            const auto type = record_type(c.component);
            // A record with no type and one whose type has no factory give different errors, and
            // both are found before the entity is touched.
            if (!type) return missing_type();
            const auto* factory = registry.factory(*type);
            if (factory == nullptr) return unknown_type(*type);
            return component_result(factory->set_on_entity(world, c.entity, c.component));
          },
      },
      command.value);
}

// Creates the entities of the listed spawns up front, so that a command can refer to an entity
// that is spawned further down the list.
void prepare_spawn_entities(VoskWorld& world, std::span<const WorldCommand> commands) {
  for (const WorldCommand& command : commands) {
    const auto* spawn = std::get_if<Spawn>(&command.value);
    // A refused id, or one whose index another live entity holds, is reported when the
    // spawn itself is applied.
    if (spawn != nullptr && !world.contains(spawn->entity) && !world.index_in_use(spawn->entity.index)) {
      (void)world.spawn_empty_at(spawn->entity);
    }
  }
}

// Here the ids are synced ones, so they are mapped to local entities instead of being used as
// indexes. With the batch's spawns mapped first, a reference to an entity spawned later in the
// same batch finds it and uses up no placeholder budget.
void prepare_remote_spawn_entities(VoskWorld& world, std::span<const WorldCommand> commands) {
  for (const WorldCommand& command : commands) {
    if (const auto* spawn = std::get_if<Spawn>(&command.value)) {
      (void)world.materialize_synced(SyncedId{spawn->entity.to_bits()});
    }
  }
}

namespace {

using RefPaths = std::vector<std::vector<std::string_view>>;

// The member paths of entity references in each of the command's records.
RefPaths ref_paths(const ComponentRegistry& registry, const WorldCommand& command) {
  const auto records = records_of(command);
  RefPaths paths;
  paths.reserve(records.size());
  for (const Json& record : records) {
    const auto type = record_type(record);
    // A record without a type gets an empty path list instead of being skipped, so that paths[i]
    // belongs to records[i].
    paths.push_back(type ? registry.ref_fields_for(*type) : std::vector<std::string_view>{});
  }
  return paths;
}

// What a batch reads of a command before applying it, on worker threads: the records'
// reference paths and, for a spawn, its order with the records translation leaves alone
// read into their components. The main thread then seldom touches a record.
struct CommandRead {
  RefPaths paths;
  std::vector<component_registry::SpawnRecord> spawn_order;
};

// Reading a spawn's records costs microseconds: a part's share is worth a thread, and the
// first part is read soon.
constexpr std::size_t kCommandsPerPart = 128;

// Rounds up: 1 to 128 commands make one part, 129 make two, and an empty batch makes none.
std::size_t parts_of(std::size_t commands) { return (commands + kCommandsPerPart - 1) / kCommandsPerPart; }

// What a batch has spent. A batch read in parts, a board's worth, takes a while to free and
// is freed on a kept thread; a smaller one here, where waking a thread for it would cost
// more than freeing it (a frame of other users' updates is a batch of a few commands).
template <class T>
void free_spent(T spent, std::size_t parts) {
  if (parts > 1) varkel_base::workers::free_later(std::move(spent));
}

// Translates `command` in place; false (untouched) when it concerns an entity the world
// does not know, an error (untouched) when it needs more placeholders than the budget holds.
std::expected<bool, CommandError> translate_in_place(VoskWorld& world, WorldCommand& command, const RefPaths& paths,
                                                     PlaceholderBudget& budget) {
  const SyncedId synced{command.entity().to_bits()};
  const bool is_spawn = std::holds_alternative<Spawn>(command.value);
  std::optional<EntityId> local;
  // Only a spawn may bring in an unknown entity. For other commands an unmapped id, such as that
  // of an entity already despawned here, means there is nothing to change.
  if (!is_spawn) {
    local = world.lookup_synced(synced);
    if (!local) return false;
  }

  const std::span<Json> records = records_of(command);

  // Count the placeholders first so that a refused command creates none. A spawn's own
  // id is mapped below before its records are translated.
  const std::size_t allowed = budget.limit - std::min(budget.created, budget.limit);
  boost::unordered_flat_set<std::uint64_t> unmapped;
  const component_refs::Mapping count = [&](std::uint64_t value) {
    // Collecting stops one past the allowance, which is enough to refuse: with 2 allowed the set
    // grows to 3 at most. It is a set because several references to one entity need just one
    // placeholder.
    if (unmapped.size() <= allowed && !(is_spawn && value == synced.value) && !world.lookup_synced(SyncedId{value})) {
      unmapped.insert(value);
    }
    // Handing the value back unchanged makes this pass a pure count, which is why a refused
    // command is left untouched.
    return value;
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    component_refs::translate_component_refs(records[i], paths[i], count);
  }
  if (unmapped.size() > allowed) return std::unexpected(CommandError{TooManyPlaceholders{budget.limit}});
  // The budget is charged here because the pass below makes one placeholder for each id counted.
  budget.created += unmapped.size();

  // Done before the second pass so that a record referring to its own entity finds it instead of
  // making a placeholder. In a batch the entity normally exists already, and the same local id
  // comes back.
  if (is_spawn) local = world.materialize_synced(synced);
  const component_refs::Mapping to_local = [&world](std::uint64_t value) {
    return world.placeholder_for_synced(SyncedId{value}).to_bits();
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    component_refs::translate_component_refs(records[i], paths[i], to_local);
  }
  // From here on the command names local ids. Translating it a second time would read them as
  // synced ones.
  set_entity(command, *local);
  return true;
}

// Applies one command of a batch; `command` names synced ids and is translated in place.
void apply_synced(VoskWorld& world, const ComponentRegistry& registry, std::size_t index, WorldCommand& command,
                  CommandRead& read, SyncedBatchPath path, PlaceholderBudget& budget,
                  std::vector<BatchFailure>& failures) {
  // Taken before translation overwrites the command's entity, so that failures name the synced id
  // the batch was given.
  const EntityId named = command.entity();
  auto translated = translate_in_place(world, command, read.paths, budget);
  if (!translated) {
    failures.push_back({index, named, std::move(translated.error())});
    return;
  }
  // A command on an unknown entity is dropped silently: it is neither a failure nor followed by a
  // notification.
  if (!*translated) return;
  // Despawns and spawns do not go through apply_command here: a despawn uses the helper that also
  // takes the registry, and a spawn passes on the order the workers have already read.
  if (const auto* despawn = std::get_if<Despawn>(&command.value)) {
    entity_utils::despawn_with_registry(world, registry, despawn->entity);
  } else if (const auto* spawn = std::get_if<Spawn>(&command.value)) {
    if (auto spawned = registry.spawn_entity_at(world, spawn->entity, spawn->components, read.spawn_order); !spawned) {
      failures.push_back({index, named, command_error(std::move(spawned.error()))});
    }
  } else if (auto applied = apply_command(world, registry, command); !applied) {
    failures.push_back({index, named, std::move(applied.error())});
  }
  // The command is already translated, so the registry is given the local entity. Commands refused
  // or dropped during translation do not get this far.
  if (path == SyncedBatchPath::Live) registry.notify_command_applied(world, command.entity(), command.component_types());
}

// A command of a const batch is applied as a copy; one of a batch the caller gave up is
// translated in place.
template <class Commands>
std::vector<BatchFailure> apply_batch(VoskWorld& world, const ComponentRegistry& registry, Commands& commands,
                                      SyncedBatchPath path) {
  std::vector<BatchFailure> failures;
  // The commands are read in parts on worker threads while this thread applies those
  // already read.
  std::vector<CommandRead> reads(commands.size());
  const std::size_t parts = parts_of(commands.size());
  const varkel_base::workers::Ahead ahead(parts, [&](std::size_t part) {
    const auto [begin, end] = varkel_base::workers::range_of(commands.size(), parts, part);
    for (std::size_t i = begin; i < end; ++i) {
      reads[i].paths = ref_paths(registry, commands[i]);
      if (const auto* spawn = std::get_if<Spawn>(&commands[i].value)) {
        reads[i].spawn_order = registry.spawn_order(spawn->components, component_registry::ReadAhead::Yes);
      }
    }
  });
  // The workers read the registry and the commands but not the world, so the world can be changed
  // here while they are still running.
  prepare_remote_spawn_entities(world, commands);
  // One budget serves the whole batch, so placeholders made for earlier commands leave fewer for
  // later ones.
  PlaceholderBudget budget;
  const bool despawns =
      std::ranges::any_of(commands, [](const WorldCommand& c) { return std::holds_alternative<Despawn>(c.value); });
  for (std::size_t part = 0, i = 0; part < parts; ++part) {
    // Applying a command may rewrite it and uses its slot in reads, so the part has to be fully
    // read first. Later parts may still be in the workers' hands, because applying one command
    // leaves the others' slots alone.
    ahead.wait(part);
    // The index carries on from part to part, which relies on the ranges following each other
    // without gaps.
    for (const std::size_t end = varkel_base::workers::range_of(commands.size(), parts, part).last; i < end; ++i) {
      if constexpr (std::is_same_v<Commands, std::vector<WorldCommand>>) {
        apply_synced(world, registry, i, commands[i], reads[i], path, budget, failures);
      } else {
        WorldCommand command = commands[i];
        apply_synced(world, registry, i, command, reads[i], path, budget, failures);
      }
    }
  }
  // Runs once after the last command instead of at each despawn, so it sees the parents as the
  // whole batch has left them.
  if (path == SyncedBatchPath::Live && despawns) entity_utils::cleanup_orphan_children(world);
  // By now each part has been waited for, so no worker still writes to reads when it is moved
  // away.
  free_spent(std::move(reads), parts);
  return failures;
}

}  // namespace

std::expected<std::optional<WorldCommand>, CommandError> translate_remote_to_local(VoskWorld& world,
                                                                                   const ComponentRegistry& registry,
                                                                                   const WorldCommand& command,
                                                                                   PlaceholderBudget& budget) {
  // Translation rewrites its argument, so it works on a copy and the caller's command keeps its
  // synced ids.
  WorldCommand out = command;
  // An empty optional means the command's entity is unknown and the command can be skipped; too
  // few placeholders left is an error. The budget belongs to the caller, who can share it between
  // several commands.
  if (!VARKEL_TRY(translate_in_place(world, out, ref_paths(registry, command), budget))) {
    return std::optional<WorldCommand>();
  }
  return std::optional<WorldCommand>(std::move(out));
}

std::vector<BatchFailure> apply_synced_batch(VoskWorld& world, const ComponentRegistry& registry,
                                             std::span<const WorldCommand> commands, SyncedBatchPath path) {
  return apply_batch(world, registry, commands, path);
}

std::vector<BatchFailure> apply_synced_batch(VoskWorld& world, const ComponentRegistry& registry,
                                             std::vector<WorldCommand>&& commands, SyncedBatchPath path) {
  // The named parameter is an lvalue of the plain vector type, which selects the branch of
  // apply_batch that translates in place and saves copying each command.
  auto failures = apply_batch(world, registry, commands, path);
  // Worked out before the move, because the order in which arguments are evaluated is not fixed
  // and size() might otherwise see an emptied vector.
  const std::size_t parts = parts_of(commands.size());
  free_spent(std::move(commands), parts);
  return failures;
}

}  // namespace varkel_core::world_command
