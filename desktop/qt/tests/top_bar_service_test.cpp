// The board's top bar through the bridge against the local service: zoom commands reach the
// drawn frame and the views' state, and a second user shows up among the online users; an icon
// chosen in the picker has its atlas fetched.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <QGuiApplication>

#include <varkel_base/testing/paths.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_desktop_qt/bridge.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_desktop_qt/client_calls.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/session_boards.hpp>
#include <varkel_desktop_qt/shell_state.hpp>
#include <varkel_shell/update.hpp>
#include <varkel_utils/net/asset_cache.hpp>

// POSIX leaves this declaration to the program. It has to stand outside the namespaces below, or
// it would name a different variable.
extern char** environ;

namespace varkel_desktop_qt {
namespace {

namespace fs = std::filesystem;
using varkel_shell::Message;
using varkel_shell::Tag;

// The size each frame is asked for; the zoom-to-fit check measures against half this width, 640.
constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

// The seed board's two coloured shapes: a yellow rectangle and a blue circle.
bool seed_colour(const std::uint8_t* pixel) {
  // Each channel may differ by at most 11, and alpha is ignored. Against red 255, a value of 244
  // passes and 243 does not. The bytes widen to int, so the difference may be negative.
  const auto near = [&](int r, int g, int b) {
    return std::abs(pixel[0] - r) < 12 && std::abs(pixel[1] - g) < 12 && std::abs(pixel[2] - b) < 12;
  };
  return near(0xFF, 0xD9, 0x66) || near(0x93, 0xC5, 0xFD);
}

// How many pixels show the shapes' colours, and how wide their box is.
struct Shapes {
  std::size_t pixels = 0;
  std::uint32_t width = 0;
};

// The box runs from the leftmost to the rightmost matching column over all rows, so the gap
// between the two shapes counts towards the width.
Shapes shapes_in(const BoardFrame& frame) {
  Shapes found;
  // Starts one past the last column, so the first match always lowers it.
  std::uint32_t left = frame.width;
  std::uint32_t right = 0;
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      // Rows are packed at four bytes a pixel: with width 1280, x 10 and y 2, the pixel starts at
      // byte (2 × 1280 + 10) × 4 = 10280. The cast makes the product size_t before it can overflow
      // 32 bits.
      if (!seed_colour(&frame.rgba[(static_cast<std::size_t>(y) * frame.width + x) * 4])) continue;
      ++found.pixels;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  // Without a match left is still the frame width and right is 0, and the unsigned subtraction
  // would wrap to a huge width. Columns 100 to 739 give 640.
  if (found.pixels > 0) found.width = right - left + 1;
  return found;
}

// Another user on the board: `varkel-session presence` signed in as Boris, ended by its id.
class SecondUser {
 public:
  // Signs in first and waits for that to finish, then starts the presence program in the
  // background. Both commands get the same settings, so the second can use the session file of the
  // first. A failure is reported but does not stop the constructor.
  SecondUser(const std::string& api, const fs::path& dir) {
    const auto program = varkel_base::testing::build_path("session/varkel-session").string();
    const std::string env = "VARKEL_API=" + api + " VARKEL_TOKEN_STORE=file VARKEL_SESSION_FILE=" +
                            (dir / "session.json").string() + " VARKEL_PASSWORD=boris-dev-password ";
    EXPECT_EQ(std::system((env + program + " login boris@example.test >/dev/null 2>&1").c_str()), 0);
    // With exec the shell is replaced by env and then by the program, so the stored id is the
    // program's own and the signal reaches it. The limit of 120 seconds outlasts the one-minute
    // wait for the user to appear.
    const std::string command = "exec env " + env + program + " presence b-roadmap --seconds 120 >/dev/null 2>&1";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  }
  ~SecondUser() {
    // If nothing was started the id is still -1, and kill with -1 would signal every process this
    // one may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would signal and wait for the same process a second time, when its id may already
  // belong to another.
  SecondUser(const SecondUser&) = delete;
  SecondUser& operator=(const SecondUser&) = delete;

 private:
  pid_t pid_ = -1;
};

// Wires the real update function, board session and client calls to a local service, as one
// signed-in user. Messages posted to the bridge change the App, whose changes refresh `state`; the
// session's zoom and user list reach `state` separately, through frames_until. A test therefore
// has to keep running frames for anything to progress.
class TopBarOnService : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt reads the platform name when the application is constructed, so this comes first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A process may hold one application object, so the first test creates it and later ones reuse
    // it. It keeps references to argc and argv, which are static for that reason.
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "top_bar_service_test";
      static char* argv[] = {name, nullptr};
      static QGuiApplication application(argc, argv);
    }
    auto client = varkel_client::BoardClient::create(service.url());
    ASSERT_TRUE(client.has_value());
    ASSERT_TRUE(varkel_client::testing::run(
                    varkel_client::auth::login(*client, "anna@example.test", "anna-dev-password"))
                    .has_value());
    ASSERT_TRUE(client->token().has_value());
    // The token goes to the session here and to the App below; each side makes its own calls to
    // the service.
    session.set_auth(service.url(), *client->token());
    session.set_user("u-anna", "Anna");
    varkel_shell::App app;
    app.config.api_base = service.url();
    app.sign_in.token = client->token();
    app.sign_in.auth = varkel_shell::AuthState::SignedIn;
    bridge = std::make_unique<Bridge>(
        std::move(app),
        Core{[this](varkel_shell::App& state, Message message) {
               return varkel_shell::update(state, std::move(message), varkel_shell::UpdateContext{clock});
             },
             [](const varkel_shell::App&) { return varkel_shell::Subscriptions{}; }, &session},
        calls);
    bridge->set_on_changed([this](const varkel_shell::App& now) { state.refresh(now); });
  }
  // Removes the files of both users. A SecondUser is local to its test body, so its process has
  // ended by now.
  void TearDown() override { fs::remove_all(dir); }

