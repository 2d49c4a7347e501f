// A board of 10,000 elements as users fill one (filled rectangles, a tenth with text, bound
// connectors) opened in a 1280 x 720 window through the application's core, as a click on its
// row opens it: fetched from the local board service, built and drawn. The whole load, from the
// click to the window's swap that shows the board's first picture, against the longest time the
// user-interface thread did not answer meanwhile (the largest gap between the turns of a 1 ms
// timer on it); the click to the swap of the last picture before two quiet seconds; then the
// window's swaps in one idle second of frame requests. Then another client of the same user moves one element of a
// small board open in the window, again and again while it is quiet: each move from the edit in
// that client to the window's swap that shows it. (On the large board the local service's own
// check of each update, a copy of the whole document, would be measured instead.)
//   desktop open entities=10000 load_ms=<t> longest_stall_ms=<t> ratio=<longest_stall_ms/load_ms>
//     settled_ms=<t> idle_draws=<n>
//   desktop remote_move moves=20 median_ms=<t> max_ms=<t>
// Without an X server the window is Qt's offscreen one, drawn by Qt Quick's software renderer.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include "bench_timing.hpp"

#include <varkel_base/json.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/home.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_desktop_qt/board_surface.hpp>
#include <varkel_desktop_qt/bridge.hpp>
#include <varkel_desktop_qt/client_calls.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/session_boards.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/lifecycle.hpp>
#include <varkel_shell/subscriptions.hpp>
#include <varkel_shell/update.hpp>
#include <varkel_utils/net/asset_cache.hpp>

namespace {

namespace fs = std::filesystem;
using varkel_desktop_bench::Clock;
using varkel_desktop_bench::median;
using varkel_desktop_bench::ms_between;
using varkel_desktop_bench::spin_until;
using varkel_base::json::Json;
using varkel_shell::Message;
using varkel_shell::Tag;

constexpr int kEntities = 10000;
constexpr int kMoves = 20;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
const std::string kBoard = "b-sketches";

const std::string kUser = "u-anna";

varkel_client::platform::Paths folders(const fs::path& dir) {
  return {dir / "session.json", dir / "auth.token", dir / "pending", dir / "snapshots"};
}

int fail(const char* why) {
  std::fprintf(stderr, "desktop_bench_open: %s\n", why);
  return 1;
}

// The other client: the same board live on a thread of its own, stepped every millisecond,
// moving one element when asked.
class Mover {
 public:
  Mover(std::string api, std::string token, fs::path dir, std::string board_id, std::uint64_t element)
      : api_(std::move(api)), token_(std::move(token)), dir_(std::move(dir)), board_id_(std::move(board_id)), element_(element),
        thread_([this] { run(); }) {}
  ~Mover() {
    stop_ = true;
    thread_.join();
  }

  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] bool failed() const { return failed_; }
  // Move `number` (from 1): returns at once; its time is `moved_at` once `moved` says so.
  void move(int number) { asked_ = number; }
  [[nodiscard]] int moved() const { return moved_; }
  [[nodiscard]] Clock::time_point moved_at() const { return Clock::time_point(Clock::duration(moved_at_.load())); }

