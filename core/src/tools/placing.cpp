#include <varkel_core/tools/placing.hpp>

#include <string>

#include <varkel_core/tools/tool_manager.hpp>

namespace varkel_core::tools::placing {

ToolResponse back_to_select() {
  ToolResponse response = ToolResponse::handled();
  response.switch_tool = std::string(kSelectTool);
  return response;
}

ToolResponse place(std::vector<varkel_base::json::Json> records, bool enter_interactive) {
  ToolResponse response = back_to_select();
  SpawnRequest spawn;
  spawn.components = std::move(records);
  spawn.select = true;
  spawn.enter_interactive = enter_interactive;
  response.spawn_requests.push_back(std::move(spawn));
  return response;
}

}  // namespace varkel_core::tools::placing
