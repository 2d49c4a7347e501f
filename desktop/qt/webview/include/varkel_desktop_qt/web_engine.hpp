#pragma once
// The web views made with Qt WebEngine: pages of the WebSurfaceLayer component, two profiles
// (the embeds' kept on disk, the sign-in's off the record), the Referer of a surface's first
// load, the page scripts and the handlers that turn page events into the manager's controls.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>

#include <varkel_desktop_qt/web_views.hpp>

class QQmlEngine;
class QQuickWebEngineProfile;

namespace varkel_desktop_qt::web_views {

// Before the application object: Qt WebEngine shares its graphics context with Qt Quick.
void initialize_web_engine();

// The embeds' profile folder beside the session file; none without a session folder.
[[nodiscard]] std::optional<std::filesystem::path> profile_folder(const std::optional<std::filesystem::path>& session_file);

// The page scripts with their value filled in as a JSON string literal.
[[nodiscard]] std::string surface_host_script(const std::string& embed_url);
[[nodiscard]] std::string embed_bridge_script(const std::string& external_url);
[[nodiscard]] std::string sign_in_close_script();

class WebEngineViews;

// A WebSurfaceLayer over the whole of `parent`, whose pages `views` makes; none when the
// component cannot be made (its error is logged).
QQuickItem* make_web_layer(QQmlEngine& engine, QQuickItem* parent, WebEngineViews& views);

class WebEngineViews final : public QObject, public WebViewFactory {
  Q_OBJECT

 public:
  explicit WebEngineViews(std::optional<std::filesystem::path> profile_dir, QObject* parent = nullptr);
  ~WebEngineViews() override;
  WebEngineViews(const WebEngineViews&) = delete;
  WebEngineViews& operator=(const WebEngineViews&) = delete;

  // The layer the pages are made in (a WebSurfaceLayer), and the manager their events go to.
  void set_layer(QQuickItem* layer) { layer_ = layer; }
  void set_manager(WebViewManager* manager) { manager_ = manager; }

  std::expected<std::unique_ptr<WebView>, Error> surface(const SurfacePage& page) override;
  std::expected<std::unique_ptr<WebView>, Error> sign_in(const SignInPage& page) override;

  // The value of the first "auth_token" cookie the sign-in pages received for the cookie URL,
  // deleted from the sign-in profile; empty when there is none.
  [[nodiscard]] std::string take_auth_token(const std::string& cookie_url);
  // How many "auth_token" cookies the sign-in profile holds.
  [[nodiscard]] std::size_t auth_cookies() const { return auth_cookies_.size(); }

  // The page handlers of WebSurfaceLayer.
  Q_INVOKABLE bool allowNavigation(const QUrl& url) const;
  Q_INVOKABLE void message(double generation, const QString& text);
  Q_INVOKABLE void loaded(double generation);
  Q_INVOKABLE void newWindow(double generation, const QUrl& url);
  Q_INVOKABLE void pressed(double generation);
  Q_INVOKABLE void ended(double generation, int status, int code);
  Q_INVOKABLE void consoleMessage(const QString& text, int line, const QString& source);

 private:
  class Interceptor;
  [[nodiscard]] QQuickWebEngineProfile* embed_profile();
  [[nodiscard]] QQuickWebEngineProfile* sign_in_profile();
  std::expected<std::unique_ptr<WebView>, Error> open(const QVariantMap& properties);
  [[nodiscard]] bool is_sign_in(double generation) const;
  void push(ControlKind kind, double generation, std::string url = {});

  std::optional<std::filesystem::path> profile_dir_;
  QPointer<QQuickItem> layer_;
  WebViewManager* manager_ = nullptr;
  std::unique_ptr<Interceptor> interceptor_;
  QQuickWebEngineProfile* embed_profile_ = nullptr;
  QQuickWebEngineProfile* sign_in_profile_ = nullptr;
  std::optional<std::uint64_t> sign_in_generation_;
  std::vector<QNetworkCookie> auth_cookies_;
};

}  // namespace varkel_desktop_qt::web_views
