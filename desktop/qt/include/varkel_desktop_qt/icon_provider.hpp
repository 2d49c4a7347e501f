#pragma once
// The views' icons as images: image://icon/<name>/<#rrggbb> draws the named icon's SVG at the
// requested size and paints it wholly in that colour; image://icon/<name>/own keeps the SVG's
// own colours. Each (name, size, colour) is drawn once and kept.
#include <atomic>
#include <cstddef>
#include <mutex>

#include <QHash>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

namespace varkel_desktop_qt {

class IconProvider final : public QQuickImageProvider {
 public:
  IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

  QImage requestImage(const QString& id, QSize* size, const QSize& requested_size) override;
  // How many SVG documents have been drawn: each key is drawn once.
  [[nodiscard]] std::size_t renders() const { return renders_.load(); }

 private:
  std::mutex mutex_;
  QHash<QString, QImage> drawn_;
  std::atomic<std::size_t> renders_{0};
};

}  // namespace varkel_desktop_qt
