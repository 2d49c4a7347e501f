/*
 * Runs a board's realtime session as a stream of JSON lines, and lists the commits kept in its
 * pending file. For the stream, the newest sequence numbers are fetched first, then the realtime
 * task runs on a strand of the pool while three threads, the caller's among them, drain its queues
 * and print. An interrupt drops the sending end of the outgoing queue, which tells the task to
 * finish; the drain loops end when their queues give nothing more. The listing uses no network and
 * finds its file by the same service, user and board as the stream does.
 */
#include "realtime_commands.hpp"

#include <csignal>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include <varkel_base/overloaded.hpp>
#include <varkel_client/board_data.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_client/realtime/session.hpp>
#include <varkel_session/snapshot_cache.hpp>

#include "usage.hpp"

namespace varkel_session {
namespace {

namespace asio = boost::asio;
namespace rt = varkel_client::realtime;
using varkel_client::Outcome;
using Json = varkel_base::json::Json;
using varkel_client::token_store::SignIn;

// Blocks the calling thread until the coroutine is done and rethrows what it threw. Calling it
// from one of the pool's own threads could wait forever, as that thread may be the one the
// coroutine needs.
template <class T>
T await(asio::thread_pool& pool, asio::awaitable<T> task) {
  return asio::co_spawn(pool, std::move(task), asio::use_future).get();
}

struct Start {
  std::int64_t last_seq = 0;
  std::optional<rt::CanonicalCursor> canonical;
};

// Where the board is now: its newest event, and in canonical mode its document base.
asio::awaitable<Outcome<Start>> board_start(std::string api, std::optional<std::string> token, std::string board,
                                            bool canonical) {
  auto client = varkel_client::BoardClient::create(api, token);
  if (!client) co_return std::unexpected(client.error());
  auto events = co_await varkel_client::board_data::fetch_all_events_with_gap(*client, board, 0);
  if (!events) co_return std::unexpected(events.error());
  Start start{events->highest, std::nullopt};
  if (!canonical) co_return start;
  varkel_client::request::Request request;
  request.url = client->url({std::string_view("boards"), std::string_view(board), std::string_view("yrs"),
                             std::string_view("base")});
  // Only the answer's two headers are used. If either cannot be read, the whole start fails, since
  // the canonical cursor needs both the sequence number and the generation.
  auto base = co_await client->call(std::move(request), "base");
  if (!base) co_return std::unexpected(base.error());
  auto seq = varkel_client::header_i64(*base, "x-base-seq");
  if (!seq) co_return std::unexpected(seq.error());
  auto generation = varkel_client::header_i64(*base, "x-base-generation");
  if (!generation) co_return std::unexpected(generation.error());
  start.canonical = rt::CanonicalCursor{*seq, *generation};
  co_return start;
}

// The visitor has one case per kind of update and no catch-all, so a kind added to the variant
// does not compile until it gets its own line format.
Json remote_json(const rt::RemoteUpdate& update) {
  return std::visit(
      varkel_base::Overloaded{
          [](const rt::remote::Commands& u) {
            return Json{{"remote", "commands"}, {"commands", varkel_core::world_command::list_to_json(u.commands)}};
          },
          [](const rt::remote::DocumentUpdate& u) {
            return Json{{"remote", "document_update"}, {"seq", u.seq}, {"bytes", u.update.size()}};
          },
          [](const rt::remote::Rejected& u) {
            return Json{{"remote", "rejected"},
                        {"reason", u.reason},
                        {"client_event_id", u.client_event_id ? Json(*u.client_event_id) : Json(nullptr)}};
          },
          [](const rt::remote::IdOrdinal& u) { return Json{{"remote", "id_ordinal"}, {"ordinal", u.ordinal}}; },
          [](const rt::remote::Rebootstrap&) { return Json{{"remote", "rebootstrap"}}; },
          [](const rt::remote::Refused& u) { return Json{{"remote", "refused"}, {"status", u.status}, {"text", u.text}}; },
      },
      update);
}

Json online_json(const std::vector<rt::OnlineUser>& users) {
  Json list = Json::array();
  for (const auto& user : users) {
    list.push_back({{"user_id", user.user_id},
                    {"display_name", user.display_name},
                    {"profile_picture_url", user.profile_picture_url ? Json(*user.profile_picture_url) : Json(nullptr)}});
  }
  return Json{{"online", std::move(list)}};
}

}  // namespace

int watch(asio::thread_pool& pool, const std::string& api, const std::optional<SignIn>& sign_in,
          const std::vector<std::string>& args) {
  constexpr std::string_view kForm = "watch BOARD [--plain] [--preview JSON]";
  if (args.size() < 2) return usage::wrong(kForm, "BOARD is missing");
  const std::string board = args[1];
  bool plain = false;
  std::optional<Json> preview;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--plain") {
      plain = true;
    } else if (args[i] == "--preview") {
      if (i + 1 == args.size()) return usage::wrong(kForm, "--preview takes JSON, the preview's payload");
      auto parsed = varkel_base::json::parse(args[++i]);
      if (!parsed) return usage::wrong(kForm, "--preview: " + parsed.error().message);
      preview = std::move(*parsed);
    } else {
      return usage::wrong(kForm, fmt::format("unexpected argument \"{}\"", args[i]));
    }
  }
  const auto token = sign_in ? std::optional(sign_in->token) : std::nullopt;
  const auto start = await(pool, board_start(api, token, board, !plain));
  if (!start) {
    std::cerr << "varkel-session: " << varkel_client::message(start.error()) << '\n';
    return 1;
  }
  std::string user_name;
  // A failed lookup is no error here: the name stays empty and realtime_display_name is given
  // that.
  if (token) {
    if (auto me = await(pool, varkel_client::network::fetch_me(api, token))) user_name = me->username;
  }
  rt::RealtimeConfig config;
  config.api_base = api;
  config.board_id = board;
  config.token = token;
  config.session_id = varkel_client::new_session_id();
  config.display_name = rt::realtime_display_name(user_name);
  // Built from fields set above, so the session id and display name must be filled in before this
  // line.
  config.ws_url = rt::realtime_url(api, board, config.session_id, config.display_name, !plain);
  if (!plain && sign_in) {
    config.pending_path = snapshot_cache::pending_path(varkel_client::platform::paths(), api, sign_in->user_id, board);
  }
  config.canonical = start->canonical;
  config.last_seq = start->last_seq;

  auto [task_ends, board_ends] = rt::make_realtime_queues();
  // Held in an optional so that the signal handler can destroy the sender while the other queue
  // ends stay in use.
  std::optional<rt::Sender<rt::Outgoing>> outgoing(std::move(board_ends.outgoing));
  // Guards `outgoing`, which is used from the caller's thread, the online thread and the strand.
  // The empty test and the push must share one lock, or the sender could be reset between them.
  std::mutex outgoing_lock;
  // The preview goes again whenever someone comes, so that newcomers see it too.
  const auto send_preview = [&] {
    std::lock_guard lock(outgoing_lock);
    if (preview && outgoing) outgoing->push(rt::Preview{*preview});
  };
  send_preview();
  auto strand = asio::make_strand(pool);
  auto done = asio::co_spawn(strand, rt::run_realtime(std::move(config), std::move(task_ends)), asio::use_future);

  // An interrupt is the board closing: the task saves what it holds and ends.
  asio::signal_set signals(strand, SIGINT, SIGTERM);
  // Fulfilled exactly once, because the wait is armed once and its handler runs either for a
  // signal or, with an error code, for the cancel below.
  std::promise<void> signal_handled;
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) {
      std::lock_guard lock(outgoing_lock);
      outgoing.reset();
    }
    signal_handled.set_value();
  });

  std::mutex out;
  const auto line = [&out](const Json& value) {
    std::lock_guard lock(out);
    std::cout << varkel_base::json::dump(value) << std::endl;
  };
  // Both threads use this frame's locals by reference. Being declared after those, they are
  // destroyed, and so joined, before them; the join lasts until pop_wait returns nothing.
  std::jthread presence([&] {
    while (auto pair = board_ends.presence.pop_wait()) line({{"presence", {{"user_id", pair->first}, {"payload", pair->second}}}});
  });
  std::jthread online([&] {
    while (auto users = board_ends.online.pop_wait()) {
      line(online_json(*users));
      send_preview();
    }
  });
  while (auto update = board_ends.remote.pop_wait()) line(remote_json(*update));
  done.get();
  // The signal handler and the cancel both refer to this frame: both have run before it goes.
  std::promise<void> cancelled;
  // Posted to the strand the handler runs on, because a signal_set must not be used from two
  // threads at once. After an interrupt there is no wait left to cancel, and this does nothing.
  asio::post(strand, [&signals, &cancelled] {
    signals.cancel();
    cancelled.set_value();
  });
  cancelled.get_future().wait();
  // When the task ended by itself, it is the cancel that makes the handler run; without it this
  // wait would never return.
  signal_handled.get_future().wait();
  return 0;
}

