// A seed user's sign-in through the application, from the form's submit to the board list in
// the views' state, against the client's sign-in and board-list calls made directly, in the
// same run on the local service holding 500 boards for the user. Medians of alternating rounds.
// One line:
//   desktop sign_in boards=500 ms=<t> client_ms=<t> ratio=<ms/client_ms>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>

#include <varkel_base/clock.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/home.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_desktop_qt/bridge.hpp>
#include <varkel_desktop_qt/client_calls.hpp>
#include <varkel_desktop_qt/shell_state.hpp>
#include <varkel_shell/subscriptions.hpp>
#include <varkel_shell/update.hpp>

namespace {

using Clock = std::chrono::steady_clock;
using varkel_shell::Message;
using varkel_shell::Tag;

constexpr int kBoards = 500;
constexpr int kRounds = 7;
const std::string kEmail = "anna@example.test";
const std::string kPassword = "anna-dev-password";

double millis(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> samples) {
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

// One sign-in through a fresh application: submit, then events until the list is in the state.
double through_the_application(const std::string& api, varkel_desktop_qt::ClientCalls& calls) {
  varkel_base::clock::SteadyClock clock;
  varkel_shell::NoBoards session;
  varkel_desktop_qt::Core core{
      [&](varkel_shell::App& app, Message message) {
        return varkel_shell::update(app, std::move(message), varkel_shell::UpdateContext{clock});
      },
      [&](const varkel_shell::App& app) {
        return varkel_shell::subscriptions(app, varkel_shell::TickInputs{clock.now_ms(), session.activity()});
      }, &session};
  varkel_shell::App app;
  app.config.api_base = api;
  app.sign_in.auth = varkel_shell::AuthState::SignedOut;
  varkel_desktop_qt::Bridge bridge(std::move(app), core, calls);
  varkel_desktop_qt::ShellState state;
  bridge.set_on_changed([&](const varkel_shell::App& now) { state.refresh(now); });
  bridge.start(varkel_shell::Task::none());
  bridge.post(Message::make<Tag::LoginEmailInput>(varkel_shell::Text{kEmail}));
  bridge.post(Message::make<Tag::LoginPwInput>(varkel_shell::Text{kPassword}));
  QCoreApplication::processEvents();
  const auto start = Clock::now();
  bridge.post(Message::make<Tag::LoginSubmit>());
  while (!state.home_page()->boards_loaded()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const double ms = millis(start, Clock::now());
  if (bridge.app().home.boards->size() < static_cast<std::size_t>(kBoards)) return -1.0;
  return ms;
}

double through_the_client(const std::string& api) {
  const auto start = Clock::now();
  auto token = varkel_client::testing::run(varkel_client::network::login_email(api, kEmail, kPassword));
  if (!token) return -1.0;
  auto boards = varkel_client::testing::run(varkel_client::network::fetch_board_list(api, *token));
  if (!boards || boards->size() < static_cast<std::size_t>(kBoards)) return -1.0;
  return millis(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Nothing of the runs is kept.
  ::setenv("VARKEL_SESSION_FILE", "", 1);
  QGuiApplication application(argc, argv);

  varkel_client::testing::Service service;
  const std::string api = service.url();
  auto client = varkel_client::BoardClient::create(api);
  if (!client || !varkel_client::testing::run(varkel_client::auth::login(*client, kEmail, kPassword))) return 1;
  // The seed's two boards and enough more to make 500.
  for (int i = 2; i < kBoards; ++i) {
    auto made = varkel_client::testing::run(
        varkel_client::home::create_board(*client, "Board " + std::to_string(i), "p-studio", "private"));
    if (!made) return 1;
  }

  varkel_desktop_qt::ClientCalls calls(varkel_session::board_state::BoardState(std::nullopt));
  std::vector<double> app_ms;
  std::vector<double> client_ms;
  for (int round = 0; round < kRounds; ++round) {
    app_ms.push_back(through_the_application(api, calls));
    client_ms.push_back(through_the_client(api));
    if (app_ms.back() < 0.0 || client_ms.back() < 0.0) return 1;
  }
  const double ms = median(app_ms);
  const double bare = median(client_ms);
  std::printf("desktop sign_in boards=%d ms=%.1f client_ms=%.1f ratio=%.2f\n", kBoards, ms, bare,
              bare > 0.0 ? ms / bare : 0.0);
  return 0;
}
