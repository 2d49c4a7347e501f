/*
 * Makes the pages that show embeds and the provider's sign-in, and turns what those pages report
 * into controls for the manager. A layer has to be made and set first; surface() and sign_in()
 * then gather a page's address, profile and scripts into a property map, and open() has the layer
 * build an item from it, which an EngineView wraps. Page events come back through the invokable
 * handlers with the page's generation, and comparing that with the last opened sign-in decides
 * what an event means. Sign-in cookies take a side path: the profile's cookie signals keep a list
 * that take_auth_token() draws from.
 */
#include <varkel_desktop_qt/web_engine.hpp>

#include <algorithm>

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>
#include <QWebEngineCookieStore>
#include <QWebEngineUrlRequestInterceptor>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <varkel_base/json.hpp>
#include <varkel_base/log.hpp>
#include <varkel_session/web_address.hpp>

namespace varkel_desktop_qt::web_views {

namespace web_address = varkel_session::web_address;

namespace {

// Has to match the marker in the script resources character for character; a script without it is
// used unchanged.
constexpr std::string_view kPlaceholder = "__VARKEL_VALUE__";
constexpr std::string_view kAuthCookie = "auth_token";

auto log() { return varkel_base::log::logger("varkel::desktop"); }

// A resource that cannot be opened gives an empty text, so a caller cannot tell it from an empty
// file.
std::string resource_text(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// The web channel's client comes first: the scripts reach the application through it.
std::string with_channel(const std::string& script) {
  return resource_text(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + "\n" + script;
}

// Dumping the value as JSON adds the quotes and escapes, so the marker stands bare in the script:
// a"b is filled in as "a\"b" and cannot end the literal early. Only the first marker is replaced.
std::string filled(const QString& resource, const std::string& value) {
  std::string text = resource_text(resource);
  if (const auto at = text.find(kPlaceholder); at != std::string::npos)
    text.replace(at, kPlaceholder.size(), varkel_base::json::Json(value).dump());
  return text;
}

QVariantMap script(const QString& name, const std::string& source, bool sub_frames) {
  return {{QStringLiteral("name"), name},
          {QStringLiteral("source"), QString::fromStdString(source)},
          {QStringLiteral("subFrames"), sub_frames}};
}

// Generations travel through QML as doubles, which hold whole numbers exactly up to 2^53. A
// negative one becomes 0, because converting it to an unsigned type would be undefined: -1 gives
// 0, 7.0 gives 7.
std::uint64_t generation_of(double value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

// One page of the layer; the item goes when the view is dropped.
class EngineView final : public WebView {
 public:
  EngineView(WebEngineViews& views, QQuickItem* page) : views_(views), page_(page) {}
  // The item may already be gone with its layer, which the QPointer shows as null. Otherwise it is
  // hidden at once, since deleteLater() only deletes it when control is back in the event loop.
  ~EngineView() override {
    if (!page_) return;
    page_->setVisible(false);
    page_->deleteLater();
  }
  EngineView(const EngineView&) = delete;
  EngineView& operator=(const EngineView&) = delete;

  void set_hidden(bool hidden) override {
    if (page_) page_->setProperty("hidden", hidden);
  }
  // The placement is in scene coordinates while the page's frame is relative to its parent item,
  // so the point is mapped first. With an unscaled layer at scene y 40, a frame at y 100 is placed
  // at 60.
  void place(const Placement& placement) override {
    if (!page_) return;
    const auto* layer = page_->parentItem();
    const QPointF at = layer != nullptr ? layer->mapFromScene(QPointF(placement.frame.x, placement.frame.y))
                                        : QPointF(placement.frame.x, placement.frame.y);
    page_->setProperty("fillsWindow", placement.fills_window);
    page_->setProperty("pageScale", static_cast<double>(placement.scale));
    page_->setProperty("frameX", at.x());
    page_->setProperty("frameY", at.y());
  }
  std::string take_auth_token(const std::string& cookie_url) override { return views_.take_auth_token(cookie_url); }

 private:
  // A plain reference: the WebEngineViews must outlive a view that is still asked for its token.
  WebEngineViews& views_;
  QPointer<QQuickItem> page_;
};

}  // namespace

// Only a surface's first load, the service's own page, carries the Referer: its embedded
// page then sees the service as the page that embeds it.
class WebEngineViews::Interceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  void set_referrer(const std::string& referrer) { referrer_ = QUrl(QString::fromStdString(referrer)); }
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    // Images, scripts and the embedded frames' own documents are other resource types and keep the
    // headers they have.
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
    // An empty address means no surface has been asked for yet. Otherwise the whole URL must be
    // equal, so a main frame that goes to another address gets no header from here.
    if (referrer_.isEmpty() || info.requestUrl() != referrer_) return;
    info.setHttpHeader(QByteArrayLiteral("Referer"), referrer_.toEncoded());
  }

 private:
  QUrl referrer_;
};

void initialize_web_engine() { QtWebEngineQuick::initialize(); }

QQuickItem* make_web_layer(QQmlEngine& engine, QQuickItem* parent, WebEngineViews& views) {
  // webHost is passed as an initial property so that the component has its handlers from the
  // moment it is created, not only after its bindings have first run.
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Varkel/WebSurfaceLayer.qml")));
  auto* layer = qobject_cast<QQuickItem*>(
      component.createWithInitialProperties({{QStringLiteral("webHost"), QVariant::fromValue<QObject*>(&views)}}));
  if (layer == nullptr) {
    log()->error("web views: {}", component.errorString().toStdString());
    return nullptr;
  }
  // The two parents do different work: the QObject parent owns the layer and deletes it, the
  // parent item puts it into the visual tree.
  layer->setParent(parent);
  layer->setParentItem(parent);
  // The signals report later changes only, hence the direct call below for the present size.
  // Having the layer as context object ends both connections when it is destroyed, so the captured
  // pointer is not used after that.
  const auto fill = [parent, layer] { layer->setSize(parent->size()); };
  QObject::connect(parent, &QQuickItem::widthChanged, layer, fill);
  QObject::connect(parent, &QQuickItem::heightChanged, layer, fill);
  fill();
  views.set_layer(layer);
  return layer;
}

std::optional<std::filesystem::path> profile_folder(const std::optional<std::filesystem::path>& session_file) {
  // A bare file name has no parent path and gives no folder: "session.json" yields none,
  // "data/session.json" yields "data/webview-profile".
  if (!session_file || !session_file->has_parent_path()) return std::nullopt;
  return session_file->parent_path() / "webview-profile";
}

std::string surface_host_script(const std::string& embed_url) {
  return filled(QStringLiteral(":/varkel/webview/surface_host.js"), embed_url);
}

std::string embed_bridge_script(const std::string& external_url) {
  return filled(QStringLiteral(":/varkel/webview/embed_bridge.js"), external_url);
}

std::string sign_in_close_script() { return resource_text(QStringLiteral(":/varkel/webview/sign_in_close.js")); }

WebEngineViews::WebEngineViews(std::optional<std::filesystem::path> profile_dir, QObject* parent)
    : QObject(parent), profile_dir_(std::move(profile_dir)), interceptor_(std::make_unique<Interceptor>()) {}

// Defined here, where Interceptor is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
WebEngineViews::~WebEngineViews() = default;

// Made at the first surface and then shared by the later ones; as a child of this object it is
// deleted with it.
QQuickWebEngineProfile* WebEngineViews::embed_profile() {
  if (embed_profile_ != nullptr) return embed_profile_;
  embed_profile_ = new QQuickWebEngineProfile(this);
  if (profile_dir_) {
    // The error code overload keeps a folder that cannot be made from throwing; the profile is set
    // up with the path regardless.
    std::error_code ignored;
    std::filesystem::create_directories(*profile_dir_, ignored);
    embed_profile_->setStorageName(QStringLiteral("webview-profile"));
    embed_profile_->setPersistentStoragePath(QString::fromStdString(profile_dir_->string()));
    embed_profile_->setCachePath(QString::fromStdString((*profile_dir_ / "cache").string()));
  }
  // Only this profile gets the interceptor, so sign-in requests pass without the added Referer.
  embed_profile_->setUrlRequestInterceptor(interceptor_.get());
  return embed_profile_;
}

// The service's token arrives as a cookie: it never joins the embeds' profile on disk.
QQuickWebEngineProfile* WebEngineViews::sign_in_profile() {
  if (sign_in_profile_ != nullptr) return sign_in_profile_;
  sign_in_profile_ = new QQuickWebEngineProfile(this);
  auto* cookies = sign_in_profile_->cookieStore();
  // Connected once, when the profile is made, so cookies of successive sign-ins land in the same
  // list. Until a sign-in page has been opened there is no generation to report, and the cookie is
  // only kept.
  connect(cookies, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
    if (cookie.name() != QByteArray(kAuthCookie.data(), static_cast<qsizetype>(kAuthCookie.size()))) return;
    auth_cookies_.push_back(cookie);
    // The cookie may come after its page's load was reported: the manager looks again.
    if (sign_in_generation_) push(ControlKind::OAuthCheck, static_cast<double>(*sign_in_generation_));
  });
  connect(cookies, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& cookie) {
    // Identity here is name, domain and path, not the value, so a removal also drops an entry
    // whose value differs.
    std::erase_if(auth_cookies_, [&](const QNetworkCookie& kept) { return kept.hasSameIdentifier(cookie); });
  });
  return sign_in_profile_;
}

