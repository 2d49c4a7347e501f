#pragma once
// The shell's web views over the manager: the board's coordinates mapped into the window
// through the board item, wherever the screen around it puts it.
#include <QPointer>
#include <QQuickItem>

#include <varkel_desktop_qt/web_views.hpp>
#include <varkel_session/event_routing.hpp>
#include <varkel_shell/task.hpp>
#include <varkel_shell/web_views.hpp>

namespace varkel_desktop_qt::web_views {

// The request of a VARKEL_TEST_SURFACE value ("ELEMENT_ID EMBED_URL", the whole element);
// none when it is unset or malformed. The board is filled in when the request is made.
[[nodiscard]] std::optional<varkel_session::event_routing::SurfaceRequest> test_surface_request(const char* value);

class ShellWebViews final : public varkel_shell::WebViews {
 public:
  explicit ShellWebViews(WebViewManager& manager) : manager_(manager) {}

  // The item the board is drawn in; without one the board's coordinates are the window's.
  void set_board_item(QQuickItem* board) { board_ = board; }
  [[nodiscard]] Rect to_window(const varkel_shell::Frame& frame) const;
  // The window task of a surface request.
  [[nodiscard]] varkel_shell::Done show(const varkel_shell::task::SurfaceView& view);

  [[nodiscard]] std::optional<varkel_shell::SurfaceRequest> active_surface() const override { return manager_.active(); }
  void set_ui_occluded(bool occluded) override { manager_.set_ui_occluded(occluded); }
  void set_selected(bool selected) override { manager_.set_selected(selected); }
  void follow(const varkel_shell::Frame& frame) override { manager_.set_inline_bounds(to_window(frame)); }
  [[nodiscard]] std::optional<std::string> apply_controls(varkel_shell::Size window) override {
    return manager_.apply_controls(window);
  }
  void dismiss() override { manager_.dismiss(); }
  [[nodiscard]] std::vector<varkel_shell::WebSignIn> take_sign_ins() override;

 private:
  WebViewManager& manager_;
  QPointer<QQuickItem> board_;
};

}  // namespace varkel_desktop_qt::web_views
