#pragma once
// The line tool "line": a drag with the primary button draws a connector from the press to
// the release point, straight, curved or as an elbow. Near an element that takes connectors
// its four connection points show; an end snaps to one of them or to the element's outline
// and is kept as a binding. A live preview follows the drag; the release asks the host for the
// connector and hands the board back to the selection tool.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_core/tools/tool.hpp>
#include <varkel_plugin_line/tool_preview.hpp>
#include <varkel_plugin_line_element/binding_snap.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_line::tool {

using tool_preview::Anchor;
using tool_preview::LineType;
using tool_preview::ToolBinding;
using varkel_core::Vec2;
using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::binding::Side;
using varkel_plugin_line_element::binding_snap::ConnectorPoint;

inline constexpr std::string_view kLineTool = "line";
// A release this close to the press (world units) draws nothing.
inline constexpr float kMinLength = 5.0f;
// No side highlighted among the connection points.
inline constexpr std::uint8_t kNoSide = 255;

// The answer of the hover search.
struct HoverSnap {
  std::optional<ToolBinding> binding;  // none: the pointer only hovers the target
  Vec2 point;                          // where the end goes, with a binding
  std::uint8_t highlighted_side = kNoSide;
  std::array<ConnectorPoint, 4> connectors{};
  EntityId hovered;
};

// {"target", "anchor", "side"} and "t" for a fixed side; a fixed point is written as
// "fixedSide" with "t" 0.5 and its "local" point, which the binding reader takes back as a
// fixed point.
[[nodiscard]] varkel_base::json::Json binding_to_json(const ToolBinding& binding);

class LineTool final : public varkel_core::tools::Tool {
 public:
  // Routes elbow previews with route_orthogonal.
  LineTool();
  explicit LineTool(tool_preview::Router router);

  [[nodiscard]] std::string_view name() const override { return kLineTool; }
  [[nodiscard]] std::string_view icon() const override { return "minus"; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // "lineType", "arrow", "arrowStyle", "thickness" (finite, above 0), "pattern", "color"
  // ("#RRGGBB" or "#RRGGBBAA"); anything else leaves its setting as it was.
  void apply_options(const varkel_base::json::Json& options) override;

  // The best target near the pointer: a pointer inside wins over one outside, then the
  // nearer outline; among equals the later in query order. Ends bind within 60 / zoom while
  // dragging, within 22 / zoom while only hovering.
  [[nodiscard]] std::optional<HoverSnap> sticker_hover_and_snap(bool dragging, const VoskWorld& world, float zoom,
                                                                Vec2 pointer) const;
  // The remembered target alone, which keeps its markers up to 90 / zoom away.
  [[nodiscard]] std::optional<HoverSnap> sticker_hover_for_target(const VoskWorld& world, EntityId target,
                                                                  float zoom, Vec2 pointer) const;
  static void set_connector_overlays(PreviewState& preview, const std::array<ConnectorPoint, 4>& connectors,
                                     std::uint8_t highlighted_side);
  static void clear_connector_overlays(PreviewState& preview);
  static void clear_preview(PreviewState& preview);
  // Recomputes the drag's preview and stores it under "polyline.preview".
  void update_preview(const VoskWorld& world, PreviewState& preview);

  [[nodiscard]] LineType line_type() const { return ends_.type; }
  [[nodiscard]] const varkel_plugin_line_element::components::Color& color() const { return color_; }
  [[nodiscard]] float thickness() const { return thickness_; }
  [[nodiscard]] const tool_preview::DragEnds& ends() const { return ends_; }

 private:
  ToolResponse press(ToolContext& ctx);
  ToolResponse move(ToolContext& ctx, bool primary_held);
  ToolResponse release(ToolContext& ctx);
  void hover(ToolContext& ctx);
  void face_pointer(const VoskWorld& world, Vec2 pointer);
  void reset(PreviewState& preview);
  [[nodiscard]] std::optional<varkel_core::tools::SpawnRequest> spawn_request() const;

  tool_preview::DragEnds ends_;
  varkel_plugin_line_element::components::Color color_{0.0f, 0.0f, 0.0f, 1.0f};
  float thickness_ = 2.0f;
  varkel_plugin_line_element::components::LineElementPattern pattern_{};
  varkel_plugin_line_element::components::ArrowMode arrow_mode_ =
      varkel_plugin_line_element::components::ArrowMode::End;
  varkel_plugin_line_element::components::ArrowStyle arrow_style_{};
  bool dragging_ = false;
  std::optional<EntityId> hovered_;
  std::optional<std::vector<Vec2>> preview_points_;
  tool_preview::ElbowRouting routing_;
};

}  // namespace varkel_plugin_line::tool