  // Frames until the condition holds, for at most a minute, the top bar brought up to date
  // after each. A drawn frame is published once its pixels are back, as the window polls for
  // them: no later frame need come to publish it.
  template <class Condition>
  bool frames_until(Condition done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
      // One round handles answers waiting in the event loop, steps the session, collects finished
      // pixels and only then updates the top bar, so the condition sees this round's values.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      session.step(kWidth, kHeight, 1.0f);
      session.poll_frame();
      state.set_board_top_bar({session.zoom_percent(), session.online_users(), session.remote_cursors_visible()});
      if (done()) return true;
    }
    return false;
  }
  // The next frame drawn after the message.
  std::shared_ptr<const BoardFrame> frame_after(Message message) {
    // A frame drawn before the message and shown after it is not its answer.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (session.frame_awaited() && std::chrono::steady_clock::now() < end) session.poll_frame();
    EXPECT_FALSE(session.frame_awaited());
    // Frame numbers grow, so a larger one than this marks a new frame; 0 stands in when none has
    // been shown yet.
    const auto before = session.frame() ? session.frame()->number : 0;
    bridge->post(std::move(message));
    EXPECT_TRUE(frames_until([&] { return session.frame() && session.frame()->number > before; }));
    return session.frame();
  }

  // The order of these members matters: calls is built from the session's state, and the bridge,
  // which uses most of the others, comes last so that it is destroyed first.
  varkel_client::testing::Service service;
  // The process id keeps runs going on at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("varkel-top-bar-" + std::to_string(::getpid()));
  WallClock clock;
  SessionBoards session{varkel_client::platform::Paths{dir / "a" / "session.json", dir / "a" / "auth.token",
                                                       dir / "a" / "pending", dir / "a" / "snapshots"},
                        clock};
  ClientCalls calls{session.state()};
  ShellState state;
  std::unique_ptr<Bridge> bridge;
};

TEST_F(TopBarOnService, ZoomReachesTheFrameAndASecondUserTheOnlineList) {
  bridge->post(Message::make<Tag::OpenBoard>(varkel_shell::BoardRef{"b-roadmap", "Roadmap"}));
  ASSERT_TRUE(frames_until([&] { return session.active_built() && session.frame() != nullptr; }));

  const auto at_one = frame_after(Message::make<Tag::ZoomReset>());
  ASSERT_TRUE(frames_until([&] { return state.top_bar()->zoom_percent() == 100; }));
  const auto larger = frame_after(Message::make<Tag::ZoomIn>());
  ASSERT_TRUE(frames_until([&] { return state.top_bar()->zoom_percent() == 125; }));
  ASSERT_TRUE(at_one && larger);
  // Going from 100 to 125 percent scales areas by 1.25 × 1.25, about 1.56; the check asks only for
  // more pixels, as part of a shape may leave the frame.
  EXPECT_GT(shapes_in(*larger).pixels, shapes_in(*at_one).pixels);

  const auto fitted = frame_after(Message::make<Tag::ZoomFit>());
  ASSERT_TRUE(fitted);
  EXPECT_GT(shapes_in(*fitted).width, kWidth / 2);

  const SecondUser boris(service.url(), dir / "b");
  // Two users are Anna, signed in by the fixture, and Boris.
  ASSERT_TRUE(frames_until([&] { return state.top_bar()->online_users().size() == 2; }));
  const auto users = state.top_bar()->online_users();
  // The command-line client announces its signed-in user's name, as the window does.
  const auto named = std::ranges::any_of(users, [](const QVariant& user) {
    const auto fields = user.toMap();
    return fields.value(QStringLiteral("userId")).toString() == QStringLiteral("u-boris") &&
           fields.value(QStringLiteral("name")).toString() == QStringLiteral("boris");
  });
  EXPECT_TRUE(named);
}

