#include <varkel_shell/session_file.hpp>

#include <varkel_base/json.hpp>

namespace varkel_shell {

using varkel_base::json::Json;

RestoredTabs read_session(std::optional<std::string_view> text) {
  RestoredTabs restored;
  if (!text) return restored;
  const auto json = varkel_base::json::parse(*text);
  if (!json || !json->is_object()) return restored;
  if (const auto boards = json->find("boards"); boards != json->end() && boards->is_array()) {
    for (const auto& board : *boards) {
      if (!board.is_object()) continue;
      const auto id = board.find("id");
      if (id == board.end() || !id->is_string()) continue;
      const auto title = board.find("title");
      restored.boards.push_back(Tab{id->get<std::string>(), title != board.end() && title->is_string()
                                                                 ? title->get<std::string>()
                                                                 : std::string(kUntitled)});
    }
  }
  if (const auto active = json->find("active"); active != json->end() && active->is_number_unsigned())
    restored.active = active->get<std::size_t>();
  return restored;
}

std::string session_text(const std::vector<Tab>& tabs, std::size_t active) {
  Json boards = Json::array();
  for (const auto& tab : tabs)
    if (tab.board_id) boards.push_back(Json{{"id", *tab.board_id}, {"title", tab.title}});
  return varkel_base::json::dump(Json{{"active", active}, {"boards", std::move(boards)}});
}

ListLayout read_prefs(std::optional<std::string_view> text) {
  if (!text) return ListLayout::Grid;
  const auto json = varkel_base::json::parse(*text);
  if (!json || !json->is_object()) return ListLayout::Grid;
  const auto view = json->find("boardView");
  if (view != json->end() && view->is_string() && view->get<std::string>() == "list") return ListLayout::List;
  return ListLayout::Grid;
}

std::string prefs_with_board_view(std::optional<std::string_view> text, ListLayout view) {
  Json prefs = Json::object();
  if (text) {
    if (auto json = varkel_base::json::parse(*text); json && json->is_object()) prefs = std::move(*json);
  }
  prefs["boardView"] = view == ListLayout::List ? "list" : "grid";
  return varkel_base::json::dump(prefs);
}

Task save_session(const App& app) {
  if (!app.config.session_path) return Task::none();
  return Task::write_file(*app.config.session_path, session_text(app.tabs.open, app.tabs.active));
}

}  // namespace varkel_shell
