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

// The arms of the three common shapes: those that read the message alone, those that also make
// calls on the board session, and those that also read the time. The session's calls run, once
// update has returned, before the tasks the arm returned.
template <Task (*A)(App&, const Message&)>
Task plain(App& app, const Message& message, const UpdateContext&, double) {
  return A(app, message);
}
template <Task (*A)(App&, const Message&, BoardTasks&)>
Task on_board(App& app, const Message& message, const UpdateContext&, double) {
  BoardTasks board;
  auto task = A(app, message, board);
  return Task::batch({board.take(), std::move(task)});
}
template <Task (*A)(App&, const Message&, double)>
Task timed(App& app, const Message& message, const UpdateContext&, double now_ms) {
  return A(app, message, now_ms);
}

// The arm of each feature, in the order of the features.
constexpr std::array<Route, kFeatureCount> kRoutes{{
    {Feature::Frame,
     [](App& app, const Message& message, const UpdateContext& context, double now_ms) {
       return arms::frame(app, message, context.players, context.web_views, now_ms);
     }},
    {Feature::Window,
     [](App& app, const Message& message, const UpdateContext&, double now_ms) {
       return arms::window(app, message, now_ms);
     }},
    {Feature::WebSurfaces,
     [](App&, const Message& message, const UpdateContext&, double) { return arms::web_surfaces(message); }},
    {Feature::TopBar, plain<arms::top_bar>},
    {Feature::Support, plain<arms::support>},
    {Feature::Tools, on_board<arms::tools>},
    {Feature::Pickers, on_board<arms::pickers>},
    {Feature::EmbedEditor, on_board<arms::embed_editor>},
    {Feature::Tabs, plain<arms::tabs>},
    {Feature::Home, plain<arms::home>},
    {Feature::Projects, plain<arms::projects>},
    {Feature::Account, plain<arms::account>},
    {Feature::Sharing, plain<arms::sharing>},
    {Feature::Arrange, on_board<arms::arrange>},
    {Feature::Playback,
     [](App& app, const Message& message, const UpdateContext& context, double) {
       return arms::playback(app, message, context.players);
     }},
    {Feature::ElementActions, on_board<arms::element_actions>},
    {Feature::CustomColors, on_board<arms::custom_colors>},
    {Feature::SelectionEdits, on_board<arms::selection_edits>},
    {Feature::TaskCards,
     [](App& app, const Message& message, const UpdateContext&, double now_ms) {
       BoardTasks board;
       auto task = arms::task_cards(app, message, board, now_ms);
       return Task::batch({board.take(), std::move(task)});
     }},
    {Feature::SignIn, plain<arms::sign_in>},
    {Feature::Follow, on_board<arms::follow>},
    {Feature::Timer, timed<arms::timer>},
    {Feature::Voting, timed<arms::voting>},
    {Feature::Clipboard,
     [](App&, const Message& message, const UpdateContext&, double) { return arms::clipboard(message); }},
    {Feature::BoardSettings, plain<arms::board_settings>},
    {Feature::Export, plain<arms::board_export>},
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
  auto task = kRoutes[static_cast<std::size_t>(entry(tag).feature)].arm(app, message, context, now);
  // Whatever the message changed of the selection toolbar's inputs shows at once.
  refresh_toolbar(app);
  // Pointer moves and ticks (with what they took from the board) come all the time without
  // changing anything worth a redraw.
  if (tag == Tag::Tick || tag == Tag::BoardTickTaken || tag == Tag::PointerMoved) return task;
  return Task::batch({Task::on_board([now](BoardSession& session) { session.set_last_change_ms(now); }), std::move(task)});
}

}  // namespace varkel_shell
