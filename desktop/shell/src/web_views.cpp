#include <varkel_shell/web_views.hpp>

#include <algorithm>

#include "arms.hpp"

namespace varkel_shell {

namespace {

// Without a known window size, the page a sign-in covers.
constexpr Size kDefaultWindow{1024.0F, 768.0F};

Message surface_result(std::string url, Done done) {
  return Message::make<Tag::NativeSurfaceResult>(SurfaceResult{std::move(url), std::move(done)});
}

// The newest outcome, when it belongs to the sign-in under way: a page left open by an earlier
// attempt never signs in a later one.
Task sign_in_outcome(const App& app, std::vector<WebSignIn> outcomes) {
  if (outcomes.empty()) return Task::none();
  if (!app.sign_in.busy || app.sign_in.web_sign_in != app.sign_in.generation) {
    arms::update_log()->debug("a provider sign-in's outcome outside its attempt was dropped");
    return Task::none();
  }
  auto& newest = outcomes.back();
  TextResult result = newest.ok ? TextResult(std::move(newest.text)) : std::unexpected(std::move(newest.text));
  return Task::emit(Message::make<Tag::LoginResult>(std::move(result)));
}

}  // namespace

Frame surface_frame(const SurfaceRequest& request, const std::array<float, 4>& element) {
  const auto [x, y, width, height] = element;
  return {x + request.x * width, y + request.y * height, request.width * width, request.height * height};
}

Task web_view_tick(App& app, std::vector<SurfaceRequest> requests, WebViews& views, const TakenTick& taken) {
  std::vector<Task> tasks;
  // Only the newest request of a tick is shown.
  if (!requests.empty()) {
    tasks.push_back(Task::window_id([request = std::move(requests.back())](std::optional<WindowId> window) {
      return Message::make<Tag::NativeSurfaceOpen>(SurfaceOpen{window, request});
    }));
  }
  views.set_ui_occluded(app.screen.open_popup.has_value());
  const Size window = app.window.size.value_or(kDefaultWindow);
  // The surface the tick asked about; one shown since waits for the next tick.
  auto surface = views.active_surface();
  if (surface != taken.surface) surface.reset();
  const auto& element = taken.surface_element;
  if (surface && element) views.follow(surface_frame(*surface, *element));
  const auto open = views.apply_controls({std::max(window.width, 1.0F), std::max(window.height, 1.0F)});
  // Its element despawned, or its board is not the active one any more.
  if (surface && !element) views.dismiss();
  if (open) tasks.push_back(Task::open_url(*open));
  tasks.push_back(sign_in_outcome(app, views.take_sign_ins()));
  return Task::batch(std::move(tasks));
}

void web_view_selection(const App& app, bool primary_held, WebViews& views) {
  const auto surface = views.active_surface();
  const bool selected = surface && !primary_held && app.selection.current &&
                        std::ranges::any_of(app.selection.current->items,
                                            [&](const SelItem& item) { return item.id == surface->entity; });
  views.set_selected(selected);
}

namespace arms {

Task web_surfaces(const Message& message) {
  if (message.tag() == Tag::NativeSurfaceResult) {
    const auto& [url, result] = message.get<Tag::NativeSurfaceResult>();
    if (result) return Task::none();
    update_log()->warn("native interactive surface unavailable: {}", result.error());
    return Task::open_url(url);
  }
  if (message.tag() != Tag::NativeSurfaceOpen) {
    misrouted(message);
    return Task::none();
  }
  const auto& [window, request] = message.get<Tag::NativeSurfaceOpen>();
  return Task::board([window, request](BoardSession& session) {
    const auto element = session.entity_rect(request.board_id, request.entity);
    if (!element) return Task::none();
    if (!window)
      return Task::emit(surface_result(request.external_url, std::unexpected("desktop window is no longer available")));
    return Task::surface_view(request, surface_frame(request, *element), [url = request.external_url](Done done) {
      return surface_result(url, std::move(done));
    });
  });
}

}  // namespace arms

}  // namespace varkel_shell
