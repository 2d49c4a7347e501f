#pragma once
// The mind-map tool: a click places a new one-node map at the pointer, opened for typing its
// topic, and the select tool takes over; the option "spawn" places one at the centre of the
// view at the next frame. Escape leaves the tool.
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_core/tools/tool.hpp>

namespace varkel_plugin_mind_map::tool {

inline constexpr std::string_view kToolName = "mindmap";

// The records of a new map's root at (x, y): its kind and a "mindmap.node" without root or
// parent, so that it is its own root.
[[nodiscard]] std::vector<varkel_base::json::Json> build_components(float x, float y);

class MindMapTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return kToolName; }
  [[nodiscard]] std::string_view icon() const override { return kToolName; }
  varkel_core::tools::ToolResponse on_input(const varkel_core::tools::RawInputEvent& event,
                                            varkel_core::tools::ToolContext& ctx) override;
  varkel_core::tools::ToolResponse update(varkel_core::tools::ToolContext& ctx) override;
  void on_activate(varkel_core::tools::ToolContext& ctx) override;
  void on_deactivate(varkel_core::tools::ToolContext& ctx) override;
  void apply_options(const varkel_base::json::Json& options) override;

 private:
  bool spawn_pending_ = false;
};

}  // namespace varkel_plugin_mind_map::tool
