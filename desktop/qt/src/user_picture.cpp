#include <varkel_desktop_qt/user_picture.hpp>

#include <cstring>
#include <limits>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <varkel_desktop_qt/thumb_image.hpp>

namespace varkel_desktop_qt::user_picture {

varkel_shell::Image circular_avatar(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  QBuffer buffer;
  buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  const QSize declared = reader.size();
  if (!declared.isValid() || declared.isEmpty() ||
      static_cast<std::uint64_t>(declared.width()) * static_cast<std::uint64_t>(declared.height()) > thumb_image::kMaxPixels)
    return {};
  const QImage picture = reader.read();
  if (picture.isNull()) return {};
  const int side = static_cast<int>(kSide);
  const QImage filled =
      picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QImage round(side, side, QImage::Format_ARGB32_Premultiplied);
  round.fill(Qt::transparent);
  {
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0.0, 0.0, side, side);
    painter.setClipPath(circle);
    painter.drawImage((side - filled.width()) / 2, (side - filled.height()) / 2, filled);
  }
  const QImage rgba = round.convertToFormat(QImage::Format_RGBA8888);
  varkel_shell::Image out{kSide, kSide, {}};
  const auto row = static_cast<std::size_t>(kSide) * 4;
  out.rgba.resize(row * kSide);
  for (int y = 0; y < side; ++y) std::memcpy(out.rgba.data() + static_cast<std::size_t>(y) * row, rgba.constScanLine(y), row);
  return out;
}

}  // namespace varkel_desktop_qt::user_picture
