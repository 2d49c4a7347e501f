#include "edit_commands.hpp"

#include "converge_hold.hpp"
#include "live_session.hpp"
#include "usage.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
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
#include <varkel_client/board_data.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_session/board_api.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/controls.hpp>
#include <varkel_session/lifecycle.hpp>
#include <varkel_session/world_step.hpp>

namespace varkel_session {

namespace asio = boost::asio;
namespace realtime = varkel_client::realtime;
namespace world_command = varkel_core::world_command;
using varkel_base::json::Json;
using varkel_client::token_store::SignIn;

namespace {

// How long the board may take to settle, and the service's log to show an acknowledged edit.
constexpr auto kAckWait = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(10);
// How often the service's log is asked for an edit it may have taken.
constexpr auto kLogPoll = std::chrono::milliseconds(250);

constexpr std::string_view kEditForm =
    "edit BOARD (--move ID DX DY | --set ID RECORD | --delete ID | --type ID TEXT | --undo | --redo)...";

std::optional<std::uint64_t> parse_id(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_number(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

int fail(const std::string& text) {
  std::cerr << "varkel-session: " << text << '\n';
  return 1;
}

// What the command line asks: the element by its synced id and what to do with it, or a
// step through the board's history.
struct EditRequest {
  enum class Kind : std::uint8_t { Move, Set, Delete, Type, Undo, Redo };
  Kind kind = Kind::Move;
  std::uint64_t id = 0;
  double dx = 0;
  double dy = 0;
  Json record;
  std::string text;
};

constexpr std::string_view kEdits = "--move, --set, --delete, --type, --undo or --redo";

// The argument count of each edit, its own name included.
std::size_t arity(const std::string& kind) {
  if (kind == "--move") return 4;
  if (kind == "--set" || kind == "--type") return 3;
  if (kind == "--delete") return 2;
  if (kind == "--undo" || kind == "--redo") return 1;
  return 0;
}

// One edit from `args` at `at`, or which argument is wrong.
std::expected<EditRequest, usage::ArgumentError> parse_one(const std::vector<std::string>& args, std::size_t at) {
  const std::string& kind = args[at];
  const std::size_t needed = arity(kind);
  if (needed == 0) {
    return std::unexpected(usage::ArgumentError{usage::ArgumentError::Kind::Unknown, "edit", kind, kEdits});
  }
  EditRequest request;
  if (kind == "--undo" || kind == "--redo") {
    request.kind = kind == "--undo" ? EditRequest::Kind::Undo : EditRequest::Kind::Redo;
    return request;
  }
  if (args.size() < at + 2) return std::unexpected(usage::takes(kind, "the element's ID first"));
  const auto id = parse_id(args[at + 1]);
  if (!id) return std::unexpected(usage::no("ID", args[at + 1], "synced id (a whole number)"));
  request.id = *id;
  if (kind == "--delete") {
    request.kind = EditRequest::Kind::Delete;
  } else if (kind == "--type") {
    if (args.size() < at + 3) return std::unexpected(usage::takes(kind, "a TEXT after the ID"));
    request.kind = EditRequest::Kind::Type;
    request.text = args[at + 2];
  } else if (kind == "--set") {
    if (args.size() < at + 3) return std::unexpected(usage::takes(kind, "a RECORD after the ID"));
    auto record = varkel_base::json::parse(args[at + 2]);
    if (!record || !record->is_object()) return std::unexpected(usage::no("RECORD", std::nullopt, "JSON object"));
    request.kind = EditRequest::Kind::Set;
    request.record = std::move(*record);
  } else {
    if (args.size() < at + 4) return std::unexpected(usage::takes(kind, "DX and DY after the ID"));
    const auto dx = parse_number(args[at + 2]);
    if (!dx) return std::unexpected(usage::no("DX", args[at + 2], "number"));
    const auto dy = parse_number(args[at + 3]);
    if (!dy) return std::unexpected(usage::no("DY", args[at + 3], "number"));
    request.dx = *dx;
    request.dy = *dy;
  }
  return request;
}

// The edits of the arguments after BOARD, in order.
std::expected<std::vector<EditRequest>, usage::ArgumentError> parse_edit(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::unexpected(usage::missing("BOARD"));
  if (args.size() < 3) return std::unexpected(usage::missing("the edit", kEdits));
  std::vector<EditRequest> requests;
  for (std::size_t at = 2; at < args.size(); at += arity(args[at])) {
    if (!args[at].starts_with("--")) return std::unexpected(usage::unexpected(args[at]));
    auto request = parse_one(args, at);
    if (!request) return std::unexpected(std::move(request.error()));
    requests.push_back(std::move(*request));
  }
  return requests;
}

// The edit made through the host: a move as the select tool makes one, a record set or a
// deletion as world commands, text typed at the end of a text element opened for editing as
// the keyboard types it, and undo and redo as the application asks for them. False when the
// element is not there.
//
// A kind that names records of its own for a move keeps its position in them (a shape in its
// "shape" record, a frame in its "frame"): the placement changed in the world is committed as
// the difference of the element's records, each written by its kind's own factory, so that no
// second position appears in a "transform" record beside them. Any other kind (a sticker, a
// text) moves by its "transform" record: its own record places it only while it stands
// nowhere, so a board that already shows it would leave it where it was.
bool make_edit(lifecycle::Boards& boards, varkel_editor::host::RenderHost& host, const EditRequest& request) {
  switch (request.kind) {
    case EditRequest::Kind::Undo: varkel_session::board_api::undo(boards); return true;
    case EditRequest::Kind::Redo: varkel_session::board_api::redo(boards); return true;
    default: break;
  }
  const auto entity = host.world.lookup_synced({request.id});
  if (!entity) return false;
  world_command::WorldCommand command;
  switch (request.kind) {
    case EditRequest::Kind::Move: {
      const auto* placed = host.world.get<varkel_core::components::Transform>(*entity);
      if (placed == nullptr || !host.component_registry) return false;
      auto moved = *placed;
      moved.position = {moved.position.x + static_cast<float>(request.dx), moved.position.y + static_cast<float>(request.dy)};
      if (host.bounds_providers->transform_snapshot_components(host.world, *entity, varkel_core::components::bounds_provider::TransformGesture::MoveOrRotate).empty()) {
        command.value = world_command::SetComponent{*entity, varkel_core::components::transform_to_value(moved)};
        break;
      }
      const auto before = host.commits.snapshot_entity(*entity);
      host.world.put(*entity, moved);
      host.commits.commit_entity_change(*entity, before);
      return true;
    }
    case EditRequest::Kind::Type: {
      if (!varkel_editor::host::selection_state::start_seeded_edit(host, *entity, std::nullopt)) return false;
      const auto context = host.bounds_providers->canonical_text_edit_context(host.world, *entity);
      if (!context || context->blocks.empty()) return false;
      // The caret at the end of the last block, in UTF-16 units: a four-byte character takes two.
      std::uint32_t units = 0;
      for (const auto& run : context->blocks.back().runs) {
        for (const char byte : run.text) {
          const auto lead = static_cast<unsigned char>(byte);
          if ((lead & 0xC0) != 0x80) units += lead >= 0xF0 ? 2 : 1;
        }
      }
      const varkel_core::text::TextPoint end{static_cast<std::uint32_t>(context->blocks.size() - 1), units, true};
      (void)host.bounds_providers->set_canonical_text_selection(host.world, *entity, end, end);
      varkel_session::controls::queue_key(boards, true, "", request.text);
      return true;
    }
    case EditRequest::Kind::Set:
      command.value = world_command::SetComponent{*entity, request.record};
      break;
    case EditRequest::Kind::Delete:
      command.value = world_command::Despawn{*entity};
      break;
    case EditRequest::Kind::Undo:
    case EditRequest::Kind::Redo: break;
  }
  host.apply_world_commands(std::span(&command, 1));
  return true;
}

// The service's log entry of the commit of this client event id; none while its log does not
// hold it.
std::optional<Json> logged_event(asio::thread_pool& pool, const std::string& api, const std::optional<SignIn>& sign_in,
                                 const std::string& board_id, std::int64_t since, const std::string& client_event_id) {
  auto client = varkel_client::BoardClient::create(api, sign_in ? std::optional(sign_in->token) : std::nullopt);
  if (!client) return std::nullopt;
  const auto events =
      asio::co_spawn(pool, varkel_client::board_data::fetch_all_events_with_gap(*client, board_id, since), asio::use_future).get();
  if (!events) return std::nullopt;
  for (const auto& event : events->events) {
    const auto id = event.find("client_event_id");
    const auto seq = event.find("seq");
    if (id != event.end() && *id == client_event_id && seq != event.end() && seq->is_number_integer()) return event;
  }
  return std::nullopt;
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

// An edit about to be made: the number and client event id its commit will have, the commits
// the realtime task had taken and the board's message before it.
struct CommitWatch {
  std::uint64_t number = 0;
  std::string client_event_id;
  std::uint64_t taken = 0;
  std::optional<std::string> refusal;
};

// The watch of the next edit on the board.
CommitWatch watch_next_commit(Session& session, const std::string& board_id, board_load::BoardHost& board) {
  auto& hub = board.host->commits.event_hub;
  const auto number = hub.next_event_number();
  return {number, fmt::format("{}:{}", hub.client_id(), number), board.pending_status->taken.load(),
          session.state.message(board_id)};
}

int report_commit(Session& session, const std::string& api, const std::optional<SignIn>& sign_in,
                  const std::string& board_id, board_load::BoardHost& board, const CommitWatch& watch);

// One edit: what became of it, printed; 0, 1 for a refusal, or 2 when it could neither be sent
// nor kept.
int edit_one(Session& session, const std::string& api, const std::optional<SignIn>& sign_in, const std::string& board_id,
             board_load::BoardHost& board, const EditRequest& request) {
  if (board.read_only) return fail("the board is read-only: " + board.last_message.value_or(""));
  // The host numbers its commits: the edit's commit, if it makes one, is the next number.
  const auto watch = watch_next_commit(session, board_id, board);
  if (!make_edit(session.boards, *board.host, request)) {
    if (request.kind == EditRequest::Kind::Type && board.host->world.lookup_synced({request.id})) {
      return usage::wrong(kEditForm, fmt::format("the element {} on {} holds no text", request.id, board_id));
    }
    return usage::wrong(kEditForm, fmt::format("no element with the synced id {} on {}", request.id, board_id));
  }
  board.host->flush_ui_events();
  return report_commit(session, api, sign_in, board_id, board, watch);
}

// What became of the commit an edit made, if it made one: "nothing to send", or its intent
// and "acked seq N" once the service's log holds it; 1 for a refusal, 2 when it could neither
// be sent nor kept.
int report_commit(Session& session, const std::string& api, const std::optional<SignIn>& sign_in,
                  const std::string& board_id, board_load::BoardHost& board, const CommitWatch& watch) {
  const auto& [number, client_event_id, taken, refusal] = watch;
  if (board.host->commits.event_hub.next_event_number() == number) {
    std::cout << "nothing to send\n";
    return 0;
  }

  // Acknowledged is what the service's log holds; a refusal (the service's, or the replica's
  // before anything was sent) is what the board was told. The edit waits for its
  // acknowledgement as long as the connection it went out on lives, a large board's commit
  // taking the service as long as it takes; it is left to the pending file once that
  // connection (or the attempt at one) ends.
  const auto connections_ended = board.pending_status->connections_ended.load();
  std::optional<std::chrono::steady_clock::time_point> until;
  auto next_look = std::chrono::steady_clock::now();
  while (!until || std::chrono::steady_clock::now() < *until) {
    (void)session.boards.step();
    if (const auto message = session.state.message(board_id); message != refusal) {
      return fail("the edit was refused: " + message.value_or(""));
    }
    const bool sent = board.pending_status->taken.load() > taken && board.pending_status->count.load() == 0;
    if (!sent && board.pending_status->connections_ended.load() != connections_ended) return 2;
    if (sent && !until) until = std::chrono::steady_clock::now() + kAckWait;
    if (sent && std::chrono::steady_clock::now() >= next_look) {
      if (const auto event = logged_event(session.pool, api, sign_in, board_id, session.events_since, client_event_id)) {
        const auto payload = event->find("payload");
        if (payload != event->end() && payload->is_object()) {
          if (const auto intent = payload->find("intent"); intent != payload->end() && intent->is_string()) {
            std::cout << fmt::format("intent {}\n", intent->get<std::string>());
          }
        }
        std::cout << fmt::format("acked seq {}\n", (*event)["seq"].get<std::int64_t>());
        std::cout.flush();
        return 0;
      }
      next_look = std::chrono::steady_clock::now() + kLogPoll;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return 2;
}

}  // namespace

int edit(asio::thread_pool& pool, const std::string& api, const std::optional<SignIn>& sign_in,
         const std::vector<std::string>& args) {
  const auto requests = parse_edit(args);
  if (!requests) return usage::wrong(kEditForm, requests.error());
  if (!sign_in) return fail("not signed in");
  const std::string& board_id = args[1];
  Session session(pool, api, sign_in, varkel_client::platform::paths());
  auto* board = session.open(board_id);
  if (!board) return 1;
  if (!board->replica || !board->pending_status) return fail("edit: the board has no canonical document");
  (void)session.boards.step();
  for (const auto& request : *requests) {
    const int status = edit_one(session, api, sign_in, board_id, *board, request);
    if (status == 2) {
      const auto pending = board->pending_status->count.load();
      session.boards.close_board(board_id);
      if (pending == 0) return fail("the service neither took nor refused the edit in time");
      std::cout << fmt::format("kept offline ({} pending)\n", pending);
      return 0;
    }
    if (status != 0) return status;
  }
  return 0;
}

namespace {

constexpr std::string_view kArrangeForm =
    "arrange BOARD (--z STEP | --align KIND | --group | --ungroup | --delete | --lock | --unlock | --link URL) ID...";

// The toolbar's command on the selection; false when it refused (a link of another scheme).
bool run_arrangement(lifecycle::Boards& boards, const std::string& operation, const std::string& value) {
  if (operation == "--z") board_api::nudge_selection_z(boards, static_cast<std::int32_t>(std::stol(value)));
  else if (operation == "--align") board_api::align_selection(boards, value);
  else if (operation == "--group") board_api::group_selection(boards);
  else if (operation == "--ungroup") board_api::ungroup_selection(boards);
  else if (operation == "--delete") board_api::delete_selected(boards);
  else if (operation == "--lock" || operation == "--unlock") board_api::lock_selected(boards, operation == "--lock");
  else return board_api::set_selection_link(boards, value);
  return true;
}

}  // namespace

int arrange(asio::thread_pool& pool, const std::string& api, const std::optional<SignIn>& sign_in,
            const std::vector<std::string>& args) {
  if (args.size() < 2) return usage::wrong(kArrangeForm, "BOARD is missing");
  if (args.size() < 3) return usage::wrong(kArrangeForm, "the operation is missing");
  const std::string& operation = args[2];
  const bool takes_value = operation == "--z" || operation == "--align" || operation == "--link";
  static constexpr std::array kBare{"--group", "--ungroup", "--delete", "--lock", "--unlock"};
  if (!takes_value && std::ranges::find(kBare, operation) == kBare.end())
    return usage::wrong(kArrangeForm, fmt::format("unknown operation \"{}\"", operation));
  const std::size_t first_id = takes_value ? 4 : 3;
  if (args.size() <= first_id) return usage::wrong(kArrangeForm, "ID is missing");
  if (operation == "--z") {
    std::int32_t step = 0;
    const auto& text = args[3];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), step);
    if (error != std::errc() || end != text.data() + text.size())
      return usage::wrong(kArrangeForm, fmt::format("STEP \"{}\" is no whole number", text));
  }
  std::vector<std::uint64_t> ids;
  for (std::size_t at = first_id; at < args.size(); ++at) {
    const auto id = parse_id(args[at]);
    if (!id) return usage::wrong(kArrangeForm, fmt::format("ID \"{}\" is no synced id (a whole number)", args[at]));
    ids.push_back(*id);
  }
  if (!sign_in) return fail("not signed in");
  const std::string& board_id = args[1];
  Session session(pool, api, sign_in, varkel_client::platform::paths());
  auto* board = session.open(board_id);
  if (!board) return 1;
  if (!board->replica || !board->pending_status) return fail("arrange: the board has no canonical document");
  (void)session.boards.step();
  if (board->read_only) return fail("the board is read-only: " + board->last_message.value_or(""));
  std::vector<varkel_core::entity::EntityId> selected;
  for (const auto id : ids) {
    const auto entity = board->host->world.lookup_synced({id});
    if (!entity) return usage::wrong(kArrangeForm, fmt::format("no element with the synced id {} on {}", id, board_id));
    selected.push_back(*entity);
  }
  varkel_editor::host::selection_state::select_entities(*board->host, selected);
  const auto watch = watch_next_commit(session, board_id, *board);
  if (!run_arrangement(session.boards, operation, takes_value ? args[3] : std::string()))
    return fail(fmt::format("the link \"{}\" is refused: only http, https and mailto links are kept", args[3]));
  // Groups are committed at the end of the host's frame.
  (void)session.boards.step();
  board->host->flush_ui_events();
  const int status = report_commit(session, api, sign_in, board_id, *board, watch);
  if (status != 2) return status;
  const auto pending = board->pending_status->count.load();
  session.boards.close_board(board_id);
  if (pending == 0) return fail("the service neither took nor refused the edit in time");
  std::cout << fmt::format("kept offline ({} pending)\n", pending);
  return 0;
}

int converge(asio::thread_pool& pool, const std::string& api, const std::optional<SignIn>& sign_in,
             const std::vector<std::string>& args) {
  if (args.size() < 2) return usage::wrong("converge BOARD [--hold SECONDS]", "BOARD is missing");
  const auto hold_seconds = args.size() == 4 && args[2] == "--hold" ? parse_number(args[3]) : std::nullopt;
  if (args.size() != 2 && !(hold_seconds && *hold_seconds >= 0))
    return usage::wrong("converge BOARD [--hold SECONDS]", "--hold takes a number of SECONDS, 0 or more");
  if (!sign_in) return fail("not signed in");
  Session local(pool, api, sign_in, varkel_client::platform::paths());
  auto* board = local.open(args[1]);
  if (!board) return 1;
  if (!board->replica) return fail("converge: the board has no canonical document");
  if (hold_seconds) {
    hold(local, std::chrono::milliseconds(static_cast<std::int64_t>(*hold_seconds * 1000)));
    // The hold may have loaded the board again.
    board = local.boards.find(args[1]);
    if (!board) return fail("converge: the board could not be loaded again");
  }
  // The service's document alone, no cache, no pending edits, no session, and what a board
  // opened from it shows.
  const auto service_digests = [&]() -> std::optional<Digests> {
    Session remote(pool, api, sign_in, std::nullopt);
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
    if (!theirs) return fail("converge: the service's document could not be fetched");
    if (mine == *theirs || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(kPoll);
  }
  std::cout << fmt::format("board {}\nlocal {}\nservice board {}\nservice {}\n", mine.board, mine.document,
                           theirs->board, theirs->document);
  return mine == *theirs ? 0 : 2;
}

int changes(asio::thread_pool& pool, const std::string& api, const std::optional<SignIn>& sign_in,
            const std::vector<std::string>& args) {
  constexpr std::string_view kForm = "changes BOARD [--count N]";
  if (args.size() < 2) return usage::wrong(kForm, "BOARD is missing");
  if (args.size() > 2 && args[2] != "--count") return usage::wrong(kForm, fmt::format("unexpected argument \"{}\"", args[2]));
  if (args.size() == 3) return usage::wrong(kForm, "--count takes N, how many changes to print");
  if (args.size() > 4) return usage::wrong(kForm, fmt::format("unexpected argument \"{}\"", args[4]));
  const auto limit = args.size() == 4 ? parse_id(args[3]) : std::optional<std::uint64_t>();
  if (args.size() == 4 && !limit) return usage::wrong(kForm, fmt::format("N \"{}\" is no whole number", args[3]));
  if (!sign_in) return fail("not signed in");
  Session session(pool, api, sign_in, varkel_client::platform::paths());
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