std::expected<std::unique_ptr<WebView>, Error> WebEngineViews::open(const QVariantMap& properties) {
  // The layer is held by a QPointer, so this also covers one that has been destroyed. The three
  // errors tell apart no layer, a call to its open function that could not be made, and a call
  // that returned no item.
  if (!layer_) return std::unexpected(Error{ErrorCode::NoLayer});
  QVariant made;
  if (!QMetaObject::invokeMethod(layer_, "open", Q_RETURN_ARG(QVariant, made), Q_ARG(QVariant, properties)))
    return std::unexpected(Error{ErrorCode::NoWebViews});
  auto* page = made.value<QQuickItem*>();
  if (page == nullptr) return std::unexpected(Error{ErrorCode::NotCreated});
  return std::make_unique<EngineView>(*this, page);
}

std::expected<std::unique_ptr<WebView>, Error> WebEngineViews::surface(const SurfacePage& page) {
  // Set before open(), because the page loads this same address and the interceptor compares the
  // request with it.
  interceptor_->set_referrer(page.referrer_url);
  const QPointF at = layer_ ? layer_->mapFromScene(QPointF(page.placement.frame.x, page.placement.frame.y))
                            : QPointF(page.placement.frame.x, page.placement.frame.y);
  // The host script runs in the main frame with the web channel's client in front of it; the
  // bridge goes into sub-frames too and is given without that client.
  const QVariantList scripts{
      script(QStringLiteral("varkel-surface-host"), with_channel(surface_host_script(page.embed_url)), false),
      script(QStringLiteral("varkel-embed-bridge"), embed_bridge_script(page.external_url), true)};
  // The page starts hidden and stays so until set_hidden(false) is called on its view.
  return open({{QStringLiteral("generation"), static_cast<double>(page.generation)},
               {QStringLiteral("signIn"), false},
               {QStringLiteral("address"), QUrl(QString::fromStdString(page.referrer_url))},
               {QStringLiteral("profile"), QVariant::fromValue<QObject*>(embed_profile())},
               {QStringLiteral("scripts"), scripts},
               {QStringLiteral("frameX"), at.x()},
               {QStringLiteral("frameY"), at.y()},
               {QStringLiteral("pageWidth"), static_cast<double>(page.page.width)},
               {QStringLiteral("pageHeight"), static_cast<double>(page.page.height)},
               {QStringLiteral("pageScale"), static_cast<double>(page.placement.scale)},
               {QStringLiteral("hidden"), true}});
}

