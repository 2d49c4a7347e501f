/*
 * Turns a press or a pending spawn into a new file record. apply_options keeps the card's size,
 * label, link and file details in the tool's fields, and place builds the record from them, so
 * options stay in force for later placements. A press goes through on_input to place at the
 * pointer; a spawn option only sets a flag, which the next update spends to place at the camera
 * position.
 */
#include <varkel_plugin_file/tool.hpp>

#include <algorithm>

#include <varkel_base/json.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_core/tools/placing.hpp>
#include <varkel_core/tools/tool_input.hpp>
#include <varkel_plugin_file/components.hpp>
#include <varkel_plugin_file/factory.hpp>

#include "text_util.hpp"

namespace varkel_plugin_file::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;

// A missing key and a value of the wrong type both give null, so the caller keeps its old value.
// The pointer leads into options and lives no longer than it.
const Json* member_of(const Json& options, const char* key, bool (Json::*is_type)() const noexcept) {
  const auto it = options.find(key);
  return it != options.end() && ((*it).*is_type)() ? &*it : nullptr;
}

}  // namespace

void FileTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void FileTool::on_deactivate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Default); }

void FileTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  if (const Json* width = member_of(options, "width", &Json::is_number)) {
    // The floor of 1 rules out empty and negative sides: -5 is stored as 1.
    width_ = std::max(static_cast<float>(width->get<double>()), 1.0f);
  }
  if (const Json* height = member_of(options, "height", &Json::is_number)) {
    height_ = std::max(static_cast<float>(height->get<double>()), 1.0f);
  }
  const Json* label = member_of(options, "label", &Json::is_string);
  if (label != nullptr) label_ = label->get<std::string>();
  // A blank url leaves the former one in place; an accepted one is stored with its outer spaces.
  if (const Json* url = member_of(options, "url", &Json::is_string);
      url != nullptr && !text_util::blank(url->get_ref<const std::string&>())) {
    url_ = url->get<std::string>();
  }
  if (const Json* key = member_of(options, "object_key", &Json::is_string)) object_key_ = key->get<std::string>();
  if (const Json* file_name = member_of(options, "fileName", &Json::is_string)) {
    file_name_ = file_name->get<std::string>();
    // A label given in the same options wins, even an empty one. A name that yields no label
    // leaves the former label standing.
    if (label == nullptr) {
      if (auto derived = factory::file_label_from_name(file_name_)) label_ = std::move(*derived);
    }
  }
  if (const auto size = varkel_core::tagged_json::count(options, "sizeBytes")) size_bytes_ = *size;
  if (const Json* spawn = member_of(options, "spawn", &Json::is_boolean); spawn != nullptr && spawn->get<bool>()) {
    spawn_pending_ = true;
  }
}

ToolResponse FileTool::place(float x, float y) const {
  Json record{{"type", components::kFileType}, {"x", from_f32(x)},          {"y", from_f32(y)},
              {"width", from_f32(width_)},     {"height", from_f32(height_)}, {"label", label_},
              {"url", url_.value_or("")},      {"object_key", object_key_},  {"fileName", file_name_},
              {"sizeBytes", size_bytes_}};
  return varkel_core::tools::placing::place({std::move(record)});
}

ToolResponse FileTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  return varkel_core::tools::placing::on_input(event, ctx, [&](varkel_core::Vec2 at) { return place(at.x, at.y); });
}

ToolResponse FileTool::update(ToolContext& ctx) {
  if (!spawn_pending_) return {};
  // Cleared before placing, so that one request gives one card and not one per frame.
  spawn_pending_ = false;
  return place(ctx.input.camera_position.x, ctx.input.camera_position.y);
}

}  // namespace varkel_plugin_file::tool
