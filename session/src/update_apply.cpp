#include <varkel_session/update_apply.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_base/overloaded.hpp>
#include <varkel_base/try.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_core/yrs_map/canonical_rollback.hpp>
#include <varkel_core/yrs_map/local_commit.hpp>
#include <varkel_core/yrs_map/mutation.hpp>
#include <varkel_core/yrs_map/text_session.hpp>

#include "canonical_send.hpp"

namespace varkel_session::update_apply {

namespace realtime = varkel_client::realtime;
namespace world_command = varkel_core::world_command;
namespace yrs_map = varkel_core::yrs_map;
using varkel_base::json::Json;

namespace {

// Why a held-back edit did not reach the document or the service.
struct CommitError {
  // The board has no replica to write the edit into.
  struct NoDoc {};
  // The edit's "ops" are no list of mutations.
  struct Ops {
    varkel_core::tagged_json::ReadError error;
  };
  // The replica's transaction refused the edit.
  struct Transaction {
    yrs_map::ModelError error;
  };
  std::variant<NoDoc, Ops, Transaction, canonical::SendError> cause;
  // What the refused transaction had written could not be sent either.
  std::optional<canonical::SendError> resend{};
};

std::string message(const CommitError& error) {
  auto text = std::visit(varkel_base::Overloaded{
                             [](const CommitError::NoDoc&) { return std::string("canonical desktop Doc unavailable"); },
                             [](const CommitError::Ops& ops) {
                               return fmt::format("canonical commit field delta: {}",
                                                  varkel_core::tagged_json::to_string(ops.error));
                             },
                             [](const CommitError::Transaction& transaction) {
                               return fmt::format("canonical local transaction: {}", yrs_map::message(transaction.error));
                             },
                             [](const canonical::SendError& send) { return canonical::message(send); },
                         },
                         error.cause);
  if (error.resend) text = fmt::format("{}; {}", text, canonical::message(*error.resend));
  return text;
}

template <class Value>
using CommitResult = std::expected<Value, CommitError>;

void resync(board_load::BoardHost& board, board_state::BoardState& state) { state.push_resync_request(board.board_id); }

// ---- reading a held-back edit ----

// Missing or null: none; anything but a list of mutations fails the commit.
CommitResult<std::vector<yrs_map::mutation::YrsMutation>> read_ops(const Json& payload) {
  const auto ops = payload.find("ops");
  if (ops == payload.end() || ops->is_null()) return {};
  auto mutations = yrs_map::mutation::list_from_json(*ops);
  if (!mutations) return std::unexpected(CommitError{CommitError::Ops{std::move(mutations.error())}});
  return std::move(*mutations);
}

// Every readable command of every action's "forward" list, in order.
std::vector<world_command::WorldCommand> read_forward(const Json& payload) {
  std::vector<world_command::WorldCommand> commands;
  const auto actions = payload.find("actions");
  if (actions == payload.end() || !actions->is_array()) return commands;
  for (const auto& action : *actions) {
    const auto forward = action.is_object() ? action.find("forward") : action.end();
    if (!action.is_object() || forward == action.end() || !forward->is_array()) continue;
    for (const auto& value : *forward) {
      if (auto command = world_command::from_json(value)) commands.push_back(std::move(*command));
    }
  }
  return commands;
}

std::vector<std::uint64_t> read_ids(const Json& payload, const char* key) {
  std::vector<std::uint64_t> ids;
  const auto list = payload.find(key);
  if (list == payload.end() || !list->is_array()) return ids;
  for (const auto& id : *list) {
    if (!id.is_number_unsigned()) return {};
    ids.push_back(id.get<std::uint64_t>());
  }
  return ids;
}

yrs_map::history::HistoryContext read_context(const Json& payload) {
  yrs_map::history::HistoryContext context;
  if (const auto group = payload.find("history_group_id"); group != payload.end() && group->is_string()) {
    context.group = group->get<std::string>();
  }
  context.selection_before = read_ids(payload, "history_selection_before");
  context.selection_after = read_ids(payload, "history_selection_after");
  return context;
}

// ---- sending ----

// The edit leaves without its "ops": the update carries them.
std::expected<void, canonical::SendError> send_update(board_load::BoardHost& board, std::span<const std::uint8_t> update,
                                                      const Json& payload) {
  Json sent = payload;
  if (sent.is_object()) sent.erase("ops");
  return canonical::send::send_commit(board, update, std::move(sent), *board.canonical_writer,
                                      canonical::CommitChannel::Realtime);
}

// One edit, one transaction. A transaction that fails part way still sends the update of
// what it wrote, so that the service and the other users hold what this replica holds.
CommitResult<void> commit_one(board_load::BoardHost& board, const Json& payload) {
  const auto mutations = VARKEL_TRY(read_ops(payload));
  auto context = read_context(payload);
  auto result = mutations.empty()
                    ? yrs_map::local_commit::commit_local_commands(*board.replica, std::move(context), read_forward(payload))
                    : yrs_map::local_commit::commit_local_mutations(*board.replica, std::move(context), mutations);
  if (!result) {
    CommitError failure{CommitError::Transaction{std::move(result.error().error)}};
    if (!result.error().update.empty()) {
      if (auto sent = send_update(board, result.error().update, payload); !sent) failure.resend = std::move(sent.error());
    }
    return std::unexpected(std::move(failure));
  }
  if (auto sent = send_update(board, result->update, payload); !sent) return std::unexpected(CommitError{std::move(sent.error())});
  return {};
}

// ---- the world brought back to the document ----

// The synced ids this user's edits name while they are not in the document yet: queued in
// the host, or held back for the commit.
std::set<std::uint64_t> held_back_ids(const board_load::BoardHost& board, const canonical::ShadowCommits& shadow) {
  std::set<std::uint64_t> ids;
  for (const auto& event : board.host->commits.event_hub.queue()) {
    const auto* commit = std::get_if<varkel_editor::host::host_event::WorldCommit>(&event.value);
    if (commit == nullptr) continue;
    for (const auto& action : commit->actions) {
      for (const auto& command : action.forward) ids.insert(command.entity().to_bits());
    }
  }
  for (const auto& entry : shadow) {
    if (entry.board_id != board.board_id) continue;
    if (auto mutations = read_ops(entry.payload); mutations) {
      for (const auto& mutation : *mutations) ids.insert(mutation.entity().value);
    }
    for (const auto& command : read_forward(entry.payload)) ids.insert(command.entity().to_bits());
  }
  return ids;
}

// What a list of commands left of one entity in the world, in the document's records.
struct Commanded {
  bool present = true;  // false after a despawn
  bool whole = false;   // after a spawn: the records are all the entity has
  std::map<std::string, std::optional<Json>, std::less<>> records;  // none: removed
};

std::map<std::uint64_t, Commanded> commanded_entities(std::span<const world_command::WorldCommand> commands) {
  std::map<std::uint64_t, Commanded> entities;
  for (const auto& command : commands) {
    auto& entity = entities[command.entity().to_bits()];
    std::visit(
        [&](const auto& body) {
          using Body = std::decay_t<decltype(body)>;
          if constexpr (std::is_same_v<Body, world_command::Spawn>) {
            entity = Commanded{true, true, {}};
            for (const auto& record : body.components) {
              entity.records.insert_or_assign(yrs_map::canonical_rollback::comp_type(record), record);
            }
          } else if constexpr (std::is_same_v<Body, world_command::Despawn>) {
            entity = Commanded{false, false, {}};
          } else if constexpr (std::is_same_v<Body, world_command::RemoveComponent>) {
            entity.records.insert_or_assign(body.component_type, std::nullopt);
          } else {
            entity.records.insert_or_assign(yrs_map::canonical_rollback::comp_type(body.component), body.component);
          }
        },
        command.value);
  }
  return entities;
}

// The commands that give each entity the document's records where the commands left it
// with others. Numbers compare by value: the document keeps 2 for the 2.0 a command wrote.
std::vector<world_command::WorldCommand> differences_from_document(const board_load::BoardHost& board,
                                                                   const std::map<std::uint64_t, Commanded>& entities) {
  const auto& document = board.replica->known();
  std::vector<world_command::WorldCommand> commands;
  for (const auto& [id, entity] : entities) {
    const auto entity_id = varkel_core::entity::EntityId::from_bits(id);
    if (!entity_id) continue;
    const auto held = document.find(id);
    if (held == document.end()) {
      if (entity.present) commands.emplace_back().value = world_command::Despawn{*entity_id};
      continue;
    }
    const auto& records = held->second;
    if (!entity.present) {
      commands.push_back(yrs_map::canonical_rollback::spawn_command(*board.registry, *entity_id, records));
      continue;
    }
    for (const auto& [type, record] : entity.records) {
      const auto kept = records.find(type);
      if (kept == records.end()) {
        if (record) commands.emplace_back().value = world_command::RemoveComponent{*entity_id, type};
      } else if (!record || *record != kept->second) {
        commands.emplace_back().value = world_command::SetComponent{*entity_id, kept->second};
      }
    }
    if (!entity.whole) continue;
    for (const auto& [type, record] : records) {
      if (!entity.records.contains(type)) commands.emplace_back().value = world_command::SetComponent{*entity_id, record};
    }
  }
  return commands;
}

// Other users' commands reach the world apart from their document updates: where
// concurrent writes left the document with another value than a command's, the world
// takes the document's. Commands of an entity this user's own edit waits for are kept
// until that edit is in the document.
void reconcile_from_document(board_load::BoardHost& board, std::span<const world_command::WorldCommand> commands,
                             const canonical::ShadowCommits& shadow) {
  if (commands.empty()) return;
  auto entities = commanded_entities(commands);
  const auto held = held_back_ids(board, shadow);
  for (const auto& command : commands) {
    if (held.contains(command.entity().to_bits())) board.remote_commands_held.push_back(command);
  }
  std::erase_if(entities, [&](const auto& entry) { return held.contains(entry.first); });
  auto differences = differences_from_document(board, entities);
  if (!differences.empty()) {
    board_load::apply_canonical_commands_to_host(*board.host, *board.registry, std::move(differences));
  }
}

}  // namespace

bool apply_remote_updates(board_load::BoardHost& board, board_state::BoardState& state,
                          std::vector<realtime::RemoteUpdate> updates, const canonical::ShadowCommits& shadow) {
  auto& host = *board.host;
  // Control pass.
  for (auto& update : updates) {
    bool stop = false;
    std::visit(
        [&](auto& item) {
          using Item = std::decay_t<decltype(item)>;
          if constexpr (std::is_same_v<Item, realtime::remote::IdOrdinal>) {
            host.commits.wire_ids.set_id_ordinal(item.ordinal);
          } else if constexpr (std::is_same_v<Item, realtime::remote::Rejected>) {
            board.last_message = item.reason;
            state.set_message(board.board_id, item.reason);
            stop = true;
          } else if constexpr (std::is_same_v<Item, realtime::remote::Rebootstrap>) {
            stop = true;
          } else if constexpr (std::is_same_v<Item, realtime::remote::Refused>) {
            // The task has ended and keeps the pending file: the edits wait for a sign-in
            // that the service accepts, and the board takes none meanwhile.
            board.refused = true;
            board.read_only = true;
            board.last_message = item.text;
            state.set_message(board.board_id, item.text);
          }
        },
        update);
    if (stop) {
      resync(board, state);
      return false;
    }
  }
  // Command pass: every command of the frame in one batch, one orphan sweep.
  std::vector<world_command::WorldCommand> commands;
  for (auto& update : updates) {
    if (auto* batch = std::get_if<realtime::remote::Commands>(&update)) {
      std::ranges::move(batch->commands, std::back_inserter(commands));
    }
  }
  if (!commands.empty()) {
    for (const auto& failure :
         world_command::apply_synced_batch(host.world, *board.registry, commands, world_command::SyncedBatchPath::Live)) {
      varkel_base::log::logger("varkel::board::actor")
          ->warn("remote apply_command failed: {}", world_command::to_string(failure.error));
    }
    host.request_render();
  }
  // Document pass.
  if (!board.replica) return true;
  for (const auto& update : updates) {
    const auto* document = std::get_if<realtime::remote::DocumentUpdate>(&update);
    if (!document) continue;
    auto applied = yrs_map::text_session::apply_remote_text_update(*board.replica, document->update);
    if (!applied) {
      varkel_base::log::logger("varkel::board::canonical")
          ->error("canonical desktop live apply failed: {}", yrs_map::message(applied.error()));
      resync(board, state);
      return false;
    }
    board_load::apply_canonical_commands_to_host(host, *board.registry, std::move(applied->outcome.commands));
  }
  reconcile_from_document(board, commands, shadow);
  return true;
}

bool commit_local_edits(board_load::BoardHost& board, board_state::BoardState& state, canonical::ShadowCommits& shadow) {
  if (!board.canonical_writer || !board.canonical_writer->writer_enabled || !board.commit_outgoing) return true;
  std::vector<Json> taken;
  for (auto entry = shadow.begin(); entry != shadow.end();) {
    if (entry->board_id != board.board_id) {
      ++entry;
      continue;
    }
    taken.push_back(std::move(entry->payload));
    entry = shadow.erase(entry);
  }
  auto failed = [&](const CommitError& error) {
    const auto text = message(error);
    varkel_base::log::logger("varkel::board::canonical")->error("canonical desktop local commit failed: {}", text);
    // The reload throws the edit away: its reason stays for whoever made it.
    state.set_message(board.board_id, text);
    resync(board, state);
    return false;
  };
  if (!taken.empty() && !board.replica) return failed({CommitError::NoDoc{}});
  for (const auto& payload : taken) {
    if (auto committed = commit_one(board, payload); !committed) return failed(committed.error());
  }
  if (board.replica) reconcile_from_document(board, std::exchange(board.remote_commands_held, {}), shadow);
  return true;
}

}  // namespace varkel_session::update_apply
