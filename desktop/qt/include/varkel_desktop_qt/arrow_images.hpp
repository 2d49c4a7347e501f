#pragma once
// The tool bar's undo and redo arrows: the program's own 32 × 32 pictures, decoded once per
// process.
#include <QImage>
#include <QQuickImageProvider>

namespace varkel_desktop_qt {

enum class Arrow : bool { Undo, Redo };

// Null when the picture is missing from the program.
[[nodiscard]] const QImage& undo_redo_image(Arrow arrow);

// The two pictures for the views: image://arrow/undo and image://arrow/redo.
class ArrowProvider final : public QQuickImageProvider {
 public:
  ArrowProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;
};

}  // namespace varkel_desktop_qt
