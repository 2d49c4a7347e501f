/*
 * Places embed cards from options handed to the tool. apply_options turns them into a pending
 * record, and place stamps a copy of it with a position. That position comes from pointer input
 * through on_input, or from the camera in update when the options asked for an immediate spawn.
 */
#include <varkel_plugin_iframe_element/tool.hpp>

#include <algorithm>

#include <varkel_base/json.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tools/placing.hpp>
#include <varkel_core/tools/tool_input.hpp>
#include <varkel_plugin_iframe_element/components.hpp>

namespace varkel_plugin_iframe_element::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;

// A value of the wrong type is treated like a missing one.
std::string string_or(const Json& options, const char* key, std::string fallback) {
  const auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
}

// Returns the JSON number as given, so an integer stays an integer.
Json number_or(const Json& options, const char* key, double fallback) {
  const auto it = options.find(key);
  return it != options.end() && it->is_number() ? *it : Json(fallback);
}

// An empty text counts as blank too, since all_of holds for an empty range.
bool blank(const std::string& text) {
  return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

void IframeTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void IframeTool::on_deactivate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Default); }

// Options that are no object or lack a usable url change nothing: the earlier record and spawn
// flag stay in force. Accepted options replace the whole record, so fields left out return to
// their defaults, with embed_url falling back to url.
void IframeTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  const std::string url = string_or(options, "url", "");
  if (blank(url)) return;
  pending_ = Json{{"type", components::kIframeSourceType},
                  {"url", url},
                  {"embed_url", string_or(options, "embed_url", url)},
                  {"preview_url", string_or(options, "preview_url", "")},
                  {"preview_object_key", string_or(options, "preview_object_key", "")},
                  {"favicon_url", string_or(options, "favicon_url", "")},
                  {"title", string_or(options, "title", "")},
                  {"provider", string_or(options, "provider", "")},
                  {"kind", string_or(options, "kind", "site")},
                  {"width", number_or(options, "width", 480.0)},
                  {"height", number_or(options, "height", 340.0)},
                  {"zIndex", 1}};
  const auto spawn = options.find("spawn");
  // Only a JSON true asks for a spawn; 1 or "true" does not.
  spawn_ = spawn != options.end() && spawn->is_boolean() && spawn->get<bool>();
}

ToolResponse IframeTool::place(float x, float y) const {
  if (!pending_) return {};
  // The copy leaves pending_ in place, so the same card can be placed again.
  Json record = *pending_;
  record["x"] = from_f32(x);
  record["y"] = from_f32(y);
  return varkel_core::tools::placing::place({std::move(record)});
}

ToolResponse IframeTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  return varkel_core::tools::placing::on_input(event, ctx, [&](varkel_core::Vec2 at) { return place(at.x, at.y); });
}

ToolResponse IframeTool::update(ToolContext& ctx) {
  if (!spawn_) return {};
  // Cleared before placing, so one request gives one card and not one per update.
  spawn_ = false;
  return place(ctx.input.camera_position.x, ctx.input.camera_position.y);
}

}  // namespace varkel_plugin_iframe_element::tool
