#pragma once
// The audio tool "audio": places a 300 × 102 card of the configured file (see PlacingTool),
// as after an upload.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_plugin_image_element/placing_tool.hpp>

namespace varkel_plugin_audio_element::tool {

using varkel_plugin_image_element::placing_tool::Json;

class AudioTool final : public varkel_plugin_image_element::placing_tool::PlacingTool {
 public:
  [[nodiscard]] std::string_view name() const override { return "audio"; }
  [[nodiscard]] std::string_view icon() const override { return "audio"; }
  // "url" (not blank; kept untrimmed), "object_key" and "filename" (strings), "duration" (at
  // least 0), "spawn" (true asks for a placement); anything else keeps the setting.
  void apply_options(const Json& options) override;
  [[nodiscard]] std::vector<Json> build_components(float x, float y) const override;

 protected:
  [[nodiscard]] bool has_source() const override { return url_.has_value(); }

 private:
  std::string object_key_;
  std::string filename_;
  std::optional<std::string> url_;
  float duration_ = 0.0f;
};

}  // namespace varkel_plugin_audio_element::tool
