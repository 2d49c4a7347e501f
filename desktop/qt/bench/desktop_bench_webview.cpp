// A live web page over the board benchmark's 10,000 records, in a 1280 x 720 window on the X
// server (run under Xvfb), while the board pans: each pan a wheel step and the page moved with
// the board as the tick moves it over its element, until the swap that shows both; against the
// same pans without the page. Medians of 200 pans each; the page's moves counted.
//   desktop webview_follow pans=200 frame_ms=<t> bare_ms=<t> ratio=<r> moves=<n>
//   desktop embed_pan entities=10000 frame_ms=<t> board_ms=<t> ratio=<r>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include "bench_board.hpp"
#include "bench_timing.hpp"

#include <varkel_desktop_qt/board_surface.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/session_boards.hpp>
#include <varkel_desktop_qt/shell_web_views.hpp>
#include <varkel_desktop_qt/web_engine.hpp>
#include <varkel_desktop_qt/web_views.hpp>
#include <varkel_utils/net/static_server.hpp>

namespace {

namespace web = varkel_desktop_qt::web_views;
using varkel_desktop_bench::Clock;
using varkel_desktop_bench::median;
using varkel_desktop_bench::ms_between;
using varkel_desktop_bench::spin_until;

constexpr int kPans = 200;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Where the page starts, in the board's coordinates.
constexpr varkel_shell::Frame kCard{540, 310, 200, 100};

// Counts the page's moves on their way to the web view.
class CountingView final : public web::WebView {
 public:
  CountingView(std::unique_ptr<web::WebView> inner, int& moves) : inner_(std::move(inner)), moves_(moves) {}
  void set_hidden(bool hidden) override { inner_->set_hidden(hidden); }
  void place(const web::Placement& placement) override {
    ++moves_;
    inner_->place(placement);
  }
  std::string take_auth_token(const std::string& url) override { return inner_->take_auth_token(url); }

 private:
  std::unique_ptr<web::WebView> inner_;
  int& moves_;
};

class CountingFactory final : public web::WebViewFactory {
 public:
  explicit CountingFactory(web::WebViewFactory& inner) : inner_(inner) {}
  std::expected<std::unique_ptr<web::WebView>, web::Error> surface(const web::SurfacePage& page) override {
    auto view = inner_.surface(page);
    if (!view) return view;
    return std::make_unique<CountingView>(std::move(*view), moves);
  }
  std::expected<std::unique_ptr<web::WebView>, web::Error> sign_in(const web::SignInPage& page) override {
    return inner_.sign_in(page);
  }
  int moves = 0;

 private:
  web::WebViewFactory& inner_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) qputenv("QSG_RHI_BACKEND", "opengl");
  web::initialize_web_engine();
  QGuiApplication application(argc, argv);

