#pragma once
// The embed tool "iframe": the embed dialog hands it the page as options; a primary press
// places the card centred on the pointer, or "spawn" places it in the middle of the view on
// the next frame. The record stays for the next placement.
#include <optional>

#include <varkel_base/json.hpp>
#include <varkel_core/tools/tool.hpp>

namespace varkel_plugin_iframe_element::tool {

using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

class IframeTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return "iframe"; }
  [[nodiscard]] std::string_view icon() const override { return "iframe"; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  ToolResponse update(ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // Options whose "url" is no string or blank change nothing; others make the next record
  // and set or clear the spawn request.
  void apply_options(const varkel_base::json::Json& options) override;

  [[nodiscard]] const std::optional<varkel_base::json::Json>& pending() const { return pending_; }
  [[nodiscard]] bool spawn_pending() const { return spawn_; }

 private:
  [[nodiscard]] ToolResponse place(float x, float y) const;

  std::optional<varkel_base::json::Json> pending_;
  bool spawn_ = false;
};

}  // namespace varkel_plugin_iframe_element::tool
