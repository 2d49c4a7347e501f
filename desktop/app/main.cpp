// varkel: the desktop client. Configured by the environment alone; exits 0 after the window
// closed and 1 when it could not open.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QUrl>

#include <varkel_base/file.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/log.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_client/token_store.hpp>
#include <varkel_desktop_qt/board_surface.hpp>
#include <varkel_desktop_qt/bridge.hpp>
#include <varkel_desktop_qt/client_calls.hpp>
#include <varkel_desktop_qt/event_filter.hpp>
#include <varkel_desktop_qt/file_dialogs.hpp>
#include <varkel_desktop_qt/media_players.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/session_boards.hpp>
#include <varkel_desktop_qt/shell_state.hpp>
#include <varkel_desktop_qt/shell_web_views.hpp>
#include <varkel_desktop_qt/video_state.hpp>
#include <varkel_desktop_qt/board_panels_state.hpp>
#include <varkel_desktop_qt/voting_state.hpp>
#include <varkel_desktop_qt/views.hpp>
#include <varkel_desktop_qt/web_engine.hpp>
#include <varkel_desktop_qt/web_views.hpp>
#include <varkel_shell/app.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/boot.hpp>
#include <varkel_shell/startup.hpp>
#include <varkel_shell/subscriptions.hpp>
#include <varkel_shell/update.hpp>
#include <varkel_shell/window_file.hpp>
#include <varkel_utils/net/asset_cache.hpp>

