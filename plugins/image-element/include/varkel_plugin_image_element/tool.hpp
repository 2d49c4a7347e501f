#pragma once
// The image tool "image": places the configured picture (see PlacingTool).
#include <optional>
#include <string>
#include <string_view>

#include <varkel_plugin_image_element/placing_tool.hpp>

namespace varkel_plugin_image_element::tool {

using placing_tool::Json;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

class ImageTool final : public placing_tool::PlacingTool {
 public:
  [[nodiscard]] std::string_view name() const override { return "image"; }
  [[nodiscard]] std::string_view icon() const override { return "image"; }
  // "url" (a non-blank string, kept untrimmed), "object_key" (any string), "width" and
  // "height" (numbers, at least 1), "spawn" (true asks for a placement); anything absent or
  // of another type keeps the current setting.
  void apply_options(const Json& options) override;
  [[nodiscard]] std::vector<Json> build_components(float x, float y) const override;

  [[nodiscard]] const std::optional<std::string>& url() const { return url_; }

 protected:
  [[nodiscard]] bool has_source() const override { return url_.has_value(); }

 private:
  std::string object_key_;
  std::optional<std::string> url_;
  float width_ = 320.0f;
  float height_ = 200.0f;
};

}  // namespace varkel_plugin_image_element::tool
