/*
 * Exports the active board's picture in one of four formats and reports progress in the board's
 * notice. An export message closes the menu and opens the save dialog; a chosen path emits
 * ExportStarted and starts the request together. The request's answer returns as ExportDone, which
 * shows either the error or the saved file's name. Only the success notice gets a timed
 * StatusClear.
 */
#include <filesystem>

#include <fmt/format.h>

#include <varkel_base/file.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

constexpr std::string_view kSaveTitle = "Сохранить";
constexpr double kSavedNoticeMs = 4000.0;

// The three spellings can differ: JPEG is requested as "jpeg", saved with "jpg" and shown as
// "JPG".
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

Task export_board(App& app, ExportFormat format) {
  // The index may lie past the open tabs, and a tab may have no board; neither has anything to
  // export.
  if (app.tabs.active >= app.tabs.open.size() || !app.tabs.open[app.tabs.active].board_id) return Task::none();
  const Tab& tab = app.tabs.open[app.tabs.active];
  // The title is other users' text: it proposes a name inside the chosen folder only.
  const auto proposed = varkel_base::file::suggested_file_name(tab.title, format.extension, "board");
  // Address, token and board id are copied before the dialog opens, so switching tabs while it is
  // up does not change which board is exported. The path stays empty until the user picks one.
  ExportImage image{app.config.api_base, app.sign_in.token, *tab.board_id, std::string(format.format), {},
                    [](TextResult result) { return Message::make<Tag::ExportDone>(std::move(result)); }};
  return Task::save_file(std::string(kSaveTitle), proposed,
                         [image = std::move(image), shown = std::string(format.shown)](
                             std::optional<std::filesystem::path> path) mutable {
                           // Cancelling ends here, before any notice is shown.
                           if (!path) return Task::none();
                           image.path = std::move(*path);
                           return Task::batch({Task::emit(Message::make<Tag::ExportStarted>(Text{shown})),
                                               Task::call(std::move(image))});
                         });
}

Task export_done(App& app, const TextResult& result) {
  if (!result) {
    update_log()->warn("export failed: {}", result.error());
    show_notice(app, "Ошибка экспорта", true);
    return Task::none();
  }
  const std::filesystem::path path(*result);
  // A result with no file name part is shown whole.
  const std::string name = path.has_filename() ? path.filename().string() : *result;
  // Shown before the delay is built, because the condition below captures the number this call
  // gives the notice.
  show_notice(app, fmt::format("Сохранено: {}", name), false);
  // Only this notice: one shown since then stays for its own time.
  return Task::delay_if(kSavedNoticeMs, Message::make<Tag::StatusClear>(),
                        [seq = app.screen.status_notice_seq](const App& now) { return now.screen.status_notice_seq == seq; });
}

}  // namespace

Task board_export(App& app, const Message& message) {
  switch (message.tag()) {
    case Tag::ExportPng:
    case Tag::ExportJpeg:
    case Tag::ExportSvg:
    case Tag::ExportPdf:
      app.screen.open_menu.reset();
      return export_board(app, format_of(message.tag()));
    case Tag::ExportStarted:
      show_notice(app, fmt::format("Генерация {}…", message.get<Tag::ExportStarted>().value), false);
      break;
    case Tag::ExportDone:
      return export_done(app, message.get<Tag::ExportDone>());
    case Tag::StatusClear:
      app.screen.status_notice.reset();
      app.screen.status_notice_error = false;
      break;
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
