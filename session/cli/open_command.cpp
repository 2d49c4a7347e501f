#include "open_command.hpp"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include <varkel_base/json.hpp>
#include <varkel_board/render.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_core/yrs_map/canonical_rollback.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/snapshot_cache.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace varkel_session {

namespace asio = boost::asio;
using varkel_base::json::Json;

namespace {
// How long the drawn frame may wait for fonts and icons before it is taken as it is.
constexpr double kPngSettleMs = 10'000.0;
}  // namespace

std::string user_of(boost::asio::thread_pool& pool, const std::string& api, const std::string& token) {
  auto client = varkel_client::BoardClient::create(api, token);
  if (!client) return {};
  const auto me = asio::co_spawn(pool, varkel_client::auth::fetch_me(*client), asio::use_future).get();
  if (!me) return {};
  const auto user = varkel_client::auth::user_info(*me);
  return user ? user->id : std::string();
}

int open(boost::asio::thread_pool& pool, const std::string& api, const std::optional<std::string>& token,
         const std::vector<std::string>& args, bool json) {
  std::optional<std::filesystem::path> png;
  if (args.size() == 4 && args[2] == "--png") png = args[3];
  if (args.size() < 2 || (args.size() != 2 && !png)) {
    std::cerr << "usage: varkel-session open BOARD [--png OUT.png]\n";
    return 1;
  }
  const std::string& board_id = args[1];
  board_state::BoardState state(varkel_client::platform::paths());

  // While the service cannot be reached, the fetch is tried again after the module's pause;
  // a fetch the service answered and that still failed ends the command. The signed-in
  // user's id names the folder of the pending edits: without it nothing is fetched, so that a
  // service back from an outage never sees edits kept under no one's name.
  std::optional<fetched::Fetched> got;
  while (!got) {
    if (token && !state.auth()) {
      if (auto user = user_of(pool, api, *token); !user.empty()) state.set_auth(board_state::Auth{api, token, std::move(user)});
    }
    board_fetch::FetchFailure failed{board_fetch::FetchError{board_fetch::FetchError::UnknownUser{}}};
    if (!token || state.auth()) {
      auto result = asio::co_spawn(pool, board_fetch::fetch_state(state, board_id), asio::use_future).get();
      if (result) {
        got = std::move(*result);
        continue;
      }
      if (!board_fetch::unreachable(result.error().cause)) {
        std::cerr << fmt::format("varkel-session: fetch failed: {}\n", varkel_base::message(result.error()));
        return 1;
      }
      failed = std::move(result.error());
    }
    const auto failure = state.record_failure(board_id, std::move(failed));
    std::cerr << fmt::format("varkel-session: fetch failed: {}; again in {} ms\n", board_state::message(failure),
                             failure.retry_after.count());
    std::this_thread::sleep_for(failure.retry_after);
  }
  auto record = std::move(*got);
  const auto path = record.path;
  const auto fetch_ms = record.snapshot_ms;
  const auto grid = record.grid_type;
  const auto canonical = record.canonical;
  const bool live = record.realtime.has_value();
  const auto started = std::chrono::steady_clock::now();
  auto board = board_load::load_board(std::move(record), {state.paths(), ""});
  if (!board) {
    std::cerr << "varkel-session: build board " << board_id << " failed: " << varkel_base::message(board.error()) << '\n';
    return 1;
  }
  state.mark_loaded(board_id);
  const auto load_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // Framed at the host's own size, there being no window; nothing is shown moving there.
  if (board->first_view) (void)varkel_session::first_view::keep_framed(*board->host, *board->first_view);
  // The board drawn, fitted to its content again once its plugins settled: text measured
  // with its fonts may reach further than its boxes did.
  std::optional<std::string> drawn;
  if (png) {
    varkel_utils::net::local_tasks::LocalTaskSet tasks;
    const auto entered = tasks.enter();
    varkel_board::render::RenderOptions frame;
    frame.out = *png;
    frame.settle_ms = kPngSettleMs;
    const auto settled = varkel_board::render::draw_host(*board->host, tasks, frame);
    if (!settled) {
      std::cerr << "varkel-session: " << varkel_board::render::message(settled.error()) << '\n';
      return 1;
    }
    drawn = png->string();
  }
  const Json projection = varkel_core::yrs_map::canonical_rollback::state_from_world(board->host->world, *board->registry);
  const auto view = board->host->camera_rig.view();
  const std::string mode = canonical ? "canonical" : (live ? "plain" : "file");
  Json out{{"fetch", fetched::path_name(path)},
           {"fetch_ms", fetch_ms},
           {"load_ms", load_ms},
           {"mode", mode},
           {"generation", canonical ? canonical->base_generation : 0},
           {"seq", canonical ? canonical->next_seq : 0},
           {"entities", projection["entities"].size()},
           {"grid", grid},
           {"digest", snapshot_cache::sha256_prefix(projection.dump())},
           {"view", {{"x", view.x}, {"y", view.y}, {"zoom", view.zoom}}},
           {"png", drawn ? Json(*drawn) : Json(nullptr)}};
  if (json) {
    std::cout << varkel_base::json::dump(out) << '\n';
  } else {
    const std::string how = fmt::format("{}{}", path == fetched::FetchPath::Hit || path == fetched::FetchPath::Stale ? "cache " : "",
                                        fetched::path_name(path));
    std::cout << fmt::format("fetch: {} ({} ms)\nload: {} ms\nmode: {}\ngeneration: {}\nseq: {}\nelements: {}\ngrid: {}\ndigest: {}\n",
                             how, fetch_ms, load_ms, mode, out["generation"].get<std::int64_t>(),
                             out["seq"].get<std::int64_t>(), out["entities"].get<std::size_t>(), grid,
                             out["digest"].get<std::string>());
    std::cout << fmt::format("view: {} {} zoom {}\n", view.x, view.y, view.zoom);
    if (drawn) std::cout << fmt::format("png: {}\n", *drawn);
  }
  return 0;
}

}  // namespace varkel_session
