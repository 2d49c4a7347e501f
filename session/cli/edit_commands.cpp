#include "edit_commands.hpp"

#include "converge_hold.hpp"
#include "open_command.hpp"

#include <charconv>
#include <chrono>
#include <iostream>
#include <thread>
#include <variant>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include <varkel_base/json.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/lifecycle.hpp>
#include <varkel_session/world_step.hpp>

namespace varkel_session {

namespace asio = boost::asio;
namespace realtime = varkel_client::realtime;
namespace world_command = varkel_core::world_command;

namespace {

// How long an edit may take to reach the service before it is left to the pending file.
constexpr auto kAckWait = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(10);

std::optional<std::uint64_t> parse_id(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_number(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int usage(const char* text) {
  std::cerr << "varkel-session: " << text << '\n';
  return 1;
}

// One signed-in client with its open boards.
struct Session {
  Session(asio::thread_pool& pool, const std::string& api, const std::optional<std::string>& token,
          std::optional<varkel_client::platform::Paths> paths)
      : pool(pool), state(std::move(paths)), boards(state, config) {
    if (token) state.set_auth(board_state::Auth{api, token, user_of(pool, api, *token)});
  }
  // The board fetched and loaded, and active.
  board_load::BoardHost* open(const std::string& board_id) {
    auto record = asio::co_spawn(pool, board_fetch::fetch_state(state, board_id), asio::use_future).get();
    if (!record) {
      std::cerr << "varkel-session: fetch failed: " << record.error().text << '\n';
      return nullptr;
    }
    auto board = board_load::load_board(std::move(*record), {state.paths(), ""});
    if (!board) {
      std::cerr << "varkel-session: build board " << board_id << " failed: " << board.error().text << '\n';
      return nullptr;
    }
    boards.add(std::move(*board));
    boards.set_active(board_id);
    return boards.find(board_id);
  }

  asio::thread_pool& pool;
  event_routing::RoutingConfig config;
  board_state::BoardState state;
  lifecycle::Boards boards;
};

std::optional<world_command::WorldCommand> edit_command(const board_load::BoardHost& board,
                                                        const std::vector<std::string>& args) {
  if (args.size() < 4) return std::nullopt;
  const auto id = parse_id(args[3]);
  if (!id) return std::nullopt;
  const auto entity = board.host->world.lookup_synced({*id});
  if (!entity) return std::nullopt;
  world_command::WorldCommand command;
  if (args[2] == "--delete" && args.size() == 4) {
    command.value = world_command::Despawn{*entity};
    return command;
  }
  if (args[2] == "--set" && args.size() == 5) {
    auto record = varkel_base::json::parse(args[4]);
    if (!record || !record->is_object()) return std::nullopt;
    command.value = world_command::SetComponent{*entity, std::move(*record)};
    return command;
  }
  return std::nullopt;
}

// A move as the select tool makes one: the placement changed in the world, then committed as
// the difference of the element's records before and after, each written by its kind's own
// factory. A shape keeps its position in its "shape" record, so that record changes and no
// second position appears in a "transform" record beside it.
bool move_element(varkel_renderer::host::RenderHost& host, const std::vector<std::string>& args) {
  if (args.size() != 6 || args[2] != "--move" || !host.component_registry) return false;
  const auto id = parse_id(args[3]);
  const auto dx = parse_number(args[4]);
  const auto dy = parse_number(args[5]);
  if (!id || !dx || !dy) return false;
  const auto entity = host.world.lookup_synced({*id});
  if (!entity) return false;
  const auto* placed = host.world.get<varkel_core::components::Transform>(*entity);
  if (placed == nullptr) return false;
  auto moved = *placed;
  moved.position = {moved.position.x + static_cast<float>(*dx), moved.position.y + static_cast<float>(*dy)};
  const auto before = host.commits.snapshot_entity(*entity);
  (void)host.world.insert(*entity, moved);
  host.commits.commit_entity_change(*entity, before);
  return true;
}

// Steps the board until the realtime task took at least `taken` commits and nothing is
// waiting to be sent, or the wait is over.
bool settle(lifecycle::Boards& boards, board_load::BoardHost& board, std::uint64_t taken) {
  const auto until = std::chrono::steady_clock::now() + kAckWait;
  while (std::chrono::steady_clock::now() < until) {
    (void)boards.step();
    if (board.read_only) return false;
    if (board.pending_status->taken.load() >= taken && board.pending_status->count.load() == 0) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

}  // namespace

int edit(asio::thread_pool& pool, const std::string& api, const std::optional<std::string>& token,
         const std::vector<std::string>& args) {
  if (args.size() < 4) return usage("edit BOARD (--move ID DX DY | --set ID RECORD | --delete ID)");
  Session session(pool, api, token, varkel_client::platform::paths());
  auto* board = session.open(args[1]);
  if (!board) return 1;
  if (!board->replica || !board->pending_status) return usage("edit: the board has no canonical document");
  const bool moving = args[2] == "--move";
  const auto command = moving ? std::nullopt : edit_command(*board, args);
  constexpr const char* kBadEdit = "edit BOARD (--move ID DX DY | --set ID RECORD | --delete ID): no such element or bad values";
  if (!moving && !command) return usage(kBadEdit);
  (void)session.boards.step();
  if (board->read_only) {
    std::cerr << "varkel-session: the board is read-only: " << board->last_message.value_or("") << '\n';
    return 1;
  }
  const auto taken = board->pending_status->taken.load();
  if (moving) {
    if (!move_element(*board->host, args)) return usage(kBadEdit);
  } else {
    board->host->apply_world_commands(std::span(&*command, 1));
  }
  board->host->flush_ui_events();
  if (settle(session.boards, *board, taken + 1)) {
    std::cout << fmt::format("acked seq {}\n", board->canonical_writer->observed_seq);
    return 0;
  }
  const auto pending = board->pending_status->count.load();
  if (const auto message = session.state.message(args[1])) std::cerr << "varkel-session: " << *message << '\n';
  session.boards.close_board(args[1]);
  std::cout << fmt::format("kept offline ({} pending)\n", pending);
  return 0;
}

int converge(asio::thread_pool& pool, const std::string& api, const std::optional<std::string>& token,
             const std::vector<std::string>& args) {
  const auto hold_seconds = args.size() == 4 && args[2] == "--hold" ? parse_number(args[3]) : std::nullopt;
  if (args.size() != 2 && !(hold_seconds && *hold_seconds >= 0)) return usage("converge BOARD [--hold SECONDS]");
  Session local(pool, api, token, varkel_client::platform::paths());
  auto* board = local.open(args[1]);
  if (!board) return 1;
  if (!board->replica) return usage("converge: the board has no canonical document");
  if (hold_seconds) hold(local.boards, std::chrono::milliseconds(static_cast<std::int64_t>(*hold_seconds * 1000)));
  // The service's document alone, no cache, no pending edits, no session, and what a board
  // opened from it shows.
  const auto service_digests = [&]() -> std::optional<Digests> {
    Session remote(pool, api, token, std::nullopt);
    auto record = asio::co_spawn(pool, board_fetch::fetch_state(remote.state, args[1]), asio::use_future).get();
    if (!record) return std::nullopt;
    record->realtime.reset();
    auto service = board_load::load_board(std::move(*record), {std::nullopt, ""});
    if (!service || !service->replica) return std::nullopt;
    return digests(*service);
  };
  // The pending edits the load found go out once the realtime task has started, which a
  // pending count of 0 does not tell apart: the service is asked again until the wait is
  // over. Neither side is rebuilt in between.
  const auto until = std::chrono::steady_clock::now() + kAckWait;
  Digests mine;
  std::optional<Digests> theirs;
  for (;;) {
    (void)settle(local.boards, *board, 0);
    mine = digests(*board);
    theirs = service_digests();
    if (!theirs) return usage("converge: the service's document could not be fetched");
    if (mine == *theirs || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(kPoll);
  }
  std::cout << fmt::format("board {}\nlocal {}\nservice board {}\nservice {}\n", mine.board, mine.document,
                           theirs->board, theirs->document);
  return mine == *theirs ? 0 : 2;
}

int changes(asio::thread_pool& pool, const std::string& api, const std::optional<std::string>& token,
            const std::vector<std::string>& args) {
  if (args.size() != 2 && !(args.size() == 4 && args[2] == "--count")) return usage("changes BOARD [--count N]");
  const auto limit = args.size() == 4 ? parse_id(args[3]) : std::optional<std::uint64_t>();
  if (args.size() == 4 && !limit) return usage("changes BOARD [--count N]");
  Session session(pool, api, token, varkel_client::platform::paths());
  auto* board = session.open(args[1]);
  if (!board) return 1;
  std::uint64_t printed = 0;
  std::atomic<std::uint64_t> shared{0};
  while (!limit || printed < *limit) {
    auto drained = world_step::drain_queues(*board, shared, 0);
    for (const auto& update : drained.remote) {
      std::visit(
          [&](const auto& item) {
            using Item = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<Item, realtime::remote::Commands>) {
              std::cout << fmt::format("commands {}\n", world_command::list_to_json(item.commands).dump());
            } else if constexpr (std::is_same_v<Item, realtime::remote::DocumentUpdate>) {
              std::cout << fmt::format("document seq {} bytes {}\n", item.seq, item.update.size());
            } else if constexpr (std::is_same_v<Item, realtime::remote::Rejected>) {
              std::cout << fmt::format("rejected {}\n", item.reason);
            } else if constexpr (std::is_same_v<Item, realtime::remote::IdOrdinal>) {
              std::cout << fmt::format("ordinal {}\n", item.ordinal);
            } else if constexpr (std::is_same_v<Item, realtime::remote::Rebootstrap>) {
              std::cout << "rebootstrap\n";
            } else {
              std::cout << fmt::format("refused {} {}\n", item.status, item.text);
            }
          },
          update);
      ++printed;
    }
    std::cout.flush();
    if (!world_step::run_world_step(*board, session.state, session.boards.events(), std::move(drained))) return 1;
    std::this_thread::sleep_for(kPoll);
  }
  return 0;
}

}  // namespace varkel_session
