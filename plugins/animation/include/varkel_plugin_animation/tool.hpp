#pragma once
// The animation tool: a click places a 200-unit animation centred on the pointer, a drag of
// more than 20 units places a square one as large as the dragged box's longer side; then the
// selection tool takes over again. The file comes from the application through apply_options.
#include <string>
#include <string_view>

#include <varkel_core/tools/tool.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_animation::tool {

using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

inline constexpr float kDragThreshold = 20.0f;

class AnimationTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return "animation"; }
  [[nodiscard]] std::string_view icon() const override { return "animation"; }
  // {"filePath": "..."} names the file; anything else leaves the tool as it is.
  void apply_options(const varkel_base::json::Json& options) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  // The dragged box as an overlay rectangle.
  ToolResponse update(ToolContext& ctx) override;

  [[nodiscard]] const std::string& file_path() const { return file_path_; }
  [[nodiscard]] bool dragging() const { return dragging_; }

 private:
  std::string file_path_;
  varkel_core::Vec2 drag_start_;
  varkel_core::Vec2 drag_current_;
  bool dragging_ = false;
};

}  // namespace varkel_plugin_animation::tool
