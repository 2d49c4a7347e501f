/*
 * Decodes an encoded picture into packed RGBA rows, shrinking it when it is wider than the limit.
 * The declared size is judged first, then the scaling is set, and only then are pixels read. A
 * refusal at any stage gives an empty image.
 */
#include <varkel_desktop_qt/thumb_image.hpp>

#include <cstring>
#include <limits>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <varkel_desktop_qt/user_picture.hpp>

namespace varkel_desktop_qt::thumb_image {

varkel_shell::Image decode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  // This borrows the caller's bytes without copying; they need to live only until the function
  // returns.
  const auto data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  // The size the header declares, read before a pixel is decoded.
  if (!user_picture::admit(reader)) return {};
  const QSize declared = reader.size();
  if (static_cast<std::uint32_t>(declared.width()) > kMaxWidth) {
    // A picture twice the allowed width also has its height halved. The lower bound of 1 keeps a
    // very wide, flat strip from ending with no rows.
    const double scale = static_cast<double>(kMaxWidth) / declared.width();
    reader.setScaledSize(QSize(static_cast<int>(kMaxWidth), std::max(1, static_cast<int>(declared.height() * scale))));
  }
  const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888);
  // Converting a null image gives a null image, so this one check covers a failed read as well as
  // a failed conversion.
  if (image.isNull()) return {};
  varkel_shell::Image out{static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height()), {}};
  const auto row = static_cast<std::size_t>(out.width) * 4;
  out.rgba.resize(row * out.height);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(out.rgba.data() + static_cast<std::size_t>(y) * row, image.constScanLine(y), row);
  return out;
}

}  // namespace varkel_desktop_qt::thumb_image
