#pragma once
// What the media tools (picture, video, audio) share: a left press places the configured
// element centred on the pointer, a "spawn" option places it at the middle of the view in the
// next frame; after a placement, and on Escape, the selection tool takes over again. Each
// tool says what it places and whether it has something to place.
#include <string>
#include <string_view>
#include <vector>

#include <varkel_core/tools/tool.hpp>

namespace varkel_plugin_image_element::placing_tool {

using varkel_base::json::Json;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

class PlacingTool : public varkel_core::tools::Tool {
 public:
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) final;
  ToolResponse update(ToolContext& ctx) final;
  void on_activate(ToolContext& ctx) final;
  void on_deactivate(ToolContext& ctx) final;

  // The records of the next element centred at (x, y).
  [[nodiscard]] virtual std::vector<Json> build_components(float x, float y) const = 0;
  [[nodiscard]] bool spawn_pending() const { return spawn_pending_; }

 protected:
  // Without it a press is swallowed and a spawn dropped.
  [[nodiscard]] virtual bool has_source() const = 0;
  // "spawn" true asks for a placement; false or anything else leaves the request.
  void read_spawn(const Json& options);

 private:
  [[nodiscard]] ToolResponse place(float x, float y) const;

  bool spawn_pending_ = false;
};

// Option readers: a value of another type leaves the setting.
namespace options {
// A string that is not blank after trimming, kept untrimmed.
void set_url(const Json& options, std::optional<std::string>& url, std::string_view key = "url");
void set_string(const Json& options, std::string_view key, std::string& field);
// A number, raised to `least`.
void set_at_least(const Json& options, std::string_view key, float least, float& field);
}  // namespace options

}  // namespace varkel_plugin_image_element::placing_tool
