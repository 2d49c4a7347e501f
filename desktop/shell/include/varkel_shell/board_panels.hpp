#pragma once
// The board screen's dropdowns under the top panel: where each opens, the objects list's rows,
// the background colours of the settings menu, and the support dialog's attachment names.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_shell/icon.hpp>
#include <varkel_shell/records.hpp>

namespace varkel_shell {

// One element of the board as the objects list reads it.
struct EntityEntry {
  std::string kind;
  std::optional<std::string> name;
  std::uint64_t id = 0;
  friend bool operator==(const EntityEntry&, const EntityEntry&) = default;
};

struct ObjectRow {
  std::string label;
  Icon icon = Icon::KindObject;
  std::uint64_t id = 0;
  friend bool operator==(const ObjectRow&, const ObjectRow&) = default;
};

inline constexpr std::size_t kObjectsListed = 500;

// The label of a kind: its own word, "Объект" for none, else the kind itself.
[[nodiscard]] std::string kind_label(std::string_view kind);
// The icon of a kind in the objects list: its own, one document icon for PDFs and files, and
// one generic icon for every other kind.
[[nodiscard]] Icon kind_icon(std::string_view kind);
// The first 500 elements, each labelled by its name unless blank, else by its kind.
[[nodiscard]] std::vector<ObjectRow> object_rows(const std::vector<EntityEntry>& entities);

// The left edge of a top-panel dropdown's button: "entities", "settings" or "summon"; none for
// another key. Every dropdown opens at y 58.
[[nodiscard]] std::optional<double> board_menu_x(std::string_view menu, double title_box_width);
inline constexpr double kBoardMenuY = 58.0;

struct BackgroundColour {
  std::string_view label;
  Rgb colour;
};
inline constexpr std::array<BackgroundColour, 11> kBackgroundColours{{
    {"White", {0xFF, 0xFF, 0xFF}},
    {"Light Gray", {0xF5, 0xF5, 0xF5}},
    {"Gray", {0x9E, 0x9E, 0x9E}},
    {"Dark Gray", {0x42, 0x42, 0x42}},
    {"Black", {0x00, 0x00, 0x00}},
    {"Light Blue", {0xE3, 0xF2, 0xFD}},
    {"Light Purple", {0xE1, 0xBE, 0xE7}},
    {"Light Violet", {0xD1, 0xC4, 0xE9}},
    {"Light Pink", {0xFC, 0xE4, 0xEC}},
    {"Light Yellow", {0xFF, 0xF9, 0xC4}},
    {"Light Green", {0xF1, 0xF8, 0xE9}},
}};

// An attached file's name: its last path component, "Файл" when it has none.
[[nodiscard]] std::string attachment_label(const std::filesystem::path& path);

}  // namespace varkel_shell
