#include <varkel_desktop_qt/icon_provider.hpp>

#include <optional>

#include <QColor>
#include <QPainter>
#include <QSvgRenderer>

#include <varkel_base/log.hpp>
#include <varkel_shell/icon.hpp>

namespace varkel_desktop_qt {
namespace {

// The size an icon is drawn at when the view asks for none: its view box.
constexpr int kFallbackSide = 24;

void refuse(const QString& id, std::string_view why) {
  varkel_base::log::logger("varkel::desktop")->warn("icon {}: {}", id.toStdString(), why);
}

}  // namespace

// Qt Quick already multiplies an Image's sourceSize by the window's device pixel ratio before it
// asks, so the requested size is in device pixels.
QImage IconProvider::requestImage(const QString& id, QSize* size, const QSize& requested_size) {
  const auto slash = id.indexOf(QLatin1Char('/'));
  const QString name = slash < 0 ? id : id.left(slash);
  const QString paint = slash < 0 ? QString() : id.mid(slash + 1);
  const bool own = paint == QStringLiteral("own");
  // Only "#rrggbb", so that one colour has one key in the cache.
  const bool hex = paint.size() == 7 && paint.startsWith(QLatin1Char('#'));
  const QColor colour = hex ? QColor(paint) : QColor();
  if (!varkel_shell::icon_named(name.toStdString())) {
    refuse(id, "no icon has that name");
    return {};
  }
  if (!own && !colour.isValid()) {
    refuse(id, "the colour is neither #rrggbb nor own");
    return {};
  }
  // A side not asked for is the other one; neither, the view box's.
  const int width = requested_size.width() > 0 ? requested_size.width() : requested_size.height();
  const int height = requested_size.height() > 0 ? requested_size.height() : width;
  const QSize side(width > 0 ? width : kFallbackSide, height > 0 ? height : kFallbackSide);
  const QString key = QStringLiteral("%1/%2/%3x%4")
                          .arg(name, own ? paint : colour.name())
                          .arg(side.width())
                          .arg(side.height());
  {
    const std::scoped_lock lock(mutex_);
    if (const auto found = drawn_.constFind(key); found != drawn_.constEnd()) {
      if (size != nullptr) *size = found->size();
      return *found;
    }
  }
  QSvgRenderer svg(QStringLiteral(":/varkel/icons/%1.svg").arg(name));
  if (!svg.isValid()) {
    refuse(id, "its SVG does not load");
    return {};
  }
  // Never stretched: an icon asked for in a box of another shape is centred in it.
  svg.setAspectRatioMode(Qt::KeepAspectRatio);
  QImage image(side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    if (!own) {
      // Whatever the SVG's colours, its coverage takes the one colour.
      painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      painter.fillRect(image.rect(), colour);
    }
  }
  ++renders_;
  if (size != nullptr) *size = image.size();
  const std::scoped_lock lock(mutex_);
  drawn_.insert(key, image);
  return image;
}

}  // namespace varkel_desktop_qt
