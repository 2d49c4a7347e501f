/*
 * Asks the user for files to open or a path to save to, through Qt's own file dialog, and returns
 * standard paths. When answers_ is set, no dialog is shown and the stored paths are returned
 * instead, an empty list standing for a cancelled dialog. Otherwise each method sets up a dialog
 * and hands it to ask, which blocks until it is answered. Only open_file takes a filter, and it
 * checks stored and chosen paths alike.
 */
#include <varkel_desktop_qt/file_dialogs.hpp>

#include <QFileDialog>
#include <QStringList>

#include <varkel_base/log.hpp>

namespace varkel_desktop_qt {

namespace {

auto dialogs_log() { return varkel_base::log::logger("varkel::desktop"); }

QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::filesystem::path path_of(const QString& file) { return std::filesystem::path(file.toStdString()); }

// Shown above the window and answered before this returns; the files chosen, none when cancelled.
QStringList ask(QFileDialog& dialog, QWindow* window) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowModality(Qt::ApplicationModal);
  // Asking for the id forces the native window into being; before that windowHandle() may be null
  // and the transient parent could not be set.
  dialog.winId();
  if (QWindow* handle = dialog.windowHandle(); handle != nullptr && window != nullptr) handle->setTransientParent(window);
  dialogs_log()->debug("file dialog \"{}\" shown", dialog.windowTitle().toStdString());
  // exec runs a nested event loop, so other events of the program are still handled while the
  // caller waits here.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

// A typed name may name any file; the filter's promise is kept here.
std::optional<std::filesystem::path> filtered(std::optional<std::filesystem::path> path,
                                              const std::optional<varkel_shell::FileFilter>& filter) {
  // A refused file gives the same empty result as a cancelled dialog; only the log tells them
  // apart. Without a filter every path passes.
  if (path && filter && !varkel_shell::accepts(*filter, *path)) {
    dialogs_log()->warn("{} is not a file of the kind asked for ({})", path->string(), filter->name);
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::optional<std::filesystem::path> QtFileDialogs::open_file(std::string_view title,
                                                              const std::optional<varkel_shell::FileFilter>& filter) {
  if (answers_) return filtered(answers_->empty() ? std::nullopt : std::optional(answers_->front()), filter);
  QFileDialog dialog(nullptr, text_of(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (filter) {
    QStringList patterns;
    // Extensions are expected without their dot. A filter named Images with png and jpg becomes
    // "Images (*.png *.jpg)", the form Qt reads patterns from.
    for (const auto& extension : filter->extensions) patterns << QStringLiteral("*.") + text_of(extension);
    dialog.setNameFilter(QStringLiteral("%1 (%2)").arg(text_of(filter->name), patterns.join(QLatin1Char(' '))));
  }
  const auto files = ask(dialog, window_);
  return filtered(files.isEmpty() ? std::nullopt : std::optional(path_of(files.front())), filter);
}

std::vector<std::filesystem::path> QtFileDialogs::open_files(std::string_view title) {
  if (answers_) return *answers_;
  QFileDialog dialog(nullptr, text_of(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  std::vector<std::filesystem::path> paths;
  for (const auto& file : ask(dialog, window_)) paths.push_back(path_of(file));
  return paths;
}

std::optional<std::filesystem::path> QtFileDialogs::save_file(std::string_view title, std::string_view proposed_name) {
  if (answers_) return answers_->empty() ? std::nullopt : std::optional(answers_->front());
  QFileDialog dialog(nullptr, text_of(title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile allows a name that does not exist yet, which a save normally needs.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.selectFile(text_of(proposed_name));
  const auto files = ask(dialog, window_);
  return files.isEmpty() ? std::nullopt : std::optional(path_of(files.front()));
}

std::optional<std::vector<std::filesystem::path>> test_pick_files(const char* value) {
  if (value == nullptr) return std::nullopt;
  std::vector<std::filesystem::path> paths;
  // One path per line, blank lines skipped: "a.png\n\nb.png" gives two paths. A null or blank
  // value gives nullopt, so a returned list is never empty.
  for (const auto& line : QString::fromUtf8(value).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    paths.push_back(path_of(line));
  if (paths.empty()) return std::nullopt;
  return paths;
}

}  // namespace varkel_desktop_qt
