#pragma once
// The tool that places PDF pages. The desktop activates it with one options object per page
// of an upload ("spawn": true); each queued page is placed by the next update, where its
// options say or at the middle of the view, and the board goes back to the select tool.
#include <optional>
#include <string>
#include <vector>

#include <varkel_core/tools/tool.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_plugin_pdf/components.hpp>

namespace varkel_plugin_pdf::tool {

using varkel_base::json::Json;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

// The values of the next page; `svg_url` none places nothing.
struct PageValues {
  std::string doc_id;
  std::optional<std::string> svg_url;
  std::string url_template;
  std::string source_object_key;
  std::string source_name;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  float width = components::kDefaultPageWidth;
  float height = components::kDefaultPageHeight;
};

struct PendingSpawn {
  PageValues values;  // svg_url present
  std::optional<varkel_core::Vec2> position;
};

class PdfTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return "pdf"; }
  [[nodiscard]] std::string_view icon() const override { return "pdf"; }
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // Key by key; a key absent or of another type changes nothing. "spawn": true queues the
  // page at the position given so far, which is then forgotten.
  void apply_options(const Json& options) override;
  ToolResponse update(ToolContext& ctx) override;
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;

  [[nodiscard]] const std::vector<PendingSpawn>& pending() const { return pending_; }

 private:
  PageValues values_;
  std::optional<varkel_core::Vec2> position_;
  std::vector<PendingSpawn> pending_;
};

// The "pdf.page" record of the values, centred at `at`, with z index 1.
[[nodiscard]] Json page_record(const PageValues& values, varkel_core::Vec2 at);

}  // namespace varkel_plugin_pdf::tool
