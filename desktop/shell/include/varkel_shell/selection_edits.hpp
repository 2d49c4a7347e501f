#pragma once
// The selection toolbar's edits: each one JSON object addressed to the plugin that interprets
// it and to the selected elements, handed to the board session once update has returned. Without a selection
// an edit is dropped.
#include <string>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_shell/app.hpp>
#include <varkel_shell/board_tasks.hpp>
#include <varkel_shell/task.hpp>

namespace varkel_shell {

// "frame" when a frame or a frame-capable element is selected, else "shape".
void sel_shape_update(App& app, BoardTasks& session, varkel_base::json::Json edit);
void sel_text_update(App& app, BoardTasks& session, varkel_base::json::Json edit);
void sel_layout_update(App& app, BoardTasks& session, varkel_base::json::Json edit);
// Only for a single line or ink stroke, to its plugin.
void sel_draw_update(App& app, BoardTasks& session, varkel_base::json::Json edit);
void sel_mindmap_update(App& app, BoardTasks& session, varkel_base::json::Json edit);
void sel_task_card_update(App& app, BoardTasks& session, varkel_base::json::Json edit);

// The colour applied to the property the open menu names; nothing for a menu of no colour.
void apply_sel_color(App& app, BoardTasks& session, const std::string& color);
// The colour first among the user's custom colours, its case-blind copies gone, 12 at most.
void remember_custom_color(App& app, const std::string& color);
// Both colour lists saved to the service, then `Tick`.
[[nodiscard]] Task save_prefs_task(std::string api_base, std::string token, std::vector<std::string> recent,
                                   std::vector<std::string> custom);

}  // namespace varkel_shell
