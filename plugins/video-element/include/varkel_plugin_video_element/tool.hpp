#pragma once
// The video tool "video": a left press places a card of the configured video centred on the
// pointer; options with "spawn" place it at the middle of the view in the next frame (as
// after an upload). After a placement, and on Escape, the selection tool takes over again.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_core/tools/tool.hpp>

namespace varkel_plugin_video_element::tool {

using varkel_base::json::Json;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

class VideoTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return "video"; }
  [[nodiscard]] std::string_view icon() const override { return "video"; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  ToolResponse update(ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // Snake-case keys only: "url" (not blank; kept untrimmed), the poster, key and file name
  // strings, "duration" (at least 0), "width" and "height" (at least 1), "spawn" (true asks
  // for a placement). Anything absent or of another type keeps the current setting.
  void apply_options(const Json& options) override;

  // The records of the next card at (x, y).
  [[nodiscard]] std::vector<Json> build_components(float x, float y) const;
  [[nodiscard]] const std::optional<std::string>& url() const { return url_; }
  [[nodiscard]] bool spawn_pending() const { return spawn_pending_; }

 private:
  [[nodiscard]] ToolResponse place(float x, float y) const;

  std::optional<std::string> url_;
  std::string poster_url_;
  std::string object_key_;
  std::string poster_object_key_;
  std::string filename_;
  float duration_ = 0.0f;
  float width_ = 320.0f;
  float height_ = 180.0f;
  bool spawn_pending_ = false;
};

}  // namespace varkel_plugin_video_element::tool
