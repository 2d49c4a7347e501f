#pragma once
// Names, tool bar icons and shortcut key codes of the tools the board ships with. Each
// tool is built by its own plugin and answers name(), icon() and shortcut() from here.
#include <array>
#include <optional>
#include <string_view>

namespace varkel_core::tools::builtin_tools {

struct ToolInfo {
  std::string_view name;
  std::string_view icon;
  std::optional<std::string_view> shortcut;
};

// "KeyL" is shared: pressed repeatedly it alternates between the laser and the layout tool.
inline constexpr std::array<ToolInfo, 23> kTools{{
    {"select", "", "KeyV"},
    {"laser", "laser", "KeyL"},
    {"layout", "", "KeyL"},
    {"table", "", "KeyB"},
    {"eraser", "eraser", "KeyE"},
    {"frame", "", "KeyF"},
    {"highlighter", "", "KeyH"},
    {"pen", "", "KeyP"},
    {"text", "", "KeyT"},
    {"shape", "shapes", std::nullopt},
    {"line", "minus", std::nullopt},
    {"freedraw", "", std::nullopt},
    {"iframe", "iframe", std::nullopt},
    {"audio", "audio", std::nullopt},
    {"video", "video", std::nullopt},
    {"image", "image", std::nullopt},
    {"file", "file", std::nullopt},
    {"pdf", "pdf", std::nullopt},
    {"svg", "svg", std::nullopt},
    {"animation", "animation", std::nullopt},
    {"task-card", "task-card", std::nullopt},
    {"flip-card", "flip-card", std::nullopt},
    {"mindmap", "mindmap", std::nullopt},
}};

// The sticker tool takes its name from its own settings; it has this icon and no shortcut.
inline constexpr std::string_view kStickerIcon = "sticker";

// Null for a name not in the table.
[[nodiscard]] constexpr const ToolInfo* find(std::string_view name) {
  for (const ToolInfo& tool : kTools) {
    if (tool.name == name) return &tool;
  }
  return nullptr;
}

}  // namespace varkel_core::tools::builtin_tools
