/*
 * Decodes pictures of users with a limit on their declared size, and cuts them into round avatars.
 * The size check works on a reader, before any pixel is decoded, so other decoders can apply it to
 * their own reader. An avatar is the middle square of the picture, scaled to a fixed side and
 * faded out at the circle's edge. Input that cannot be decoded gives a null or empty image.
 */
#include <varkel_desktop_qt/user_picture.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace varkel_desktop_qt::user_picture {

bool admit(QImageReader& reader) {
  // The size comes from the header; a format that does not tell it gives an invalid size and is
  // refused.
  const QSize declared = reader.size();
  if (!declared.isValid() || declared.isEmpty() || declared.width() > kMaxSide || declared.height() > kMaxSide) return false;
  // The limit has to be on the reader before the caller reads, as it bounds the memory that the
  // decoding may take.
  reader.setAllocationLimit(kAllocationLimitMb);
  return true;
}

QImage decode_checked(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  QBuffer buffer;
  buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  // The header first: a few kilobytes may declare a picture of gigabytes.
  if (!admit(reader)) return {};
  return reader.read();
}

varkel_shell::Image circular_avatar(std::span<const std::uint8_t> bytes) {
  const QImage picture = decode_checked(bytes);
  if (picture.isNull()) return {};
  const int square = std::min(picture.width(), picture.height());
  const int side = static_cast<int>(kSide);
  // The crop takes the centre: from 300 by 200 it copies a square of 200 starting at (50, 0).
  // Cropping first means that scaling to a square does not distort the picture.
  const QImage rgba = picture.copy((picture.width() - square) / 2, (picture.height() - square) / 2, square, square)
                          .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGBA8888);
  varkel_shell::Image out{kSide, kSide, {}};
  const auto row = static_cast<std::size_t>(kSide) * 4;
  out.rgba.resize(row * kSide);
  const float centre = static_cast<float>(kSide) / 2.0F;
  for (int y = 0; y < side; ++y) {
    std::uint8_t* line = out.rgba.data() + static_cast<std::size_t>(y) * row;
    std::memcpy(line, rgba.constScanLine(y), row);
    for (int x = 0; x < side; ++x) {
      // A one-pixel soft edge: full inside the circle, fading over the last pixel.
      const float d = std::hypot(static_cast<float>(x) + 0.5F - centre, static_cast<float>(y) + 0.5F - centre);
      // Measured from the pixel's middle: a quarter pixel inside the edge gives 0.25, one pixel or
      // more inside gives 1, and outside gives 0.
      const float cover = std::clamp(centre - d, 0.0F, 1.0F);
      std::uint8_t& alpha = line[static_cast<std::size_t>(x) * 4 + 3];
      // Only alpha is multiplied, since RGBA8888 holds colours that are not premultiplied;
      // transparency already in the picture is kept.
      alpha = static_cast<std::uint8_t>(std::min(static_cast<float>(alpha) * cover, 255.0F));
    }
  }
  return out;
}

// Hex leaves only digits and the letters a to f, so the slashes and colons of an address cannot
// disturb the key, and different addresses keep different keys.
QString avatar_key(const std::string& url) { return QString::fromLatin1(QByteArray::fromStdString(url).toHex()); }

}  // namespace varkel_desktop_qt::user_picture
