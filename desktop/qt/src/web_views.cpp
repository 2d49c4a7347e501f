/*
 * Runs the one web view that may be open at a time, which holds either a board's embedded page or
 * a sign-in page. Opening either drops the view before it, takes a new generation number and asks
 * the factory for a view. What happens in the page arrives as controls stamped with a generation;
 * they are queued by push_control and carried out by apply_controls, which ignores those of
 * another generation. Placement is computed by page_size and fit, and visibility follows from a
 * few flags.
 */
#include <varkel_desktop_qt/web_views.hpp>

#include <algorithm>
#include <cmath>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <varkel_base/json.hpp>
#include <varkel_base/log.hpp>
#include <varkel_session/web_address.hpp>

namespace varkel_desktop_qt::web_views {

namespace web_address = varkel_session::web_address;

namespace {

// Frame changes this small are not applied: the render step places the surface every frame.
constexpr float kFrameTolerance = 0.25F;
// How long after a press on the surface a page may still open the browser.
constexpr double kPressWindowMs = 1000.0;

auto log() { return varkel_base::log::logger("varkel::desktop"); }

// Each side is compared on its own, and a difference of exactly the tolerance still counts as
// near.
bool near(const Rect& a, const Rect& b) {
  return std::abs(a.x - b.x) <= kFrameTolerance && std::abs(a.y - b.y) <= kFrameTolerance &&
         std::abs(a.width - b.width) <= kFrameTolerance && std::abs(a.height - b.height) <= kFrameTolerance;
}

// The rectangle is no part of the identity, so a surface that only moved keeps its loaded page.
bool same_surface(const SurfaceRequest& a, const SurfaceRequest& b) {
  return a.board_id == b.board_id && a.entity == b.entity && a.embed_url == b.embed_url && a.viewport == b.viewport;
}

}  // namespace

// Scales the page by the smaller of the two ratios, so that all of it fits, and centres it in the
// rectangle. A page of 800x600 in a rectangle of 400x400 has ratios 0.5 and 0.67; it becomes
// 400x300, set 50 down from the top. Sizes under 1 count as 1 in the ratios, which avoids a
// division by zero.
Placement fit(Size page, Rect rect) {
  const float pw = std::max(page.width, 1.0F);
  const float ph = std::max(page.height, 1.0F);
  const float by_width = std::max(rect.width, 1.0F) / pw;
  const float by_height = std::max(rect.height, 1.0F) / ph;
  float scale = std::min(by_width, by_height);
  if (std::isnan(scale)) scale = by_width;
  const float w = page.width * scale;
  const float h = page.height * scale;
  return {{rect.x + (rect.width - w) / 2, rect.y + (rect.height - h) / 2, w, h}, scale, false};
}

// With a viewport, the page keeps that width and takes its height from the rectangle's
// proportions: a width of 1280 in a rectangle of 640x360 gives 1280x720, which fit then shows at
// scale 0.5. Without one the page is as large as the rectangle.
Size page_size(const SurfaceRequest& request, Rect rect) {
  const float w = std::max(rect.width, 1.0F);
  const float h = std::max(rect.height, 1.0F);
  if (!request.viewport) return {w, h};
  const float vw = request.viewport->width;
  return {vw, h * vw / w};
}

// Tells whether a cookie with this domain and path belongs to the URL. Hosts are compared in lower
// case, paths as they are; a URL that does not parse is covered by nothing.
bool cookie_covers(std::string_view domain, std::string_view path, std::string_view url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return false;
  std::string host(parsed->encoded_host());
  std::ranges::transform(host, host.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string cookie_domain(domain);
  std::ranges::transform(cookie_domain, cookie_domain.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A cookie without a domain attribute is the host's own ("example.com"); with one, the
  // domain and its subdomains (".example.com").
  const bool host_only = !cookie_domain.starts_with('.');
  const std::string_view bare = host_only ? std::string_view(cookie_domain) : std::string_view(cookie_domain).substr(1);
  // The dot is put back before the suffix test, so ".example.com" covers "a.example.com" but not
  // "badexample.com".
  const bool domain_ok = host == bare || (!host_only && host.ends_with("." + std::string(bare)));
  if (!domain_ok) return false;
  std::string url_path(parsed->encoded_path());
  if (url_path.empty()) url_path = "/";
  if (path.empty() || path == "/") return true;
  if (!url_path.starts_with(path)) return false;
  // A prefix counts only at a segment boundary: "/app" covers "/app" and "/app/x", but not
  // "/apple".
  return url_path.size() == path.size() || path.ends_with('/') || url_path[path.size()] == '/';
}

// Translates text posted by the page into a control stamped with the given generation. Other texts
// with the host prefix are dropped before any parsing. An open-url object needs string fields and
// an address that external_browser_url accepts; otherwise it gives no control.
std::optional<Control> surface_message(std::string_view text, std::uint64_t generation) {
  constexpr std::string_view host_prefix = "varkel:surface-host:";
  if (text == "varkel:surface-host:ready") return Control{ControlKind::Ready, generation, {}};
  if (text.starts_with(host_prefix)) return std::nullopt;
  if (auto json = varkel_base::json::parse(text); json && json->is_object()) {
    const auto type = json->find("type");
    const auto url = json->find("url");
    if (type != json->end() && url != json->end() && type->is_string() && url->is_string() &&
        type->get<std::string>() == "varkel:open-url") {
      if (auto address = web_address::external_browser_url(url->get<std::string>(), web_address::VideoHosts{})) {
        return Control{ControlKind::OpenUrl, generation, *address};
      }
    }
  }
  if (text == "varkel:open") return Control{ControlKind::Open, generation, {}};
  if (text == "varkel:fullscreen") return Control{ControlKind::Fullscreen, generation, {}};
  if (text == "varkel:close") return Control{ControlKind::Close, generation, {}};
  return std::nullopt;
}

std::string message(const Error& error) {
  switch (error.code) {
    case ErrorCode::NoAssetOrigin:
      return "native surface host requires an HTTP asset origin";
    case ErrorCode::NoLayer:
      return "web views have no layer in this window";
    case ErrorCode::NoWebViews:
      return "web views are not available in this window";
    case ErrorCode::NotCreated:
      return "the web view could not be created";
  }
  return "the web view could not be created";
}

WebViewManager::WebViewManager(WebViewFactory& factory, const varkel_base::clock::Clock& clock, std::string asset_base)
    : factory_(factory), clock_(clock), asset_base_(std::move(asset_base)) {}

// A request for the surface already open only updates its visibility and bounds. For another one
// the old view goes first, so after an error no view is left open.
std::expected<void, Error> WebViewManager::activate(const SurfaceRequest& request, Rect rect) {
  selected_ = true;
  if (active_ && same_surface(*active_, request)) {
    apply_visibility();
    set_inline_bounds(rect);
    return {};
  }
  oauth_.reset();
  active_.reset();
  drop_webview();
  // Raised before the new view exists, so controls still queued from the old page can't match the
  // new one.
  ++generation_;
  const auto referrer = web_address::embed_referrer_url(asset_base_);
  if (!referrer) return std::unexpected(Error{ErrorCode::NoAssetOrigin});
  const Size page = page_size(request, rect);
  const Rect bounds{rect.x, rect.y, std::max(rect.width, 1.0F), std::max(rect.height, 1.0F)};
  auto view = factory_.surface(
      {generation_, *referrer, request.embed_url, request.external_url, page, fit(page, bounds)});
  if (!view) return std::unexpected(view.error());
  webview_ = std::move(*view);
  active_ = request;
  active_generation_ = generation_;
  inline_bounds_ = rect;
  // Remembered so that the next call with an unchanged rectangle places nothing.
  last_frame_ = rect;
  page_ = page;
  shown_ = true;
  fullscreen_ = false;
  apply_visibility();
  return {};
}

std::expected<void, Error> WebViewManager::activate_oauth(const std::string& url, const std::string& cookie_url,
                                                          Size window) {
  active_.reset();
  oauth_.reset();
  drop_webview();
  ++generation_;
  const Rect frame{0, 0, std::max(window.width, 1.0F), std::max(window.height, 1.0F)};
  auto view = factory_.sign_in({generation_, url, frame});
  if (!view) return std::unexpected(view.error());
  webview_ = std::move(*view);
  oauth_ = OAuth{cookie_url, generation_};
  last_frame_ = Rect{0, 0, window.width, window.height};
  return {};
}

// In fullscreen the rectangle is only remembered; it is applied when fullscreen ends.
void WebViewManager::set_inline_bounds(Rect rect) {
  if (!active_) return;
  inline_bounds_ = rect;
  if (!fullscreen_) set_bounds_if_changed(rect);
}

void WebViewManager::set_bounds_if_changed(Rect rect) {
  Placement placement = active_ ? fit(page_, rect) : Placement{rect, 1, false};
  placement.fills_window = fullscreen_;
  if (last_frame_ && near(*last_frame_, placement.frame)) return;
  if (active_ && webview_) webview_->place(placement);
  last_frame_ = placement.frame;
}

void WebViewManager::set_ui_occluded(bool occluded) {
  if (occluded == ui_occluded_) return;
  ui_occluded_ = occluded;
  apply_visibility();
}

void WebViewManager::set_selected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  apply_visibility();
}

// All four conditions must hold, so each setter changes its own flag and leaves the result to
// apply_visibility.
bool WebViewManager::surface_visible() const { return !ui_occluded_ && selected_ && active_ && shown_; }

void WebViewManager::apply_visibility() {
  if (webview_) webview_->set_hidden(!surface_visible());
}

// Clears the occlusion and selection flags too, so they don't carry over to the next surface.
// Entries in oauth_results stay.
void WebViewManager::dismiss() {
  active_.reset();
  oauth_.reset();
  last_frame_.reset();
  ui_occluded_ = false;
  selected_ = false;
  drop_webview();
}

void WebViewManager::drop_webview() { webview_.reset(); }

void WebViewManager::push_control(Control control) { controls_.push_back(std::move(control)); }

void WebViewManager::record_press() { press_ms_ = clock_.now_ms(); }

// A press at 5000 ms allows opening up to and including 6000 ms. With no press recorded, nothing
// may open.
bool WebViewManager::press_allows_opening() const {
  return press_ms_ && clock_.now_ms() - *press_ms_ <= kPressWindowMs;
}

std::optional<std::string> WebViewManager::apply_controls(Size window_fill) {
  const Rect fill{0, 0, std::max(window_fill.width, 1.0F), std::max(window_fill.height, 1.0F)};
  std::optional<std::string> to_open;
  // The queue is emptied before the loop, so a control pushed while these are handled waits for
  // the next call.
  for (const auto controls = std::exchange(controls_, {}); const auto& control : controls) {
    const auto holder = active_ ? std::optional(active_generation_)
                                : (oauth_ ? std::optional(oauth_->generation) : std::nullopt);
    // The holder is looked up again for each control because an earlier one may have dismissed the
    // view: an Open after a Close in the same batch is ignored.
    if (!holder || *holder != control.generation) continue;
    switch (control.kind) {
      case ControlKind::Ready:
        if (active_) shown_ = true;
        apply_visibility();
        break;
      case ControlKind::Open:
      case ControlKind::OpenUrl:
        // Any script of an embedded page can post these; only the user's own press opens a page.
        if (!press_allows_opening()) {
          log()->debug("web view: an open request without a press on the surface was dropped");
          break;
        }
        if (control.kind == ControlKind::OpenUrl) {
          // The address is copied out, so a Close later in the batch doesn't cancel it. If several
          // requests are allowed, the last wins.
          to_open = control.url;
        } else if (active_) {
          to_open = active_->external_url;
        }
        break;
      case ControlKind::Fullscreen:
        if (!active_) break;
        fullscreen_ = !fullscreen_;
        // Forgetting the last frame forces a placement even if the two rectangles nearly match;
        // the comparison doesn't look at fills_window.
        last_frame_.reset();
        set_bounds_if_changed(fullscreen_ ? fill : inline_bounds_);
        apply_visibility();
        break;
      case ControlKind::Close:
        dismiss();
        break;
      case ControlKind::OAuthCheck: {
        if (!oauth_ || !webview_) break;
        auto token = webview_->take_auth_token(oauth_->cookie_url);
        // No token yet: the view stays open, and a later check can try again.
        if (token.empty()) break;
        oauth_results.push_back({true, std::move(token)});
        dismiss();
        break;
      }
      case ControlKind::OAuthCancel:
        oauth_results.push_back({false, "Вход отменён"});
        dismiss();
        break;
    }
  }
  // One press opens at most one page.
  if (to_open) press_ms_.reset();
  if (!active_ && oauth_) set_bounds_if_changed(fill);
  return to_open;
}

}  // namespace varkel_desktop_qt::web_views