 private:
  void run() {
    varkel_session::board_state::BoardState state(folders(dir_));
    state.set_auth(varkel_session::board_state::Auth{api_, token_, kUser});
    varkel_session::event_routing::RoutingConfig config;
    varkel_session::lifecycle::Boards boards(state, config);
    auto record = varkel_client::testing::run(varkel_session::board_fetch::fetch_state(state, board_id_));
    if (!record) {
      failed_ = true;
      return;
    }
    auto board = varkel_session::board_load::load_board(std::move(*record), {state.paths(), "Mover"});
    if (!board) {
      failed_ = true;
      return;
    }
    boards.add(std::move(*board));
    boards.set_active(board_id_);
    ready_ = true;
    while (!stop_) {
      boards.step();
      if (const int number = asked_; number > moved_) {
        auto& host = *boards.find(board_id_)->host;
        varkel_core::world_command::WorldCommand command;
        command.value = varkel_core::world_command::SetComponent{
            *host.world.lookup_synced({element_}),
            Json{{"type", "transform"}, {"position", {20.0 * number, 0.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}};
        moved_at_ = Clock::now().time_since_epoch().count();
        host.apply_world_commands(std::span(&command, 1));
        moved_ = number;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::string api_;
  std::string token_;
  fs::path dir_;
  std::string board_id_;
  std::uint64_t element_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> asked_{0};
  std::atomic<int> moved_{0};
  std::atomic<Clock::rep> moved_at_{0};
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
  } else if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) {
    qputenv("QSG_RHI_BACKEND", "opengl");
  }
  QGuiApplication application(argc, argv);

  varkel_client::testing::Service service;
  const std::string api = service.url();
  auto client = varkel_client::BoardClient::create(api);
  if (!client || !varkel_client::testing::run(varkel_client::auth::login(*client, "anna@example.test", "anna-dev-password")))
    return fail("no sign-in");
  service.control("POST", "/_control/boards/" + kBoard + "/generate",
                  {{"entities", kEntities}, {"labelled", true}, {"snapshot", true}});
  // A board of one element to move.
  const auto small = varkel_client::testing::run(varkel_client::home::create_board(*client, "Small", "p-studio", "private"));
  if (!small) return fail("no small board");
  const std::string small_board = small->id;
  const auto element =
      service.control("POST", "/_control/boards/" + small_board + "/generate", {{"entities", 1}})["first_id"].get<std::uint64_t>();
  const std::string token = *client->token();
  const fs::path root = fs::temp_directory_path() / ("varkel-open-bench-" + std::to_string(::getpid()));

  Mover mover(api, token, root / "mover", small_board, element);
  if (!spin_until([&] { return mover.ready() || mover.failed(); }) || mover.failed()) return fail("the mover never opened the board");

  // Fonts and atlases come from the service, as the program has them.
  varkel_utils::net::asset_cache::set_asset_base(api);
  varkel_desktop_qt::WallClock clock;
  varkel_desktop_qt::SessionBoards session(folders(root / "window"), clock);
  session.set_auth(api, token);
  session.set_user(kUser, "Bench");
  varkel_desktop_qt::ClientCalls calls(session.state());
  varkel_desktop_qt::Core core{
      [&](varkel_shell::App& app, Message message) {
        return varkel_shell::update(app, std::move(message), varkel_shell::UpdateContext{clock});
      },
      [&](const varkel_shell::App& app) {
        return varkel_shell::subscriptions(app, varkel_shell::TickInputs{clock.now_ms(), session.activity()});
      }, &session};
  varkel_shell::App app;
  app.config.api_base = api;
  app.sign_in.token = token;
  app.sign_in.auth = varkel_shell::AuthState::SignedIn;
  varkel_desktop_qt::Bridge bridge(std::move(app), std::move(core), calls);

  QQuickWindow window;
  window.resize(kWidth, kHeight);
  auto* surface = new varkel_desktop_qt::BoardSurface(window.contentItem());
  surface->setSize(QSizeF(kWidth, kHeight));
  surface->set_board(&session);
  bridge.set_on_changed([surface](const varkel_shell::App&) { surface->request_frame(); });
  std::atomic<int> swaps{0};
  std::atomic<Clock::rep> swapped_at{0};
  QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [&] {
        swapped_at = Clock::now().time_since_epoch().count();
        ++swaps;
      },
      Qt::DirectConnection);
  window.show();
  bridge.start(varkel_shell::Task::none());
  if (!spin_until([&] { return window.isExposed(); })) return fail("the window never showed");

  // The user-interface thread's answers: the largest gap between two turns of the timer.
  auto last_turn = Clock::now();
  double longest_gap = 0.0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    longest_gap = std::max(longest_gap, ms_between(last_turn, now));
    last_turn = now;
  });
  probe.start(1);
  const auto swap_time = [&] { return Clock::time_point(Clock::duration(swapped_at.load())); };
  const auto published = [&] { return session.frame() ? session.frame()->number : 0; };

  QCoreApplication::processEvents();
  last_turn = Clock::now();
  longest_gap = 0.0;
  const auto clicked = Clock::now();
  bridge.post(Message::make<Tag::OpenBoard>(varkel_shell::BoardRef{kBoard, "Bench"}));
  int swaps_at_frame = 0;
  if (!spin_until([&] {
        if (published() == 0) return false;
        if (swaps_at_frame == 0) swaps_at_frame = swaps + 1;
        return swaps >= swaps_at_frame;
      }))
    return fail("the board was never shown");
  const double load_ms = ms_between(clicked, swap_time());
  const double stall_ms = longest_gap;
  const auto settled = varkel_desktop_bench::settle(published, [&] { return swaps.load(); }, swap_time, 2000.0,
                                                    std::chrono::minutes(5));
  if (!settled) return fail("the board never settled");
  // The program's own frame requests go on while nothing changes.
  const int idle_from = swaps;
  const auto idle_until = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < idle_until) {
    surface->request_frame();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
  }
  std::printf("desktop open entities=%d load_ms=%.0f longest_stall_ms=%.0f ratio=%.3f settled_ms=%.0f idle_draws=%d\n",
              kEntities, load_ms, stall_ms, load_ms > 0 ? stall_ms / load_ms : 0.0, ms_between(clicked, *settled),
              swaps - idle_from);
  std::fflush(stdout);

  bridge.post(Message::make<Tag::OpenBoard>(varkel_shell::BoardRef{small_board, "Small"}));
  if (!spin_until([&] { return session.active_built() && published() > 0; })) return fail("the small board was never shown");
  // Each move on a quiet board: nothing drawn for half a second before it.
  std::vector<double> moves;
  for (int number = 1; number <= kMoves; ++number) {
    auto quiet_from = Clock::now();
    auto last = published();
    if (!spin_until([&] {
          if (published() != last) {
            last = published();
            quiet_from = Clock::now();
          }
          return ms_between(quiet_from, Clock::now()) > 500.0;
        }))
      return fail("the board never went quiet");
    const auto before = published();
    mover.move(number);
    int swaps_after_frame = 0;
    if (!spin_until([&] {
          if (published() == before) return false;
          if (swaps_after_frame == 0) swaps_after_frame = swaps + 1;
          return swaps >= swaps_after_frame;
        }) ||
        mover.moved() < number)
      return fail("a move was never shown");
    moves.push_back(ms_between(mover.moved_at(), swap_time()));
  }
  fs::remove_all(root);
  std::printf("desktop remote_move moves=%d median_ms=%.0f max_ms=%.0f\n", kMoves, median(moves),
              *std::ranges::max_element(moves));
  return 0;
}
