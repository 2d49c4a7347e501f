#pragma once
// The icon tool "svg": a click places an icon of the configured size centred on the pointer,
// a drag places one that fills the dragged rectangle (previewed while dragging); after a
// placement, and on Escape, the selection tool takes over again.
#include <array>
#include <string>
#include <string_view>

#include <varkel_core/tools/tool.hpp>
#include <varkel_plugin_svg/resources.hpp>

namespace varkel_plugin_svg::tool {

using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

// A drag places its rectangle only when it is wider and taller than this, in world units.
inline constexpr float kDragThreshold = 20.0f;

class SvgTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return "svg"; }
  [[nodiscard]] std::string_view icon() const override { return "svg"; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // "iconName" (else "icon"), "atlas", "width", "height", "size" (wins over both); sizes at
  // least 1. Anything absent or of another type keeps the current setting.
  void apply_options(const varkel_base::json::Json& options) override;

  [[nodiscard]] const std::string& icon_name() const { return icon_name_; }
  [[nodiscard]] const std::string& atlas_url() const { return atlas_url_; }
  [[nodiscard]] float width() const { return width_; }
  [[nodiscard]] float height() const { return height_; }
  [[nodiscard]] bool pressed() const { return pressed_; }

 private:
  std::string icon_name_;
  std::string atlas_url_{kIconsAtlasUrl};
  float width_ = 48.0f;
  float height_ = 48.0f;
  std::array<float, 2> drag_start_{};
  std::array<float, 2> drag_current_{};
  bool pressed_ = false;
};

}  // namespace varkel_plugin_svg::tool
