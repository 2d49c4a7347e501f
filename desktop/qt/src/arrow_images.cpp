/*
 * Loads the undo and redo pictures from the application's resources once, on first use, and serves
 * these same two images to C++ callers and to image requests by id.
 */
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

QImage ArrowProvider::requestImage(const QString& id, QSize* size, const QSize&) {
  // Any id but exactly "redo", an empty one included, gives the undo picture.
  const QImage& image = undo_redo_image(id == QStringLiteral("redo") ? Arrow::Redo : Arrow::Undo);
  if (size != nullptr) *size = image.size();
  return image;
}

}  // namespace varkel_desktop_qt
