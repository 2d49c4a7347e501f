/*
 * Supplies the texts, icons and positions for the board's panels: the object list, the top panel's
 * menus and the attachment names. The object list joins the label and icon lookups into rows. Both
 * lookups accept kinds they do not know, so an unfamiliar element still gets a row.
 */
#include <varkel_shell/board_panels.hpp>

#include <algorithm>
#include <map>

#include <varkel_shell/text.hpp>


namespace varkel_shell {

std::string kind_label(std::string_view kind) {
  static const std::map<std::string_view, std::string_view> kLabels{
      {"image", "Изображение"}, {"video", "Видео"},     {"audio", "Аудио"},          {"pdf", "PDF"},
      {"text", "Текст"},        {"shape", "Фигура"},    {"line", "Линия"},           {"sticker", "Стикер"},
      {"frame", "Фрейм"},       {"table", "Таблица"},   {"task-card", "Карточка"},   {"mindmap-node", "Узел карты"},
      {"layout", "Макет"},      {"file", "Файл"},       {"", "Объект"},
  };
  const auto found = kLabels.find(kind);
  // An unknown kind is shown as its own raw text; only the empty kind has the generic label.
  return std::string(found != kLabels.end() ? found->second : kind);
}

Icon kind_icon(std::string_view kind) {
  static const std::map<std::string_view, Icon> kKindIcons{
      {"frame", Icon::ToolFrame},          {"shape", Icon::ToolShape},           {"line", Icon::ToolLine},
      {"image", Icon::MediaImage},         {"text", Icon::ToolText},             {"table", Icon::ToolTable},
      {"sticker", Icon::ToolSticker},      {"video", Icon::MediaVideo},          {"audio", Icon::MediaAudio},
      {"task-card", Icon::ToolTaskCard},   {"mindmap-node", Icon::ToolMindmap},  {"layout", Icon::ToolLayout},
      {"pdf", Icon::MediaFile},            {"file", Icon::MediaFile},
  };
  const auto found = kKindIcons.find(kind);
  // The empty kind has no entry in this table and takes this fallback too.
  return found != kKindIcons.end() ? found->second : Icon::KindObject;
}

std::vector<ObjectRow> object_rows(const std::vector<EntityEntry>& entities) {
  std::vector<ObjectRow> rows;
  // Entities past kObjectsListed are dropped, in the order given.
  const std::size_t listed = std::min(entities.size(), kObjectsListed);
  rows.reserve(listed);
  for (std::size_t i = 0; i < listed; ++i) {
    const EntityEntry& entity = entities[i];
    // A name made only of blanks counts as none and gives way to the kind's label. A real name is
    // shown untrimmed.
    const bool named = entity.name && !text::trim_blanks(*entity.name).empty();
    rows.push_back({named ? *entity.name : kind_label(entity.kind), kind_icon(entity.kind), entity.id});
  }
  return rows;
}

// Follows the title box, whose width varies with the title. For a box 80 wide the menus start at
// 255, 297 and 339; an unknown menu has no position.
std::optional<double> board_menu_x(std::string_view menu, double title_box_width) {
  // The panel's offset and padding, the logo and the gaps and separator before the icons,
  // each icon button 32 wide with 10 between.
  const double first = title_box_width + 175.0;
  if (menu == "entities") return first;
  if (menu == "settings") return first + 42.0;
  if (menu == "summon") return first + 84.0;
  return std::nullopt;
}

std::string attachment_label(const std::filesystem::path& path) {
  // Trailing slashes are cut because a path ending in one has an empty file name: "/a/b/" becomes
  // "/a/b" and gives "b". The root alone keeps its slash and ends in the fallback label.
  std::string text = path.generic_string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::string name = std::filesystem::path(text).filename().string();
  if (name.empty() || name == "." || name == ".." || name == "/" || !text::is_utf8(name)) return "Файл";
  return name;
}

}  // namespace varkel_shell
