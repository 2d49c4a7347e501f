#pragma once
// The live web pages on the tick: the board's surface requests become web views over their
// elements, kept over them, shown while their element is selected and nothing covers it, and
// dismissed when it leaves the active board; the addresses the pages chose opened; a provider
// sign-in's token handed to the sign-in. The program's web views are Qt WebEngine's; tests use
// a fake.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <varkel_shell/app.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/records.hpp>
#include <varkel_shell/task.hpp>

namespace varkel_shell {

// A provider sign-in's outcome: the token, or the text shown.
struct WebSignIn {
  bool ok = false;
  std::string text;
  friend bool operator==(const WebSignIn&, const WebSignIn&) = default;
};

class WebViews {
 public:
  virtual ~WebViews() = default;
  // The request of the shown surface.
  [[nodiscard]] virtual std::optional<SurfaceRequest> active_surface() const = 0;
  // A popup of the board screen covers the board.
  virtual void set_ui_occluded(bool occluded) = 0;
  // The surface's element is selected and the primary button is up.
  virtual void set_selected(bool selected) = 0;
  // The surface's element is at `frame` now, in the board's coordinates.
  virtual void follow(const Frame& frame) = 0;
  // The pages' queued controls applied; the address to open in the browser, if any.
  [[nodiscard]] virtual std::optional<std::string> apply_controls(Size window) = 0;
  virtual void dismiss() = 0;
  // The sign-in outcomes not taken yet, oldest first; the queue is left empty.
  [[nodiscard]] virtual std::vector<WebSignIn> take_sign_ins() = 0;
};

class NoWebViews final : public WebViews {
 public:
  [[nodiscard]] std::optional<SurfaceRequest> active_surface() const override { return std::nullopt; }
  void set_ui_occluded(bool) override {}
  void set_selected(bool) override {}
  void follow(const Frame&) override {}
  [[nodiscard]] std::optional<std::string> apply_controls(Size) override { return std::nullopt; }
  void dismiss() override {}
  [[nodiscard]] std::vector<WebSignIn> take_sign_ins() override { return {}; }
};

[[nodiscard]] inline WebViews& no_web_views() {
  static NoWebViews none;
  return none;
}

// The part of the element's rectangle (x, y, width, height, in the board's coordinates) that the
// request's fractions name.
[[nodiscard]] Frame surface_frame(const SurfaceRequest& request, const std::array<float, 4>& element);

// The tick's web-view step, before the selection is mirrored: the newest request asked for,
// the popup's cover, the surface kept over its element or dismissed when it left, the pages'
// controls, the chosen address opened and the sign-in's outcome taken.
[[nodiscard]] Task web_view_tick(App& app, std::vector<SurfaceRequest> requests, WebViews& views,
                                 const TakenTick& taken);
// After the selection is mirrored: shown while its element is selected and not held down.
void web_view_selection(const App& app, bool primary_held, WebViews& views);

}  // namespace varkel_shell
