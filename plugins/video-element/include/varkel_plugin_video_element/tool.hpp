#pragma once
// The video tool "video": places a card of the configured video (see PlacingTool), as after
// an upload.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_plugin_image_element/placing_tool.hpp>

namespace varkel_plugin_video_element::tool {

using varkel_plugin_image_element::placing_tool::Json;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

class VideoTool final : public varkel_plugin_image_element::placing_tool::PlacingTool {
 public:
  [[nodiscard]] std::string_view name() const override { return "video"; }
  [[nodiscard]] std::string_view icon() const override { return "video"; }
  // Snake-case keys only: "url" (not blank; kept untrimmed), the poster, key and file name
  // strings, "duration" (at least 0), "width" and "height" (at least 1), "spawn" (true asks
  // for a placement). Anything absent or of another type keeps the current setting.
  void apply_options(const Json& options) override;
  [[nodiscard]] std::vector<Json> build_components(float x, float y) const override;

  [[nodiscard]] const std::optional<std::string>& url() const { return url_; }

 protected:
  [[nodiscard]] bool has_source() const override { return url_.has_value(); }

 private:
  std::optional<std::string> url_;
  std::string poster_url_;
  std::string object_key_;
  std::string poster_object_key_;
  std::string filename_;
  float duration_ = 0.0f;
  float width_ = 320.0f;
  float height_ = 180.0f;
};

}  // namespace varkel_plugin_video_element::tool
