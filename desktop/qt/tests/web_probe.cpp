// desktop_web_probe ASSET_BASE: the web view manager with Qt WebEngine in a window of its own,
// for the end-to-end test that drives it ("ready" is printed once the window is up). Commands on
// standard input, one a line:
//   surface X Y W H EMBED EXTERNAL [VIEWPORT_WIDTH]   a live surface over that rectangle
//   bounds X Y W H                                    the surface's card moved
//   oauth URL COOKIE_URL                              a sign-in page over the window
//   cookies                                           prints "cookies N", the sign-in's auth cookies
// Every 16 ms the page controls are applied, printing "open URL", "oauth ok TOKEN",
// "oauth error TEXT" and "visible 0|1" as they come.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <varkel_base/log.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/web_engine.hpp>
#include <varkel_desktop_qt/web_views.hpp>

namespace {

namespace web = varkel_desktop_qt::web_views;

void say(const std::string& line) {
  std::cout << line << std::endl;  // flushed: the test reads line by line
}

constexpr auto kWindowQml = R"(
import QtQuick
import QtQuick.Window
import Varkel
Window {
    required property QtObject host
    title: "web probe"
    width: 800
    height: 600
    color: "#3050A0"
    visible: true
    WebSurfaceLayer { objectName: "layer"; anchors.fill: parent; webHost: host }
})";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: desktop_web_probe ASSET_BASE\n";
    return 2;
  }
  varkel_base::log::init_from_env();
  varkel_desktop_qt::route_qt_messages();
  web::initialize_web_engine();
  QGuiApplication application(argc, argv);

  web::WebEngineViews views(std::nullopt);
  varkel_desktop_qt::WallClock clock;
  web::WebViewManager manager(views, clock, argv[1]);
  views.set_manager(&manager);

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  component.setData(kWindowQml, QUrl());
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
      component.createWithInitialProperties({{QStringLiteral("host"), QVariant::fromValue<QObject*>(&views)}})));
  if (!window) {
    std::cerr << component.errorString().toStdString() << "\n";
    return 1;
  }
  views.set_layer(window->findChild<QQuickItem*>(QStringLiteral("layer")));
  say("ready");

  bool visible = false;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (auto open = manager.apply_controls({800, 600})) say("open " + *open);
    for (const auto& result : std::exchange(manager.oauth_results, {}))
      say(std::string(result.ok ? "oauth ok " : "oauth error ") + result.text);
    if (manager.surface_visible() != visible) {
      visible = manager.surface_visible();
      say(visible ? "visible 1" : "visible 0");
    }
  });
  tick.start(16);

  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    std::string line;
    if (!std::getline(std::cin, line)) {
      QGuiApplication::quit();
      return;
    }
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "surface" || command == "bounds") {
      web::Rect rect;
      words >> rect.x >> rect.y >> rect.width >> rect.height;
      if (command == "bounds") {
        manager.set_inline_bounds(rect);
        return;
      }
      varkel_shell::SurfaceRequest request;
      request.board_id = "board";
      request.entity = 1;
      words >> request.embed_url >> request.external_url;
      if (float width = 0; words >> width) request.viewport = varkel_shell::Size{width, width};
      const auto activated = manager.activate(request, rect);
      say(activated ? "activated" : "error " + web::message(activated.error()));
    } else if (command == "oauth") {
      std::string url;
      std::string cookie_url;
      words >> url >> cookie_url;
      const auto opened = manager.activate_oauth(url, cookie_url, {800, 600});
      say(opened ? "signing in" : "error " + web::message(opened.error()));
    } else if (command == "cookies") {
      say("cookies " + std::to_string(views.auth_cookies()));
    }
  });
  return QGuiApplication::exec();
}
