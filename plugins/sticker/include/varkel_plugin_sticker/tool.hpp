#pragma once
// The sticker tool: a click places a note of the default size centred on the pointer, a drag
// over more than 20 board units both ways places one whose size follows the drag in the
// default proportions (outlined while dragging). The new note is selected and edited at once,
// and the selection tool takes over again; Escape leaves the tool without a note. Registered
// twice: "sticker" places notes (or stacks when its options ask for them), "sticker-stack"
// always places stacks.
#include <array>
#include <string>
#include <string_view>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_sticker::tool {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

inline constexpr std::string_view kStickerTool = "sticker";
inline constexpr std::string_view kStickerStackTool = "sticker-stack";
// A drag within this much on either axis is a click.
inline constexpr float kClickTolerance = 20.0f;
inline constexpr Vec2 kStickerSize{160.0f, 180.0f};
inline constexpr Vec2 kStackSize{176.0f, 176.0f};

// The box spanned by the press and the far corner that the larger relative movement puts at
// the base size's proportions (a movement of zero counts as positive).
[[nodiscard]] BoundingBox proportional_drag_rect(Vec2 start, Vec2 current, Vec2 base);

class StickerTool final : public varkel_core::tools::Tool {
 public:
  explicit StickerTool(std::string_view name = kStickerTool) : name_(name), stack_(name == kStickerStackTool) {}

  [[nodiscard]] std::string_view name() const override { return name_; }
  [[nodiscard]] std::string_view icon() const override;
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // "color" (kept as given for the records; the outline takes its colour, opaque, when it
  // reads as one), "mode" ("stack" places stacks; anything else notes, unless the tool is
  // "sticker-stack"), "authorUserId" and "authorDisplayName" (trimmed) for the records.
  void apply_options(const varkel_base::json::Json& options) override;

 private:
  using Colour = std::array<float, 4>;

  void update_preview(ToolContext& ctx) const;
  [[nodiscard]] varkel_base::json::Json record(Vec2 release) const;

  std::string_view name_;
  std::string colour_text_{"#FFF7AE"};
  Colour preview_colour_{1.0f, 0.969f, 0.682f, 1.0f};
  float preview_width_ = 2.0f;
  std::string author_user_id_;
  std::string author_display_name_;
  Vec2 drag_start_;
  Vec2 drag_current_;
  bool pressed_ = false;
  bool stack_ = false;
};

}  // namespace varkel_plugin_sticker::tool