TEST_F(TopBarOnService, AFillChosenInTheToolbarReachesAnotherClient) {
  // The value is 4294967297. The 1 is widened to 64 bits before the shift, which would not fit an
  // int. It serves both to select the rectangle and to look up its records below.
  constexpr std::uint64_t kRectangle = (std::uint64_t{1} << 32) | 1;
  bridge->post(Message::make<Tag::OpenBoard>(varkel_shell::BoardRef{"b-roadmap", "Roadmap"}));
  ASSERT_TRUE(frames_until([&] { return session.active_built() && session.frame() != nullptr; }));
  bridge->post(Message::make<Tag::SelectById>(varkel_shell::SyncedId{kRectangle}));
  ASSERT_TRUE(frames_until([&] {
    // The fixture's subscriptions are empty, so no timer sends ticks; the test posts one each
    // round until the selection shows up in the App.
    bridge->post(Message::make<Tag::Tick>());
    return bridge->app().selection.current.has_value();
  }));
  bridge->post(Message::make<Tag::SelFillColor>(varkel_shell::Color{"#FF5722"}));

  // Another client reads the board from the service alone.
  const auto fill_elsewhere = [&]() -> std::string {
    // Starts from an empty board state on each call, so a fill found here must have come through
    // the service. A failed sign-in, fetch or load gives an empty string, and the loop below
    // simply tries again.
    varkel_session::board_state::BoardState other(std::nullopt);
    auto client = varkel_client::BoardClient::create(service.url());
    if (!client || !varkel_client::testing::run(varkel_client::auth::login(*client, "boris@example.test", "boris-dev-password")))
      return {};
    other.set_auth(varkel_session::board_state::Auth{service.url(), client->token(), "u-boris"});
    auto record = varkel_client::testing::run(varkel_session::board_fetch::fetch_state(other, "b-roadmap"));
    if (!record) return {};
    record->realtime.reset();
    auto loaded = varkel_session::board_load::load_board(std::move(*record), {std::nullopt, ""});
    if (!loaded || !loaded->replica) return {};
    const auto& records = loaded->replica->known().at(kRectangle);
    const auto shape = records.find("shape");
    return shape == records.end() ? std::string() : shape->second.value("fill", "");
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::string seen;
  while (std::chrono::steady_clock::now() < end && seen != "#FF5722") {
    (void)frames_until([] { return true; });
    seen = fill_elsewhere();
  }
  // After a timeout this prints the last fill read.
  EXPECT_EQ(seen, "#FF5722");
}

TEST_F(TopBarOnService, AnIconChosenInThePickerHasItsAtlasFetched) {
  // The program's assets come from where its service is, as here.
  varkel_utils::net::asset_cache::set_asset_base(service.url());
  // The asset base is global to the process. The destructor clears it even when an ASSERT returns
  // early, so later tests do not ask a service that has stopped.
  struct Unset {
    ~Unset() { varkel_utils::net::asset_cache::set_asset_base(""); }
  } unset;
  constexpr const char* kIcons = "/assets/svg/icons.atlas";
  bridge->post(Message::make<Tag::OpenBoard>(varkel_shell::BoardRef{"b-roadmap", "Roadmap"}));
  ASSERT_TRUE(frames_until([&] { return session.active_built() && session.frame() != nullptr; }));
  // Makes the check below meaningful: a request seen later was caused by placing the icon, not by
  // opening the board.
  ASSERT_TRUE(service.requests(kIcons).empty()) << "no icon on the board: the icons' atlas is not asked for yet";

  bridge->post(Message::make<Tag::SvgPlace>(varkel_shell::Id{"star"}));
  EXPECT_TRUE(frames_until([&] {
    const auto asked = service.requests(kIcons);
    // A logged request without a status counts as 0, so the wait goes on until the first one was
    // answered with success.
    return !asked.empty() && asked[0].value("status", 0) == 200;
  }));
}

}  // namespace
}  // namespace varkel_desktop_qt
