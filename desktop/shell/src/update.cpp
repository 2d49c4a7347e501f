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
    {Feature::TopBar,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::top_bar(app, message, context.session);
     }},
    {Feature::Support,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::support(app, message, context.session, context.dialogs);
     }},
    {Feature::Tools,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::tools(app, message, context.session, context.dialogs);
     }},
    {Feature::Pickers,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::pickers(app, message, context.session);
     }},
    {Feature::EmbedEditor,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::embed_editor(app, message, context.session);
     }},
    {Feature::Tabs,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::tabs(app, message, context.session);
     }},
    {Feature::Home,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::home(app, message, context.dialogs);
     }},
    {Feature::Projects,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::projects(app, message, context.session, context.dialogs);
     }},
    {Feature::Account,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::account(app, message, context.session, context.dialogs);
     }},
    {Feature::Sharing,
     [](App& app, const Message& message, const UpdateContext&, double) { return arms::sharing(app, message); }},
    {Feature::Arrange,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::arrange(app, message, context.session);
     }},
    {Feature::Playback,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::playback(app, message, context.session, context.players);
     }},
    {Feature::ElementActions,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::element_actions(app, message, context.session, context.dialogs);
     }},
    {Feature::CustomColors,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::custom_colors(app, message, context.session);
     }},
    {Feature::SelectionEdits,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::selection_edits(app, message, context.session);
     }},
    {Feature::TaskCards,
     [](App& app, const Message& message, const UpdateContext& context, double now_ms) {
       return arms::task_cards(app, message, context.session, now_ms);
     }},
    {Feature::SignIn,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::sign_in(app, message, context.session);
     }},
    {Feature::Follow,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::follow(app, message, context.session);
     }},
    {Feature::Timer,
     [](App& app, const Message& message, const UpdateContext& context, double now_ms) {
       return arms::timer(app, message, context.session, now_ms);
     }},
    {Feature::Voting,
     [](App& app, const Message& message, const UpdateContext& context, double now_ms) {
       return arms::voting(app, message, context.session, now_ms);
     }},
    {Feature::Clipboard,
     [](App&, const Message& message, const UpdateContext& context, double) {
       return arms::clipboard(message, context.session);
     }},
    {Feature::BoardSettings,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::board_settings(app, message, context.session);
     }},
    {Feature::Export,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::board_export(app, message, context.dialogs);
     }},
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