std::expected<std::unique_ptr<WebView>, Error> WebEngineViews::sign_in(const SignInPage& page) {
  auto* profile = sign_in_profile();
  auto view = open({{QStringLiteral("generation"), static_cast<double>(page.generation)},
                    {QStringLiteral("signIn"), true},
                    {QStringLiteral("address"), QUrl(QString::fromStdString(page.url))},
                    {QStringLiteral("profile"), QVariant::fromValue<QObject*>(profile)},
                    {QStringLiteral("scripts"),
                     QVariantList{script(QStringLiteral("varkel-sign-in-close"), with_channel(sign_in_close_script()),
                                         false)}}});
  // Recorded only on success, so a failed attempt leaves the previous sign-in's generation in
  // force.
  if (view) sign_in_generation_ = page.generation;
  return view;
}

std::string WebEngineViews::take_auth_token(const std::string& cookie_url) {
  const auto found = std::ranges::find_if(auth_cookies_, [&](const QNetworkCookie& cookie) {
    return cookie_covers(cookie.domain().toStdString(), cookie.path().toStdString(), cookie_url);
  });
  // A match with an empty value counts as no token and stays in the list.
  if (found == auth_cookies_.end() || found->value().isEmpty()) return {};
  // Copied before the erase, which invalidates the iterator; the copy is still needed to delete
  // the cookie from the profile and to return its value.
  const QNetworkCookie cookie = *found;
  auth_cookies_.erase(found);
  if (sign_in_profile_ != nullptr) sign_in_profile_->cookieStore()->deleteCookie(cookie);
  return cookie.value().toStdString();
}

