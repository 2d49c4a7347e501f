#pragma once
// The image tool "image": a left press places the configured picture centred on the pointer;
// options with "spawn" place it at the middle of the view in the next frame. After a
// placement, and on Escape, the selection tool takes over again.
#include <optional>
#include <string>
#include <string_view>

#include <varkel_core/tools/tool.hpp>

namespace varkel_plugin_image_element::tool {

using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

class ImageTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return "image"; }
  [[nodiscard]] std::string_view icon() const override { return "image"; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  ToolResponse update(ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // "url" (a non-blank string, kept untrimmed), "object_key" (any string), "width" and
  // "height" (numbers, at least 1), "spawn" (true asks for a placement); anything absent or
  // of another type keeps the current setting.
  void apply_options(const varkel_base::json::Json& options) override;

  [[nodiscard]] const std::optional<std::string>& url() const { return url_; }
  [[nodiscard]] bool spawn_pending() const { return spawn_pending_; }

 private:
  [[nodiscard]] ToolResponse place(float x, float y) const;

  std::string object_key_;
  std::optional<std::string> url_;
  float width_ = 320.0f;
  float height_ = 200.0f;
  bool spawn_pending_ = false;
};

}  // namespace varkel_plugin_image_element::tool
