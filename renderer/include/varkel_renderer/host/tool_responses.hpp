#pragma once
// How the render host turns what a tool answered into edits of the world and commits, and
// completes the commits it emits (document mutations, wire ids).
#include <varkel_base/json.hpp>
#include <varkel_core/tools/tool.hpp>

namespace varkel_renderer::host {
class RenderHost;
}

namespace varkel_renderer::host::tool_responses {

class ToolResponseHandler {
 public:
  virtual ~ToolResponseHandler() = default;
  // Applies the response's tool switch, commands, spawns, groups, events and focus.
  virtual void handle_tool_response(RenderHost& host, varkel_core::tools::ToolResponse response) = 0;
  // Completes the payload of a "world_commit" event as it is emitted.
  virtual void complete_world_commit(RenderHost& host, varkel_base::json::Json& payload) = 0;
};

}  // namespace varkel_renderer::host::tool_responses