bool WebEngineViews::allowNavigation(const QUrl& url) const {
  return web_address::is_allowed_webview_navigation(url.toString(QUrl::FullyEncoded).toStdString());
}

// False for every page until a sign-in has been opened; afterwards only the latest one matches.
bool WebEngineViews::is_sign_in(double generation) const {
  return sign_in_generation_ && *sign_in_generation_ == generation_of(generation);
}

void WebEngineViews::push(ControlKind kind, double generation, std::string url) {
  if (manager_ != nullptr) manager_->push_control({kind, generation_of(generation), std::move(url)});
}

void WebEngineViews::message(double generation, const QString& text) {
  // A sign-in page can say one thing, that it was cancelled. Its other texts are dropped here and
  // do not reach surface_message(), so they cannot become surface controls.
  if (is_sign_in(generation)) {
    if (text == QStringLiteral("varkel:oauth-cancel")) push(ControlKind::OAuthCancel, generation);
    return;
  }
  if (manager_ == nullptr) return;
  if (auto control = surface_message(text.toStdString(), generation_of(generation)))
    manager_->push_control(std::move(*control));
}

void WebEngineViews::loaded(double generation) {
  log()->debug("web view {}: a page finished loading", generation_of(generation));
  // A sign-in may pass through several pages, so each finished load asks the manager to look for
  // the token again; for a surface the same event means it is ready.
  push(is_sign_in(generation) ? ControlKind::OAuthCheck : ControlKind::Ready, generation);
}

void WebEngineViews::newWindow(double generation, const QUrl& url) {
  if (is_sign_in(generation)) return;
  const auto address = url.toString(QUrl::FullyEncoded).toStdString();
  // A window opened blank has no address to hand on, so the control goes without one. Other
  // addresses are passed on only in the form safe_http_url() returns, and are dropped when it
  // returns nothing.
  if (address == "about:blank") {
    push(ControlKind::Open, generation);
  } else if (auto safe = web_address::safe_http_url(address)) {
    push(ControlKind::OpenUrl, generation, std::move(*safe));
  }
}

void WebEngineViews::pressed(double /*generation*/) {
  if (manager_ != nullptr) manager_->record_press();
}

void WebEngineViews::ended(double generation, int status, int code) {
  log()->warn("web view: the page's process ended (status {}, code {})", status, code);
  // A page without its process cannot go on, so a sign-in counts as cancelled and a surface is
  // closed.
  push(is_sign_in(generation) ? ControlKind::OAuthCancel : ControlKind::Close, generation);
}

void WebEngineViews::consoleMessage(const QString& text, int line, const QString& source) {
  log()->debug("web view console: {} ({}:{})", text.toStdString(), source.toStdString(), line);
}

}  // namespace varkel_desktop_qt::web_views
