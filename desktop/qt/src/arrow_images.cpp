#include <varkel_desktop_qt/arrow_images.hpp>

#include <mutex>

namespace varkel_desktop_qt {

const QImage& undo_redo_image(Arrow arrow) {
  static std::once_flag once;
  static QImage undo;
  static QImage redo;
  std::call_once(once, [] {
    undo = QImage(QStringLiteral(":/varkel/undo.png")).convertToFormat(QImage::Format_RGBA8888);
    redo = QImage(QStringLiteral(":/varkel/redo.png")).convertToFormat(QImage::Format_RGBA8888);
  });
  return arrow == Arrow::Undo ? undo : redo;
}

}  // namespace varkel_desktop_qt
