#include <filesystem>

#include <fmt/format.h>

#include <varkel_base/file.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

constexpr std::string_view kSaveTitle = "Сохранить";
constexpr double kSavedNoticeMs = 4000.0;

struct ExportFormat {
  std::string_view format;
  std::string_view extension;
  std::string_view shown;  // in the running notice
};

ExportFormat format_of(Tag tag) {
  switch (tag) {
    case Tag::ExportJpeg: return {"jpeg", "jpg", "JPG"};
    case Tag::ExportSvg: return {"svg", "svg", "SVG"};
    case Tag::ExportPdf: return {"pdf", "pdf", "PDF"};
    default: return {"png", "png", "PNG"};
  }
}

Task export_board(App& app, ExportFormat format, FileDialogs& dialogs) {
  if (app.active_tab >= app.tabs.size() || !app.tabs[app.active_tab].board_id) return Task::none();
  const Tab& tab = app.tabs[app.active_tab];
  // The title is other users' text: it proposes a name inside the chosen folder only.
  const auto proposed = varkel_base::file::suggested_file_name(tab.title, format.extension, "board");
  auto path = dialogs.save_file(kSaveTitle, proposed);
  if (!path) return Task::none();
  show_notice(app, fmt::format("Генерация {}…", format.shown), false);
  return Task::call(ExportImage{app.api_base, app.token, *tab.board_id, std::string(format.format), std::move(*path),
                                [](TextResult result) { return Message::make<Tag::ExportDone>(std::move(result)); }});
}

Task export_done(App& app, const TextResult& result) {
  if (!result) {
    update_log()->warn("export failed: {}", result.error());
    show_notice(app, "Ошибка экспорта", true);
    return Task::none();
  }
  const std::filesystem::path path(*result);
  const std::string name = path.has_filename() ? path.filename().string() : *result;
  show_notice(app, fmt::format("Сохранено: {}", name), false);
  // Only this notice: one shown since then stays for its own time.
  return Task::delay_if(kSavedNoticeMs, Message::make<Tag::StatusClear>(),
                        [seq = app.status_notice_seq](const App& now) { return now.status_notice_seq == seq; });
}

}  // namespace

Task board_export(App& app, const Message& message, FileDialogs& dialogs) {
  switch (message.tag()) {
    case Tag::ExportPng:
    case Tag::ExportJpeg:
    case Tag::ExportSvg:
    case Tag::ExportPdf:
      app.open_menu.reset();
      return export_board(app, format_of(message.tag()), dialogs);
    case Tag::ExportDone:
      return export_done(app, message.get<Tag::ExportDone>());
    case Tag::StatusClear:
      app.status_notice.reset();
      app.status_notice_error = false;
      break;
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
