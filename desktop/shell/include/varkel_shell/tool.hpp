#pragma once
// The board's tools, by the names the tool bar and the board give them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <varkel_shell/choice.hpp>

namespace varkel_shell {

// The tool bar's tools in its order, then those the board switches to that the bar shows under
// their own name.
enum class Tool : std::uint8_t {
  Select, Text, Line, Shape, Frame, Layout, Table, Svg, Media, Draw, Animation, Sticker, Cards, Mindmap,
  Pen, Highlighter, Freedraw, Eraser, TaskCard, FlipCard, Laser
};
inline constexpr std::array<std::string_view, 21> kTools{
    "select",  "text",  "line",        "shape",    "frame",  "layout",    "table",     "svg",
    "media",   "draw",  "animation",   "sticker",  "cards",  "mindmap",   "pen",       "highlighter",
    "freedraw", "eraser", "task-card", "flip-card", "laser"};
static_assert(kTools.size() == static_cast<std::size_t>(Tool::Laser) + 1);
[[nodiscard]] constexpr std::string_view name(Tool tool) { return choice_name(kTools, tool); }

}  // namespace varkel_shell
