#pragma once
// The live web pages over the board: one embed card's page at a time, placed over its card and
// following it, or the provider sign-in page over the window. Web view callbacks only queue
// controls; the tick applies them, so a page never changes the manager while it is in use.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_shell/records.hpp>
#include <varkel_shell/web_views.hpp>

namespace varkel_desktop_qt::web_views {

using varkel_shell::SurfaceRequest;

// Logical window coordinates, origin top left.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

using varkel_shell::Size;

// Where a page laid out at its page size is drawn: at `frame`, scaled by `scale` about its
// top-left corner. An inline page stays inside the board; a full-window one does not.
struct Placement {
  Rect frame;
  float scale = 1;
  bool fills_window = false;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// The page size fitted into a rectangle and centred in it.
[[nodiscard]] Placement fit(Size page, Rect rect);

// The page size of a surface shown in `rect`: laid out at the viewport's width when the request
// names one, keeping the on-screen aspect ratio.
[[nodiscard]] Size page_size(const SurfaceRequest& request, Rect rect);

// Whether a cookie set for `domain` and `path` is sent to `url`, so a provider's cookie for its
// own domain is never taken for the service's.
[[nodiscard]] bool cookie_covers(std::string_view domain, std::string_view path, std::string_view url);

enum class ControlKind { Ready, Open, OpenUrl, Fullscreen, Close, OAuthCheck, OAuthCancel };

// A request of a web view; its generation names the web view that made it.
struct Control {
  ControlKind kind = ControlKind::Ready;
  std::uint64_t generation = 0;
  std::string url;
  friend bool operator==(const Control&, const Control&) = default;
};

// Turns a page-script message of a surface into its control, if it is one.
[[nodiscard]] std::optional<Control> surface_message(std::string_view text, std::uint64_t generation);

// A provider sign-in's outcome: the service token, or the error shown.
using OAuthResult = varkel_shell::WebSignIn;

// One web view of the toolkit; destroyed when dropped.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual void set_hidden(bool hidden) = 0;
  virtual void place(const Placement& placement) = 0;
  // The "auth_token" cookie the view's pages received for the cookie URL, taken out of its
  // store; empty when there is none yet.
  [[nodiscard]] virtual std::string take_auth_token(const std::string& cookie_url) = 0;
};

struct SurfacePage {
  std::uint64_t generation = 0;
  std::string referrer_url;
  std::string embed_url;
  std::string external_url;
  Size page;
  Placement placement;
};

struct SignInPage {
  std::uint64_t generation = 0;
  std::string url;
  Rect frame;
};

enum class ErrorCode {
  NoAssetOrigin,  // the service's web base has no HTTP origin to show embedded pages under
  NoLayer,        // the window has no layer to hold web views
  NoWebViews,     // the window's layer cannot open web views
  NotCreated,     // the toolkit made no view
};

struct Error {
  ErrorCode code = ErrorCode::NoAssetOrigin;
  friend bool operator==(const Error&, const Error&) = default;
};

[[nodiscard]] std::string message(const Error& error);

// Makes the web views, or says why the toolkit cannot.
class WebViewFactory {
 public:
  virtual ~WebViewFactory() = default;
  [[nodiscard]] virtual std::expected<std::unique_ptr<WebView>, Error> surface(const SurfacePage& page) = 0;
  [[nodiscard]] virtual std::expected<std::unique_ptr<WebView>, Error> sign_in(const SignInPage& page) = 0;
};

class WebViewManager {
 public:
  // `asset_base` is the service's web base, whose origin the embedded pages are shown under.
  WebViewManager(WebViewFactory& factory, const varkel_base::clock::Clock& clock, std::string asset_base);

  std::expected<void, Error> activate(const SurfaceRequest& request, Rect rect);
  std::expected<void, Error> activate_oauth(const std::string& url, const std::string& cookie_url, Size window);
  void set_inline_bounds(Rect rect);
  void set_bounds_if_changed(Rect rect);
  void set_ui_occluded(bool occluded);
  void set_selected(bool selected);
  void dismiss();
  [[nodiscard]] bool surface_visible() const;

  // Called from the web views' callbacks only.
  void push_control(Control control);
  // A pointer press on the surface: the one gesture that may open a page in the browser.
  void record_press();
  // Applies the queued controls; returns the address to open in the system browser, if any.
  [[nodiscard]] std::optional<std::string> apply_controls(Size window_fill);

  // The sign-in results not yet taken, oldest first.
  std::vector<OAuthResult> oauth_results;

  [[nodiscard]] std::uint64_t generation() const { return generation_; }
  [[nodiscard]] const std::optional<SurfaceRequest>& active() const { return active_; }
  [[nodiscard]] bool signing_in() const { return oauth_.has_value(); }
  [[nodiscard]] bool fullscreen() const { return fullscreen_; }
  [[nodiscard]] Rect inline_bounds() const { return inline_bounds_; }
  [[nodiscard]] Size page() const { return page_; }
  [[nodiscard]] const std::optional<Rect>& last_frame() const { return last_frame_; }

 private:
  struct OAuth {
    std::string cookie_url;
    std::uint64_t generation = 0;
  };

  void apply_visibility();
  void drop_webview();
  [[nodiscard]] bool press_allows_opening() const;

  WebViewFactory& factory_;
  const varkel_base::clock::Clock& clock_;
  std::string asset_base_;
  std::unique_ptr<WebView> webview_;
  std::optional<SurfaceRequest> active_;
  std::uint64_t active_generation_ = 0;
  std::optional<OAuth> oauth_;
  Rect inline_bounds_;
  Size page_;
  bool shown_ = false;
  bool fullscreen_ = false;
  std::uint64_t generation_ = 0;
  std::optional<Rect> last_frame_;
  bool ui_occluded_ = false;
  bool selected_ = false;
  std::vector<Control> controls_;
  std::optional<double> press_ms_;
};

}  // namespace varkel_desktop_qt::web_views
