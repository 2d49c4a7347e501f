#pragma once
// The file tool "file": a primary press places a card centred on the pointer; options with
// "spawn" place it in the middle of the view on the next frame (the session's uploads do
// so). After a placement, and on Escape, the selection tool takes over. The card's data
// stays for the next card; options accumulate.
#include <cstdint>
#include <optional>
#include <string>

#include <varkel_core/tools/tool.hpp>

namespace varkel_plugin_file::tool {

using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

class FileTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return "file"; }
  [[nodiscard]] std::string_view icon() const override { return "file"; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  ToolResponse update(ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // "width", "height" (at least 1), "label", "url" (non-blank, kept untrimmed), "object_key",
  // "fileName" (its label too unless the same options carry one), "sizeBytes", "spawn".
  void apply_options(const varkel_base::json::Json& options) override;

  [[nodiscard]] bool spawn_pending() const { return spawn_pending_; }

 private:
  [[nodiscard]] ToolResponse place(float x, float y) const;

  std::string label_ = "DOC";
  std::string object_key_;
  std::string file_name_;
  std::optional<std::string> url_;
  std::uint64_t size_bytes_ = 0;
  float width_ = 120.0f;
  float height_ = 140.0f;
  bool spawn_pending_ = false;
};

}  // namespace varkel_plugin_file::tool
