/*
 * Runs the problem report dialog, from its text fields and attachments to the sending and the
 * answer. support routes each message: edits go straight into app.support, attach and submit
 * return tasks, and their results come back as further messages. The draft lives beside the
 * dialog, not in it, so closing the dialog keeps the text and files. The functions at the end give
 * the active board and its link, and tell whether a report has enough text to send.
 */
#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include <varkel_shell/share.hpp>
#include <varkel_shell/support.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

constexpr std::string_view kAttachTitle = "Приложить скриншот или видео";
// Counts the files already attached too: with four in the list and three new ones chosen, only the
// first new one is added.
constexpr std::size_t kMaxAttachments = 5;
// A larger file would not go with the report: the user learns it when choosing it.
constexpr std::uintmax_t kMaxAttachmentBytes = std::uintmax_t{50} << 20;
constexpr std::string_view kSentMessage = "Обращение отправлено. Мы получили описание проблемы и технический контекст.";

// The files' sizes are read where the dialog runs, never by update.
Task attach() {
  return Task::open_files(std::string(kAttachTitle), [](std::vector<std::filesystem::path> chosen) {
    Paths kept;
    for (auto& path : chosen) {
      std::error_code error;
      // The error_code overload reports failure without throwing. A file whose size cannot be read
      // is kept, and so is one of exactly 52428800 bytes; only a larger one is dropped.
      if (const auto size = std::filesystem::file_size(path, error); !error && size > kMaxAttachmentBytes) {
        update_log()->warn("attachment {} is larger than {} bytes and is not attached", path.string(), kMaxAttachmentBytes);
        continue;
      }
      // The path is moved only here, after the log line above has had its use of it.
      kept.push_back(std::move(path));
    }
    return Task::emit(Message::make<Tag::SupportFilesChosen>(std::move(kept)));
  });
}

void attached(App& app, const Paths& chosen) {
  for (const auto& path : chosen) {
    // Checked on every pass, so the limit holds however many files one dialog returns.
    if (app.support.attachments.size() >= kMaxAttachments) break;
    // Equal component by component, as the paths compare.
    if (std::ranges::find(app.support.attachments, path) != app.support.attachments.end()) continue;
    app.support.attachments.push_back(path);
  }
}

// Needs an open dialog, no report under way and some text to send. Otherwise nothing changes.
Task submit(App& app) {
  if (!app.support.dialog || app.support.dialog->sending || !support_can_submit(app)) return Task::none();
  // Set before the request goes out, so a second press does nothing until sent clears the flag.
  app.support.dialog->sending = true;
  app.support.message.reset();
  const auto board = active_board_info(app);
  const auto url = active_board_url(app);
  // The link goes along only when include_link is set, while the board's id and title are sent
  // whenever a board is active. The 100 is the zoom used when there is no board; with one, it is
  // replaced below.
  SubmitSupportReport report{app.config.api_base,
                             app.sign_in.token,
                             std::string(trim_blanks(app.support.what)),
                             std::string(trim_blanks(app.support.expected)),
                             std::string(trim_blanks(app.support.actual)),
                             app.support.include_link,
                             app.support.include_link ? url : std::nullopt,
                             board ? std::optional(board->id) : std::nullopt,
                             board ? std::optional(board->title) : std::nullopt,
                             app.sign_in.user,
                             100,
                             app.support.attachments,
                             [](Done result) { return Message::make<Tag::SupportReportSent>(std::move(result)); }};
  // With no active board there is no session to ask for a zoom, so the report goes out at once
  // with 100.
  if (!board) return Task::call(std::move(report));
  // The zoom of the moment the report is sent, as the board last showed it.
  return Task::board([report = std::move(report)](BoardSession& session) mutable {
    // The lambda is mutable because it changes its own copy of the report and then moves it out,
    // so it can serve only once.
    report.zoom = session.zoom_percent();
    return Task::call(std::move(report));
  });
}

// The report's answer: shown in the dialog that sent it, or as a banner once that is closed. A
// dialog opened since then is not the one that sent.
void sent(App& app, const Done& result) {
  // A dialog that is open but not sending was opened after the report left, so the answer must not
  // close it.
  const bool from_this_dialog = app.support.dialog && app.support.dialog->sending;
  if (from_this_dialog) app.support.dialog->sending = false;
  app.support.message_ok = result.has_value();
  // On failure the dialog, the texts and the attachments stay as they are, so the user can try
  // again without retyping.
  if (!result) {
    app.support.message = fmt::format("Не удалось отправить обращение: {}", result.error());
    return;
  }
  // Success closes the sending dialog and empties the draft for the next report. The include_link
  // choice is not reset.
  if (from_this_dialog) app.support.dialog.reset();
  app.support.message = std::string(kSentMessage);
  app.support.what.clear();
  app.support.expected.clear();
  app.support.actual.clear();
  app.support.attachments.clear();
}

}  // namespace

// Empty when the index is past the open tabs or the tab has no board, as on Home.
std::optional<BoardRef> active_board_info(const App& app) {
  if (app.tabs.active >= app.tabs.open.size() || !app.tabs.open[app.tabs.active].board_id) return std::nullopt;
  return BoardRef{*app.tabs.open[app.tabs.active].board_id, app.tabs.open[app.tabs.active].title};
}

Task support(App& app, const Message& message) {
  switch (message.tag()) {
    case Tag::SupportReportOpen:
      // An open dialog is left as it is, so that opening it again does not lose its sending flag.
      if (!app.support.dialog) app.support.dialog.emplace();
      app.support.message.reset();
      app.screen.presence_open = false;
      break;
    case Tag::SupportReportClose:
      // A report still being sent answers later; its answer finds the dialog closed.
      app.support.dialog.reset();
      app.support.message.reset();
      break;
    case Tag::SupportReportWhat:
      app.support.what = message.get<Tag::SupportReportWhat>().value;
      break;
    case Tag::SupportReportExpected:
      app.support.expected = message.get<Tag::SupportReportExpected>().value;
      break;
    case Tag::SupportReportActual:
      app.support.actual = message.get<Tag::SupportReportActual>().value;
      break;
    case Tag::SupportReportLinkToggle:
      app.support.include_link = !app.support.include_link;
      break;
    case Tag::SupportReportAttach:
      return attach();
    case Tag::SupportFilesChosen:
      attached(app, message.get<Tag::SupportFilesChosen>());
      break;
    case Tag::SupportReportRemoveAttachment:
      // The index comes from a message and may no longer match the list, so one past the end is
      // ignored.
      if (const auto index = message.get<Tag::SupportReportRemoveAttachment>(); index < app.support.attachments.size()) {
        app.support.attachments.erase(app.support.attachments.begin() + static_cast<std::ptrdiff_t>(index));
      }
      break;
    case Tag::SupportReportSubmit:
      return submit(app);
    case Tag::SupportReportSent:
      sent(app, message.get<Tag::SupportReportSent>());
      break;
    case Tag::SupportMessageDismiss:
      app.support.message.reset();
      break;
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms

namespace varkel_shell {

// One filled field is enough, but blanks alone do not count. submit checks this as well, whatever
// the button shows.
bool support_can_submit(const App& app) {
  return !text::trim_blanks(app.support.what).empty() || !text::trim_blanks(app.support.expected).empty() ||
         !text::trim_blanks(app.support.actual).empty();
}

std::optional<std::string> active_board_url(const App& app) {
  const auto board = arms::active_board_info(app);
  if (!board) return std::nullopt;
  return share_board_link(app.config.asset_base_url, board->id);
}

}  // namespace varkel_shell
