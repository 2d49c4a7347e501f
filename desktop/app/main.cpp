// varkel: the desktop client. Configured by the environment alone; exits 0 after the window
// closed and 1 when it could not open.
#include <chrono>
#include <optional>
#include <string>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QUrl>

#include <varkel_base/log.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_desktop_qt/bridge.hpp>
#include <varkel_desktop_qt/client_calls.hpp>
#include <varkel_desktop_qt/event_filter.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/shell_state.hpp>
#include <varkel_shell/app.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/startup.hpp>
#include <varkel_shell/subscriptions.hpp>
#include <varkel_shell/update.hpp>
#include <varkel_shell/window_file.hpp>
#include <varkel_utils/net/asset_cache.hpp>

namespace {

// Stands for the board session until boards open in the window: it keeps the change stamp,
// has no active board and reports an idle board.
class WindowOnlySession final : public varkel_shell::BoardSession {
 public:
  void set_last_change_ms(double ms) override { last_change_ms_ = ms; }
  std::optional<std::string> active_board() const override { return std::nullopt; }
  void save_board_view_blocking(const std::string&, std::chrono::milliseconds) override {}
  varkel_shell::BoardActivity activity() const override { return {}; }

 private:
  double last_change_ms_ = 0.0;
};

std::optional<std::filesystem::path> window_path() {
  const auto paths = varkel_client::platform::paths();
  if (!paths || !paths->session_file.has_parent_path()) return std::nullopt;
  return paths->session_file.parent_path() / "window.json";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varkel_shell;
  varkel_base::log::init_from_env();
  varkel_desktop_qt::route_qt_messages();

  const auto asset_base = varkel_client::platform::asset_base();
  varkel_utils::net::asset_cache::set_asset_base(trimmed_asset_base(asset_base));
  varkel_utils::net::asset_cache::set_cache_dir(asset_cache_dir(process_env()));

  QGuiApplication application(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Varkel"));
  const auto path = window_path();
  std::optional<Size> available;
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    const auto size = screen->availableSize();
    available = Size{static_cast<float>(size.width()), static_cast<float>(size.height())};
  }
  const Size size = read_window_size(path, available);
  varkel_desktop_qt::use_compiled_in_fonts();

  varkel_desktop_qt::WallClock clock;
  WindowOnlySession session;
  varkel_desktop_qt::ClientCalls calls;
  auto [app, first] = boot(Boot{varkel_client::platform::api_base(), asset_base, path});
  varkel_desktop_qt::Core core{
      [&](App& state, Message message) { return update(state, std::move(message), UpdateContext{clock, session}); },
      [&](const App& state) { return subscriptions(state, TickInputs{clock.now_ms(), session.activity()}); }};
  varkel_desktop_qt::Bridge bridge(std::move(app), std::move(core), calls);
  auto post = [&bridge](Message message) { bridge.post(std::move(message)); };
  varkel_desktop_qt::ShellState state;
  varkel_desktop_qt::Shell shell(post);
  bridge.set_on_changed([&state](const App& now) { state.refresh(now); });
  state.refresh(bridge.app());

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.setInitialProperties({{QStringLiteral("shellState"), QVariant::fromValue(&state)},
                               {QStringLiteral("shell"), QVariant::fromValue(&shell)},
                               {QStringLiteral("width"), static_cast<double>(size.width)},
                               {QStringLiteral("height"), static_cast<double>(size.height)}});
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Varkel/Main.qml")));
  auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  int status = 1;
  if (window != nullptr) {
    window->setIcon(varkel_desktop_qt::window_icon());
    bridge.set_window(window);
    varkel_desktop_qt::EventFilter filter(post);
    application.installEventFilter(&filter);
    varkel_desktop_qt::close_on_signals(window);
    bridge.start(std::move(first));
    status = QGuiApplication::exec() == 0 ? 0 : 1;
  }
  save_at_exit(session);
  return status;
}