namespace {

// A missing path and a failed read both give nullopt, so callers can't tell them apart; a file
// read as empty gives an empty string instead.
std::optional<std::string> read_text(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  auto bytes = varkel_base::file::read_all(*path, 1 << 20);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// Beside the asset cache: the audio file being played is kept there for ffmpeg to seek in.
std::filesystem::path media_cache_dir(const varkel_shell::EnvLookup& env) {
  // The folder is a sibling of the asset cache, not inside it: a cache at /c/app/assets gives
  // /c/app/media. Without an asset cache the system's temporary directory serves.
  if (const auto assets = varkel_shell::asset_cache_dir(env)) return assets->parent_path() / "media";
  return std::filesystem::temp_directory_path() / "varkel-media";
}

// The session folder's files and the environment, read once before the window opens.
varkel_shell::Boot boot_settings(std::string asset_base, const varkel_shell::EnvLookup& env) {
  namespace platform = varkel_client::platform;
  varkel_shell::Boot boot;
  boot.api_base = platform::api_base();
  boot.asset_base = std::move(asset_base);
  boot.window_path = platform::session_sibling("window.json");
  // Without platform paths session_path stays empty, and read_text then leaves session_text empty
  // too.
  if (const auto paths = platform::paths()) boot.session_path = paths->session_file;
  boot.session_text = read_text(boot.session_path);
  boot.prefs_path = platform::session_sibling("prefs.json");
  boot.prefs_text = read_text(boot.prefs_path);
  // The token is looked up by the API base, so api_base has to be filled in before this line.
  boot.stored_token = varkel_client::token_store::load(boot.api_base);
  // A variable that is set but empty counts as unset, leaving env_board_id empty.
  if (auto board = env("VARKEL_BOARD_ID"); board && !board->empty()) boot.env_board_id = std::move(board);
  boot.env_credentials = varkel_shell::env_credentials(env);
  return boot;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varkel_shell;
  // Logging comes up first and Qt's messages are routed right after, so that messages from
  // building the application below already take that route.
  varkel_base::log::init_from_env();
  varkel_desktop_qt::route_qt_messages();

  const auto asset_base = varkel_client::platform::asset_base();
  varkel_utils::net::asset_cache::set_asset_base(trimmed_asset_base(asset_base));
  varkel_utils::net::asset_cache::set_cache_dir(asset_cache_dir(process_env()));

  // Qt WebEngine has to be set up before the application object exists, so this can't move below
  // the next statement.
  varkel_desktop_qt::web_views::initialize_web_engine();
  // A widgets application: the file dialogs are Qt's own.
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Varkel"));
  varkel_desktop_qt::use_russian_toolkit_texts(application);
  auto settings = boot_settings(asset_base, process_env());
  const auto path = settings.window_path;
  std::optional<Size> available;
  // With no primary screen `available` stays empty, and read_window_size has to do without a bound
  // from the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    const auto size = screen->availableSize();
    available = Size{static_cast<float>(size.width()), static_cast<float>(size.height())};
  }
  const Size size = read_window_size(path, available);
  varkel_desktop_qt::use_compiled_in_fonts();

  // Locals are destroyed in reverse order, so the clock and session outlive the players, web
  // views, bridge and QML engine declared after them. Keep that order when adding objects that
  // hold references.
  varkel_desktop_qt::WallClock clock;
  varkel_desktop_qt::SessionBoards session(varkel_client::platform::paths(), clock);
  varkel_desktop_qt::ClientCalls calls(session.state());
  // VARKEL_TEST_PICK_FILE answers every file dialog, for runs nobody watches.
  varkel_desktop_qt::QtFileDialogs dialogs(varkel_desktop_qt::test_pick_files(std::getenv("VARKEL_TEST_PICK_FILE")));
  varkel_desktop_qt::MediaPlayers players(clock, media_cache_dir(process_env()));
  namespace web_views = varkel_desktop_qt::web_views;
  // Reads settings.session_path, so it must stay above the call to boot, which moves settings
  // away.
  web_views::WebEngineViews web_engine(web_views::profile_folder(settings.session_path));
  web_views::WebViewManager web(web_engine, clock, asset_base);
  // The manager is built on the engine and the engine needs the manager, so the second half of the
  // link is made once both exist.
  web_engine.set_manager(&web);
  web_views::ShellWebViews shell_web(web);
  // `app` moves into the bridge below, while `first` is held back until bridge.start, when the
  // window and its surface are connected.
  auto [app, first] = boot(std::move(settings), session);
  // The two functions capture main's locals by reference and are called for as long as the bridge
  // runs: one applies a message to the state, the other derives the subscriptions from the state,
  // the current time and the present activity.
  varkel_desktop_qt::Core core{
      [&](App& state, Message message) {
        return update(state, std::move(message), UpdateContext{clock, players, shell_web});
      },
      [&](const App& state) {
        auto activity = session.activity();
        // Whether a video is active is known to the players, so the flag is filled in here on top
        // of the session's own activity.
        activity.video_playing = players.video().active_entity().has_value();
        return subscriptions(state, TickInputs{clock.now_ms(), activity});
      },
      &session,
      &dialogs};
  varkel_desktop_qt::Bridge bridge(std::move(app), std::move(core), calls);
  auto post = [&bridge](Message message) { bridge.post(std::move(message)); };
  varkel_desktop_qt::ShellState state;
  varkel_desktop_qt::Shell shell(post);
  // Every message, the tick among them, steps the board; the board draws only while it
  // changes, and the window only when the board drew.
  varkel_desktop_qt::BoardSurface* surface = nullptr;
  varkel_desktop_qt::VideoState video(players.video());
  varkel_desktop_qt::VotingState voting;
  varkel_desktop_qt::BoardPanelsState panels;
  // VARKEL_TEST_SURFACE ("ELEMENT_ID EMBED_URL") asks for a live page over that element of the
  // first board built, as an embed card would, for runs nobody watches.
  auto test_surface = varkel_desktop_qt::web_views::test_surface_request(std::getenv("VARKEL_TEST_SURFACE"));
  bridge.set_on_changed([&state, &surface, &session, &video, &voting, &panels, &players, &clock, &test_surface](const App& now) {
    // Waits for a built board, then fires once: the exchange hands the request over and leaves
    // nullopt, so later changes skip this block. The board id must be written before that
    // hand-over.
    if (test_surface && session.active_built()) {
      test_surface->board_id = session.active_board().value_or("");
      session.boards().events().external_surfaces.push_back(*std::exchange(test_surface, std::nullopt));
    }
    state.set_board_loaded(session.active_built());
    state.refresh(now);
    const auto playing = players.video().active_entity();
    const auto board = session.active_board();
    // The rectangle is looked up again on every change and is given only when there is both an
    // active video and an active board; otherwise the video state gets nullopt.
    video.refresh(now, playing && board ? session.boards().entity_rect(*board, *playing) : std::nullopt);
    voting.refresh(now, clock.now_ms());
    panels.refresh(now, clock.now_ms());
    state.set_board_top_bar({session.zoom_percent(), session.online_users(), session.remote_cursors_visible()});
    // Comes last, so the frame is requested after the states above have been refreshed.
    if (surface != nullptr) surface->request_frame();
  });
  // Fills the state before any QML reads it. `app` was moved into the bridge, so it is read from
  // there.
  state.refresh(bridge.app());

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // The engine takes ownership of the image providers. They are added before the load, since views
  // may ask for their images while being created.
  engine.addImageProvider(QStringLiteral("thumbs"), state.make_thumb_provider());
  engine.addImageProvider(QStringLiteral("avatars"), state.make_avatar_provider());
  engine.addImageProvider(QStringLiteral("svgthumbs"), state.make_svg_thumb_provider());
  varkel_desktop_qt::install_views(engine, shell);
  // Initial properties reach the root object only if set before load. The four states are passed
  // as pointers to locals of main, which the engine doesn't own; being declared earlier, they
  // outlive it.
  engine.setInitialProperties({{QStringLiteral("shellState"), QVariant::fromValue(&state)},
                               {QStringLiteral("videoState"), QVariant::fromValue(&video)},
                               {QStringLiteral("votingState"), QVariant::fromValue(&voting)},
                               {QStringLiteral("panelsState"), QVariant::fromValue(&panels)},
                               {QStringLiteral("width"), static_cast<double>(size.width)},
                               {QStringLiteral("height"), static_cast<double>(size.height)}});
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Varkel/Main.qml")));
  // A failed load leaves no root objects, and a root that isn't a QQuickWindow casts to null; in
  // both cases status stays 1 and the event loop is never entered.
  auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  int status = 1;
  if (window != nullptr) {
    window->setIcon(varkel_desktop_qt::window_icon());
    // The board's animations stand still while the window is not focused.
    QObject::connect(window, &QWindow::activeChanged, window, [window, &session] {
      session.set_plugin_config("animation", varkel_base::json::Json{{"windowFocused", window->isActive()}});
    });
    bridge.set_window(window);
    dialogs.set_window(window);
    // The board screen's view made the surface; it draws the session's active board.
    surface = window->findChild<varkel_desktop_qt::BoardSurface*>(QStringLiteral("boardSurface"));
    if (surface != nullptr) {
      surface->set_board(&session);
      shell_web.set_board_item(surface);
      surface->set_held([&bridge] { return bridge.updating(); });
      surface->set_publish(post);
    }
    // The live web pages over the board screen and the sign-in page, below the dialogs: a sibling
    // of the screens and the dialogs (the application window's content item holds them, not the
    // window's own), or it could only lie over all of them.
    auto* dialogs_above = window->findChild<QQuickItem*>(QStringLiteral("shareLayer"));
    // Without a shareLayer the web layer falls back to the window's content item, and the stacking
    // step below is skipped.
    QQuickItem* screens = dialogs_above != nullptr ? dialogs_above->parentItem() : window->contentItem();
    if (auto* layer = web_views::make_web_layer(engine, screens, web_engine); layer != nullptr) {
      // stackBefore works only between siblings, which is why the layer was given the parent of
      // dialogs_above.
      if (dialogs_above != nullptr) layer->stackBefore(dialogs_above);
      if (auto* board_screen = window->findChild<QQuickItem*>(QStringLiteral("boardScreen")); board_screen != nullptr) {
        // Passes the board screen's rectangle to the layer in the layer's own coordinates. With no
        // scaling, a 1000 by 700 screen starting 240 to the right of the layer's origin gives
        // boardX 240, boardY 0, boardWidth 1000 and boardHeight 700.
        const auto area = [layer, board_screen] {
          const QRectF rect = board_screen->mapRectToItem(layer, QRectF(QPointF(), board_screen->size()));
          layer->setProperty("boardX", rect.x());
          layer->setProperty("boardY", rect.y());
          layer->setProperty("boardWidth", rect.width());
          layer->setProperty("boardHeight", rect.height());
        };
        QObject::connect(board_screen, &QQuickItem::widthChanged, layer, area);
        QObject::connect(board_screen, &QQuickItem::heightChanged, layer, area);
        QObject::connect(layer, &QQuickItem::heightChanged, layer, area);
        // The signals report only later changes, so the first rectangle is set by hand.
        area();
      }
      bridge.set_surface_view([&shell_web](const task::SurfaceView& view) { return shell_web.show(view); });
      bridge.set_sign_in_view([&web](const task::SignInView& view) -> Done {
        // A failure to open the sign-in page is turned into its message text for the bridge;
        // success returns an empty result.
        if (auto opened = web.activate_oauth(view.url, view.cookie_url, view.size); !opened)
          return std::unexpected(web_views::message(opened.error()));
        return {};
      });
    }
    // Lives in this block, so it stays installed until exec returns. Being on the application, it
    // is offered the events of its other objects too, not just the window's.
    varkel_desktop_qt::EventFilter filter(window, post, [&session] { return session.text_editing(); });
    application.installEventFilter(&filter);
    varkel_desktop_qt::close_on_signals(window);
    // Runs after the window, dialogs, surface and web views are connected, so the first work finds
    // them in place.
    bridge.start(std::move(first));
    status = QApplication::exec() == 0 ? 0 : 1;
  }
  // Reached with or without a window, and while the session and players are still alive.
  bridge.finish(save_at_exit());
  return status;
}
