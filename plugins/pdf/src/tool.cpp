/*
 * Places PDF pages on the board in two ways: by a press at a point, or by options that ask for a
 * spawn. apply_options gathers the page's values and, when a spawn is asked for, queues a snapshot
 * of them; update later turns the queue into spawn requests and goes back to the select tool. Both
 * ways build the component through page_record, so placed and spawned pages have the same fields.
 */
#include <varkel_plugin_pdf/tool.hpp>

#include <algorithm>

#include <varkel_core/tools/placing.hpp>
#include <varkel_plugin_image_element/placing_tool.hpp>
#include <varkel_plugin_image_element/record_fields.hpp>
#include <varkel_plugin_pdf/record_values.hpp>

namespace varkel_plugin_pdf::tool {

namespace {

namespace options = varkel_plugin_image_element::placing_tool::options;
namespace record_fields = varkel_plugin_image_element::record_fields;
using varkel_core::preview::CursorStyle;

}  // namespace

// A missing page address is written as an empty string, so the key is present in the record either
// way.
Json page_record(const PageValues& values, varkel_core::Vec2 at) {
  using varkel_base::json::from_f32;
  return Json{{"type", components::kPdfPageType},
              {"docId", values.doc_id},
              {"pageIndex", values.page_index},
              {"pageCount", values.page_count},
              {"svgUrl", values.svg_url.value_or("")},
              {"urlTemplate", values.url_template},
              {"sourceObjectKey", values.source_object_key},
              {"sourceName", values.source_name},
              {"width", from_f32(values.width)},
              {"height", from_f32(values.height)},
              {"x", from_f32(at.x)},
              {"y", from_f32(at.y)},
              {"zIndex", 1}};
}

void PdfTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void PdfTool::on_deactivate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Default); }

void PdfTool::apply_options(const Json& opts) {
  options::set_url(opts, values_.svg_url, "svgUrl");
  options::set_string(opts, "docId", values_.doc_id);
  options::set_string(opts, "urlTemplate", values_.url_template);
  options::set_string(opts, "sourceObjectKey", values_.source_object_key);
  options::set_string(opts, "sourceName", values_.source_name);
  if (const auto index = record_values::count(opts, "pageIndex")) values_.page_index = *index;
  // A count of zero is raised to one; an absent or unusable count leaves the earlier value.
  if (const auto count = record_values::count(opts, "pageCount")) values_.page_count = std::max(*count, 1U);
  options::set_at_least(opts, "width", 1.0F, values_.width);
  options::set_at_least(opts, "height", 1.0F, values_.height);
  const Json* x = record_fields::typed(opts, "x", &Json::is_number);
  const Json* y = record_fields::typed(opts, "y", &Json::is_number);
  // A position needs both coordinates. With one alone, the position set earlier stands.
  if (x != nullptr && y != nullptr) position_ = varkel_core::Vec2{record_fields::as_f32(*x), record_fields::as_f32(*y)};
  // Read after the other options, so values sent in the same call are part of the spawn. Without a
  // page address the request queues nothing.
  const Json* spawn = record_fields::typed(opts, "spawn", &Json::is_boolean);
  if (spawn != nullptr && spawn->get<bool>() && values_.svg_url) {
    pending_.push_back({values_, position_});
    // A position serves one spawn: the next one without x and y must not land on top of this page.
    position_.reset();
  }
}

// Several calls of apply_options may have queued pages since the last update; they all leave in
// one response, one request per page.
ToolResponse PdfTool::update(ToolContext& ctx) {
  if (pending_.empty()) return {};
  ToolResponse response = varkel_core::tools::placing::back_to_select();
  for (const PendingSpawn& spawn : pending_) {
    varkel_core::tools::SpawnRequest request;
    // A spawn without a position lands at the camera as it is now, not as it was when the options
    // came.
    request.components = {page_record(spawn.values, spawn.position.value_or(ctx.input.camera_position))};
    response.spawn_requests.push_back(std::move(request));
  }
  // Emptied so that the next update does not spawn the same pages again.
  pending_.clear();
  return response;
}

ToolResponse PdfTool::on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) {
  return varkel_core::tools::placing::on_input(event, ctx, [&](varkel_core::Vec2 at) {
    // Without a page the press is still the tool's: it must not reach the board.
    return values_.svg_url ? varkel_core::tools::placing::place({page_record(values_, at)})
                           : ToolResponse::handled();
  });
}

}  // namespace varkel_plugin_pdf::tool
