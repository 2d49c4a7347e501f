/*
 * Turns the selection's structural messages into calls on the board session, and keeps the
 * selection panel's own state in step. Arms that need the selected elements' data read
 * app.selection.current, which may be empty. Sort changes go through one helper, so both sort
 * messages send the same shape of update.
 */
#include <varkel_shell/selection_edits.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

using varkel_base::json::Json;

// The sort is nested under "layout", so a null sort gives {"layout": {"sort": null}}.
void send_sort(App& app, BoardTasks& session, Json sort) {
  sel_layout_update(app, session, Json{{"layout", Json{{"sort", std::move(sort)}}}});
}

}  // namespace

Task arrange(App& app, const Message& message, BoardTasks& session) {
  switch (message.tag()) {
    case Tag::SelDelete:
      session.delete_selected();
      app.selection.current.reset();
      app.selection.link_editor_open = false;
      return Task::none();
    case Tag::SelLock:
      session.lock_selected(message.get<Tag::SelLock>());
      return Task::none();
    case Tag::SelZNudge:
      session.nudge_selection_z(message.get<Tag::SelZNudge>());
      return Task::none();
    case Tag::SelAlign:
      session.align_selection(std::string(message.get<Tag::SelAlign>().value));
      return Task::none();
    case Tag::SelGroup:
      session.group_selection();
      return Task::none();
    case Tag::SelUngroup:
      session.ungroup_selection();
      return Task::none();
    case Tag::SelLayoutSort: {
      const auto& key = message.get<Tag::SelLayoutSort>().value;
      const std::string direction = app.selection.current ? app.selection.current->layout_ui().sort_dir : "asc";
      // A new key keeps the direction already shown, or "asc" with no selection. The key "manual"
      // sends null instead of an object, so no direction goes with it.
      send_sort(app, session, key == "manual" ? Json(nullptr) : Json{{"key", key}, {"direction", direction}});
      app.selection.menu.reset();
      return Task::none();
    }
    case Tag::SelLayoutSortDir: {
      if (!app.selection.current) return Task::none();
      const auto key = app.selection.current->layout_ui().sort_key;
      // A manual order has no direction to change, so nothing is sent.
      if (key == "manual") return Task::none();
      send_sort(app, session, Json{{"key", key}, {"direction", std::string(message.get<Tag::SelLayoutSortDir>().value)}});
      return Task::none();
    }
    case Tag::SelMergeCells:
      if (app.selection.current) session.merge_cells(app.selection.current->ids());
      return Task::none();
    case Tag::SelLinkToggle:
      app.selection.link_editor_open = !app.selection.link_editor_open;
      // The flag is already flipped here, so false means the editor was just closed and its input
      // is left as it was.
      if (!app.selection.link_editor_open) return Task::none();
      app.selection.link_input = app.selection.current ? app.selection.current->current_link().value_or("") : "";
      return Task::focus_id("sel-link-input");
    default:
      misrouted(message);
      return Task::none();
  }
}

}  // namespace varkel_shell::arms
