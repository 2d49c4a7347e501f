/*
 * Places web pages over the board: board-relative frames become window rectangles, activation
 * errors travel back as text, and collected sign-in results are handed on.
 */
#include <varkel_desktop_qt/shell_web_views.hpp>

#include <sstream>
#include <utility>

namespace varkel_desktop_qt::web_views {

std::optional<varkel_session::event_routing::SurfaceRequest> test_surface_request(const char* value) {
  if (value == nullptr) return std::nullopt;
  // Extraction splits on whitespace: the first word is the entity, the second fills both
  // addresses, and later words are ignored. With fewer than two readable words there is no
  // request.
  std::istringstream words(value);
  varkel_session::event_routing::SurfaceRequest request;
  if (!(words >> request.entity >> request.embed_url)) return std::nullopt;
  request.browser_url = request.embed_url;
  request.width = 1;
  request.height = 1;
  return request;
}

Rect ShellWebViews::to_window(const varkel_shell::Frame& frame) const {
  const QPointF origin = board_ ? board_->mapToScene(QPointF(0, 0)) : QPointF(0, 0);
  return {frame.x + static_cast<float>(origin.x()), frame.y + static_cast<float>(origin.y()), frame.width,
          frame.height};
}

varkel_shell::Done ShellWebViews::show(const varkel_shell::task::SurfaceView& view) {
  if (auto shown = manager_.activate(view.request, to_window(view.frame)); !shown)
    return std::unexpected(message(shown.error()));
  return {};
}

// The exchange leaves an empty list behind, so a result is handed out once.
std::vector<varkel_shell::WebSignIn> ShellWebViews::take_sign_ins() { return std::exchange(manager_.oauth_results, {}); }

}  // namespace varkel_desktop_qt::web_views