int pending(const std::string& api, const std::optional<SignIn>& sign_in, const std::vector<std::string>& args, bool json) {
  // The optional holds the exit status of a refusal. "pending" alone reports BOARD missing;
  // "pending b x" reports "x" as unexpected.
  if (const auto wrong = usage::check_count(args, "pending BOARD", {"BOARD"})) return *wrong;
  // The edits are kept per user: without the user's id the right file is unknown.
  if (!sign_in) {
    std::cerr << "varkel-session: not signed in\n";
    return 1;
  }
  if (sign_in->user_id.empty()) {
    std::cerr << "varkel-session: the signed-in user is unknown (the service did not say who it is)\n";
    return 1;
  }
  const auto path = snapshot_cache::pending_path(varkel_client::platform::paths(), api, sign_in->user_id, args[1]);
  if (!path) {
    std::cerr << "varkel-session: no place for the pending file\n";
    return 1;
  }
  const auto queue = rt::read_pending(*path);
  if (json) {
    std::cout << rt::pending_text(queue) << '\n';
    return 0;
  }
  // Three fields separated by tabs, such as "-", the event type and "generation 7" for a commit
  // without a client event id. An empty queue prints nothing and still exits with 0.
  for (const auto& commit : queue) {
    std::cout << fmt::format("{}\t{}\t{}\n", commit.client_event_id.value_or("-"), commit.event_type,
                             commit.yrs ? fmt::format("generation {}", commit.yrs->base_generation) : "no update");
  }
  return 0;
}

}  // namespace varkel_session
