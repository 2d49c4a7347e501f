// The task card's dictionaries through the bridge against the local service: the messages a
// status panel sends run through the update function, their calls on the pool, their answers
// back as messages.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include <varkel_base/clock.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_desktop_qt/bridge.hpp>
#include <varkel_desktop_qt/client_calls.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/update.hpp>

namespace varkel_desktop_qt {
namespace {

namespace shell = varkel_shell;
using shell::Message;
using shell::Tag;

// The event loop run until the condition holds; false after a minute.
bool process_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The method and path of every request the service logged, in order.
std::vector<std::string> logged(const varkel_client::testing::Service& service) {
  std::vector<std::string> out;
  for (const auto& request : service.requests())
    out.push_back(request["method"].get<std::string>() + " " + request["path"].get<std::string>());
  return out;
}

TEST(TaskCardBridgeTest, ANewStatusIsCreatedInTheBoardsProjectAndTheDictionariesReload) {
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "task_card_bridge_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
  }
  varkel_client::testing::Service service;
  const auto token = varkel_client::testing::run(
      varkel_client::network::login_email(service.url(), "anna@example.test", "anna-dev-password"));
  ASSERT_TRUE(token);

  shell::App app;
  app.config.api_base = service.url();
  app.sign_in.token = *token;
  app.sign_in.auth = shell::AuthState::SignedIn;
  app.tabs.open = {shell::Tab{std::nullopt, "Home"}, shell::Tab{"b-roadmap", "Roadmap"}};
  app.tabs.active = 1;
  varkel_base::clock::SteadyClock clock;
  shell::NoBoards session;
  ClientCalls calls{varkel_session::board_state::BoardState(std::nullopt)};
  Bridge bridge(std::move(app),
                Core{[&](shell::App& state, Message message) {
                       return shell::update(state, std::move(message), shell::UpdateContext{clock});
                     },
                     [](const shell::App&) { return shell::Subscriptions{}; }, &session},
                calls);

  // The status panel opened without a card: the board's project and its dictionaries load.
  bridge.post(Message::make<Tag::SelMenuToggle>(shell::Option{"tc-status"}));
  ASSERT_TRUE(process_until([&] { return bridge.app().tc.project_id.has_value(); }));
  EXPECT_EQ(bridge.app().tc.project_id, "p-studio");
  ASSERT_EQ(bridge.app().tc.statuses.size(), 2U);

  service.control("DELETE", "/_control/requests");
  bridge.post(Message::make<Tag::TcNewStart>(shell::Option{"status"}));
  bridge.post(Message::make<Tag::TcNewLabelInput>(shell::Text{"  Blocked "}));
  bridge.post(Message::make<Tag::TcNewCreate>(shell::Option{"status"}));
  ASSERT_TRUE(process_until([&] { return logged(service).size() >= 4; })) << ::testing::PrintToString(logged(service));
  EXPECT_EQ(logged(service), (std::vector<std::string>{"POST /projects/p-studio/statuses", "GET /boards/b-roadmap",
                                                       "GET /projects/p-studio/statuses", "GET /projects/p-studio/tags"}));
  EXPECT_EQ(service.requests()[0]["body"], (varkel_base::json::Json{{"label", "Blocked"}, {"color", "#94A3B8"}}));
  ASSERT_TRUE(process_until([&] { return bridge.app().tc.statuses.size() == 3; }));
  EXPECT_EQ(bridge.app().tc.statuses.back().label, "Blocked");
  EXPECT_FALSE(bridge.app().tc.adding);
}

}  // namespace
}  // namespace varkel_desktop_qt
