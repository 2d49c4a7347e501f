#pragma once
// What the render host asks of its commit pipeline for a tool's answer, and the completion
// of a "world_commit" as it is queued. The host's own CommitPipeline answers; the host's
// tests put a recorder in its place.
#include <optional>

#include <varkel_base/json.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_renderer/host/host_event.hpp>

namespace varkel_renderer::host::tool_responses {

// What the host does once a tool's answer is applied.
struct ResponseOutcome {
  // The box the camera is to show.
  std::optional<varkel_core::components::BoundingBox> focus;
  // The answer changed the world or the preview.
  bool render = false;
};

class ToolResponseHandler {
 public:
  virtual ~ToolResponseHandler() = default;
  // Applies the response's tool switch, commands, spawns, groups and events, and commits.
  virtual ResponseOutcome handle_tool_response(varkel_core::tools::ToolResponse response) = 0;
  // Completes a commit as it is queued.
  virtual void complete_world_commit(host_event::WorldCommit& commit) = 0;
};

}  // namespace varkel_renderer::host::tool_responses
