#pragma once
// The shape tool "shape": a drag with the primary button draws the outline of the chosen kind
// over the dragged box as a preview, and the release asks the host for a new shape filling
// that box (when it is more than 5 board units both ways) and for the selection tool again.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <varkel_core/tools/tool.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_shape::tool {

using varkel_core::Vec2;
using varkel_core::tools::SpawnRequest;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;
using varkel_plugin_line_element::components::VertexHandles;

inline constexpr std::string_view kShapeTool = "shape";
// A drag of this much or less along either axis creates nothing.
inline constexpr float kMinDrag = 5.0f;

// The sixteen kinds the tool draws, in the order of their numbers.
enum class ToolKind : std::uint8_t {
  Rect, RoundedRect, Circle, Triangle, Diamond, Pentagon, Hexagon, Star, Octagon,
  ArrowRight, ArrowLeft, ArrowBoth, SpeechBubble, Cloud, Db, Cross,
};

// The kind an option name selects, exactly as spelled (aliases included).
[[nodiscard]] std::optional<ToolKind> tool_kind_from_name(std::string_view name);
// The name a new shape's record carries.
[[nodiscard]] std::string_view tool_kind_record_name(ToolKind kind);

// `sides` points on the ellipse inscribed in the w × h box centred at (cx, cy), the first at
// start_angle.
[[nodiscard]] std::vector<Vec2> regular_polygon_points(unsigned sides, float cx, float cy, float w, float h,
                                                       float start_angle);
// The contour's cubic segments flattened with `steps` points each after the first point: 1 +
// (n − 1)·steps points. Fewer than two points, or handles not one per point: the points as
// they are.
[[nodiscard]] std::vector<Vec2> sample_contour(std::span<const Vec2> points, std::span<const VertexHandles> handles,
                                               unsigned steps);

class ShapeTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return kShapeTool; }
  [[nodiscard]] std::string_view icon() const override { return "shapes"; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // "shapeType", "strokeWidth", "strokeColor", "fillColor" (null for none), "cornerRadius";
  // anything unreadable leaves its setting as it was.
  void apply_options(const varkel_base::json::Json& options) override;

  // The outline of the current kind over the drag box, and for a cylinder its rings.
  void update_preview(varkel_core::preview::PreviewState& preview) const;
  static void clear_preview(varkel_core::preview::PreviewState& preview);
  // A "transform" record at the drag box's centre, then the "shape" record.
  [[nodiscard]] SpawnRequest create_spawn_request() const;

 private:
  using Colour = std::array<float, 4>;

  std::optional<Colour> fill_;
  Vec2 drag_start_;
  Vec2 drag_current_;
  Colour stroke_color_{0.0f, 0.0f, 0.0f, 1.0f};
  float stroke_width_ = 2.0f;
  float corner_radius_ = 8.0f;
  bool drawing_ = false;
  ToolKind kind_ = ToolKind::Rect;
};

}  // namespace varkel_plugin_shape::tool