  // The service's own page a surface loads first, from an empty folder: any page will do.
  const auto folder = std::filesystem::temp_directory_path() / ("desktop_bench_webview_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  auto pages = varkel_utils::net::static_server::StaticServer::start(folder);
  if (!pages) {
    std::fprintf(stderr, "desktop_bench_webview: %s\n", varkel_utils::net::static_server::message(pages.error()).c_str());
    return 1;
  }

  varkel_desktop_qt::WallClock clock;
  varkel_desktop_qt::SessionBoards session(std::nullopt, clock);
  if (!varkel_desktop_bench::store_bench_board(session, "desktop_bench_webview")) return 1;
  session.set_active(varkel_desktop_bench::kBoard);

  // Before the window: its pages go with it, before the profiles they use.
  web::WebEngineViews engine_views(std::nullopt);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQuickWindow window;
  window.resize(kWidth, kHeight);
  auto* surface = new varkel_desktop_qt::BoardSurface(window.contentItem());
  surface->setSize(QSizeF(kWidth, kHeight));
  surface->set_board(&session);
  if (web::make_web_layer(engine, window.contentItem(), engine_views) == nullptr) return 1;
  CountingFactory factory(engine_views);
  web::WebViewManager manager(factory, clock, (*pages)->origin());
  engine_views.set_manager(&manager);
  web::ShellWebViews views(manager);
  views.set_board_item(surface);
  std::atomic<int> swaps{0};
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&swaps] { ++swaps; }, Qt::DirectConnection);
  window.show();

  const auto published = [&] { return session.frame() ? session.frame()->number : 0; };
  if (!spin_until([&] { return window.isExposed(); }) || !spin_until([&] {
        surface->request_frame();
        return published() > 0;
      })) {
    std::fprintf(stderr, "desktop_bench_webview: the board was never drawn\n");
    return 1;
  }

  // One wheel step over the board, the page moved with it, and the swap showing the panned
  // board; alternating directions keep the page in the window.
  const auto pans = [&]() -> std::optional<std::vector<double>> {
    std::vector<double> spans;
    varkel_shell::Frame card = kCard;
    for (int i = 0; i < kPans; ++i) {
      const int step = (i / 25) % 2 == 0 ? 4 : -4;
      // Over the board, clear of the page wherever the pans take it: a wheel over the live
      // page is the page's own and would leave the board where it was.
      const QPointF at(kWidth / 4.0, kHeight / 2.0);
      const auto before = published();
      const auto start = Clock::now();
      QWheelEvent wheel(at, window.mapToGlobal(at), QPoint(step, step), QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QGuiApplication::sendEvent(&window, &wheel);
      // The swaps are counted from before the turn in which the panned board was published:
      // the window may swap it within that same turn, and no later swap need follow.
      int swaps_before = swaps.load();
      std::optional<int> counted_from;
      const bool shown = spin_until([&] {
        if (!counted_from) {
          if (published() <= before) {
            surface->request_frame();
            swaps_before = swaps.load();
            return false;
          }
          card.x += static_cast<float>(step);
          card.y += static_cast<float>(step);
          views.follow(card);
          counted_from = swaps_before;
        }
        return swaps.load() > *counted_from;
      });
      if (!shown) return std::nullopt;
      spans.push_back(ms_between(start, Clock::now()));
    }
    return spans;
  };

  const auto bare = pans();
  if (!bare) {
    std::fprintf(stderr, "desktop_bench_webview: the bare pans did not show\n");
    return 1;
  }
  varkel_shell::SurfaceRequest request;
  request.board_id = varkel_desktop_bench::kBoard;
  request.external_url = (*pages)->origin() + "/open";
  request.embed_url = (*pages)->origin() + "/embed";
  request.entity = 1;
  if (auto shown = views.show({request, kCard, {}}); !shown) {
    std::fprintf(stderr, "desktop_bench_webview: %s\n", shown.error().c_str());
    return 1;
  }
  // The page loaded and drawn before the pans start.
  const auto settle = Clock::now();
  spin_until([&] { return ms_between(settle, Clock::now()) > 3000.0; });
  const int moves_before = factory.moves;
  const auto followed = pans();
  if (!followed || !manager.active()) {
    std::fprintf(stderr, "desktop_bench_webview: the pans with the page did not show\n");
    return 1;
  }
  const double frame_ms = median(*followed);
  const double bare_ms = median(*bare);
  std::printf("desktop webview_follow pans=%d frame_ms=%.2f bare_ms=%.2f ratio=%.2f moves=%d\n", kPans, frame_ms,
              bare_ms, frame_ms / bare_ms, factory.moves - moves_before);
  std::printf("desktop embed_pan entities=%llu frame_ms=%.2f board_ms=%.2f ratio=%.2f\n",
              static_cast<unsigned long long>(varkel_desktop_bench::kRecords), frame_ms, bare_ms, frame_ms / bare_ms);
  manager.dismiss();
  std::filesystem::remove_all(folder);
  return 0;
}
