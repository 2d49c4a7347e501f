#include <varkel_shell/update.hpp>

#include <array>

#include <varkel_shell/tick.hpp>

#include "arms.hpp"

namespace varkel_shell {

namespace {

// One arm as update calls it: the state, the message, what update was handed and the time it
// read; each arm takes of these only what it needs.
using Arm = Task (*)(App& app, const Message& message, const UpdateContext& context, double now_ms);
struct Route {
  Feature feature;
  Arm arm;
};

// The arms of the two common shapes: those that act on the session, and those that also read
// the time.
template <Task (*A)(App&, const Message&, BoardSession&)>
Task on_session(App& app, const Message& message, const UpdateContext& context, double) {
  return A(app, message, context.session);
}
template <Task (*A)(App&, const Message&, BoardSession&, double)>
Task timed(App& app, const Message& message, const UpdateContext& context, double now_ms) {
  return A(app, message, context.session, now_ms);
}

// The arm of each feature, in the order of the features.
constexpr std::array<Route, kFeatureCount> kRoutes{{
    {Feature::Frame,
     [](App& app, const Message& message, const UpdateContext& context, double now_ms) {
       return arms::frame(app, message, context.session, context.players, context.web_views, now_ms);
     }},
    {Feature::Window,
     [](App& app, const Message& message, const UpdateContext&, double now_ms) {
       return arms::window(app, message, now_ms);
     }},
    {Feature::WebSurfaces,
     [](App&, const Message& message, const UpdateContext& context, double) {
       return arms::web_surfaces(message, context.session);
     }},
    {Feature::TopBar, on_session<arms::top_bar>},
    {Feature::Support, on_session<arms::support>},
    {Feature::Tools, on_session<arms::tools>},
    {Feature::Pickers, on_session<arms::pickers>},
    {Feature::EmbedEditor, on_session<arms::embed_editor>},
    {Feature::Tabs, on_session<arms::tabs>},
    {Feature::Home,
     [](App& app, const Message& message, const UpdateContext&, double) {
       return arms::home(app, message);
     }},
    {Feature::Projects, on_session<arms::projects>},
    {Feature::Account, on_session<arms::account>},
    {Feature::Sharing,
     [](App& app, const Message& message, const UpdateContext&, double) { return arms::sharing(app, message); }},
    {Feature::Arrange, on_session<arms::arrange>},
    {Feature::Playback,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::playback(app, message, context.session, context.players);
     }},
    {Feature::ElementActions, on_session<arms::element_actions>},
    {Feature::CustomColors, on_session<arms::custom_colors>},
    {Feature::SelectionEdits, on_session<arms::selection_edits>},
    {Feature::TaskCards, timed<arms::task_cards>},
    {Feature::SignIn, on_session<arms::sign_in>},
    {Feature::Follow, on_session<arms::follow>},
    {Feature::Timer, timed<arms::timer>},
    {Feature::Voting, timed<arms::voting>},
    {Feature::Clipboard,
     [](App&, const Message& message, const UpdateContext& context, double) {
       return arms::clipboard(message, context.session);
     }},
    {Feature::BoardSettings, on_session<arms::board_settings>},
    {Feature::Export,
     [](App& app, const Message& message, const UpdateContext&, double) { return arms::board_export(app, message); }},
}};

constexpr bool routes_in_feature_order() {
  for (std::size_t i = 0; i < kRoutes.size(); ++i)
    if (static_cast<std::size_t>(kRoutes[i].feature) != i || kRoutes[i].arm == nullptr) return false;
  return true;
}
static_assert(routes_in_feature_order(), "one arm for each feature, in the features' order");

}  // namespace

void arms::misrouted(const Message& message) {
  arms::update_log()->error("{} reached the arm of a feature that does not handle it", name(message.tag()));
}

Task update(App& app, Message message, UpdateContext context) {
  const auto tag = message.tag();
  const double now = context.clock.now_ms();
  // Pointer moves and ticks come all the time without changing anything worth a redraw.
  if (tag != Tag::Tick && tag != Tag::PointerMoved) context.session.set_last_change_ms(now);
  auto task = kRoutes[static_cast<std::size_t>(entry(tag).feature)].arm(app, message, context, now);
  // Whatever the message changed of the selection toolbar's inputs shows at once.
  refresh_toolbar(app);
  return task;
}

}  // namespace varkel_shell
