// Windows bitmaps: BMP files, and the bitmaps inside ICO files, which share one pixel layout
// (the device-independent bitmap) and differ in how they are framed.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include <fmt/format.h>


#include "image/formats.hpp"

namespace varkel_utils::image::formats {
namespace {

std::uint32_t u32(Bytes b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t u16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// One channel of a bit-field pixel: where it sits and how wide it is.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Field(std::uint32_t m) : mask(m), shift(m == 0 ? 0 : std::countr_zero(m)), bits(std::popcount(m)) {}
  [[nodiscard]] std::uint8_t of(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    const std::uint32_t value = (pixel & mask) >> shift;
    const std::uint32_t top = bits >= 32 ? UINT32_MAX : (std::uint32_t{1} << bits) - 1;
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) * 255 / top);
  }
};

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

// The bitmap whose header starts at `dib`; its pixels start at `pixels` (an offset into
// `whole`). An icon's bitmap declares twice its height (colours, then a 1-bit mask) and
// takes its transparency from the mask unless its pixels carry alpha.
Still read_dib(Bytes whole, std::size_t dib, std::size_t pixels, bool icon, const DecodeLimits& limits) {
  if (whole.size() < dib + 12) return damaged("the bitmap header is cut short");
  const std::uint32_t header = u32(whole, dib);
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t bpp = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t used = 0;
  std::size_t entry = 4;
  if (header == 12) {
    width = u16(whole, dib + 4);
    height = static_cast<std::int16_t>(u16(whole, dib + 6));
    bpp = u16(whole, dib + 10);
    entry = 3;
  } else if (header >= 40 && header <= 124 && whole.size() >= dib + header) {
    width = static_cast<std::int32_t>(u32(whole, dib + 4));
    height = static_cast<std::int32_t>(u32(whole, dib + 8));
    bpp = u16(whole, dib + 14);
    compression = u32(whole, dib + 16);
    used = u32(whole, dib + 32);
  } else {
    return damaged(fmt::format("a bitmap header of {} bytes", header));
  }
  const bool top_down = height < 0;
  height = std::abs(height);
  if (icon) height /= 2;
  if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields) {
    return damaged(fmt::format("bitmap compression {} is not read", compression));
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    return damaged(fmt::format("bitmaps of {} bits per pixel are not read", bpp));
  }
  // The channel masks: after a 40-byte header when it asks for bit fields, else inside it.
  std::size_t after_header = dib + header;
  std::array<std::uint32_t, 4> masks{};
  if (bpp == 16) masks = {0x7c00, 0x03e0, 0x001f, 0};
  if (bpp == 32) masks = {0xff0000, 0xff00, 0xff, 0xff000000};
  if (compression != kRgb) {
    const std::size_t count = compression == kAlphaBitFields ? 4 : 3;
    const std::size_t at = header == 40 ? after_header : dib + 40;
    if (whole.size() < at + count * 4) return damaged("the bitmap's channel masks are cut short");
    masks = {};
    for (std::size_t i = 0; i < count; ++i) masks[i] = u32(whole, at + i * 4);
    if (header >= 56) masks[3] = u32(whole, dib + 52);
    if (header == 40) after_header += count * 4;
  }
  // The palette: what the header says is used, at most what the bits can address.
  std::size_t colours = 0;
  if (bpp <= 8) colours = used == 0 || used > (1u << bpp) ? (1u << bpp) : used;
  if (whole.size() < after_header + colours * entry) return damaged("the bitmap's palette is cut short");
  if (icon) pixels = after_header + colours * entry;

  if (width <= 0 || height <= 0) return damaged("the image has no pixels");
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bpp + 31) / 32 * 4;
  const std::uint64_t mask_stride = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
  const std::uint64_t needed = stride * static_cast<std::uint64_t>(height);
  // Checked before the image is made: a small file may not claim more rows than it holds.
  if (pixels > whole.size() || needed > whole.size() - pixels) return damaged("the bitmap's pixels are cut short");
  const bool has_mask = icon && mask_stride * static_cast<std::uint64_t>(height) <= whole.size() - pixels - needed;
  auto image = allocate(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), limits);
  if (!image) return image;

  const std::array<Field, 4> fields{Field(masks[0]), Field(masks[1]), Field(masks[2]), Field(masks[3])};
  const bool alpha = fields[3].bits > 0;
  bool any_alpha = false;
  const auto w = static_cast<std::size_t>(width);
  for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
    const std::size_t y = top_down ? row : static_cast<std::size_t>(height) - 1 - row;
    const std::uint8_t* in = whole.data() + pixels + row * stride;
    std::uint8_t* out = image->pixels.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x, out += 4) {
      if (bpp <= 8) {
        const std::size_t bit = x * bpp;
        const std::size_t index = (in[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        out[3] = 255;
        if (index >= colours) continue;  // black
        const std::uint8_t* c = whole.data() + after_header + index * entry;
        out[0] = c[2];
        out[1] = c[1];
        out[2] = c[0];
      } else if (bpp == 24) {
        out[0] = in[x * 3 + 2];
        out[1] = in[x * 3 + 1];
        out[2] = in[x * 3];
        out[3] = 255;
      } else {
        const std::uint32_t pixel = bpp == 16 ? u16(Bytes(in, stride), x * 2) : u32(Bytes(in, stride), x * 4);
        out[0] = fields[0].of(pixel);
        out[1] = fields[1].of(pixel);
        out[2] = fields[2].of(pixel);
        out[3] = alpha ? fields[3].of(pixel) : 255;
        any_alpha = any_alpha || (alpha && out[3] != 0);
      }
    }
  }
  // Pixels whose alpha is zero throughout carry no alpha: the file only reserved the byte.
  if (alpha && !any_alpha && !has_mask) {
    for (std::size_t i = 3; i < image->pixels.size(); i += 4) image->pixels[i] = 255;
  }
  if (has_mask && !any_alpha) {
    const std::uint8_t* mask = whole.data() + pixels + needed;
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
      const std::size_t y = top_down ? row : static_cast<std::size_t>(height) - 1 - row;
      for (std::size_t x = 0; x < w; ++x) {
        const bool hidden = (mask[row * mask_stride + x / 8] >> (7 - x % 8)) & 1;
        image->pixels[(y * w + x) * 4 + 3] = hidden ? 0 : 255;
      }
    }
  }
  return image;
}

}  // namespace

Still read_bmp(Bytes bytes, const DecodeLimits& limits) {
  if (bytes.size() < 14) return damaged("the bitmap file header is cut short");
  return read_dib(bytes, 14, u32(bytes, 10), false, limits);
}

// The largest picture of the directory, the deepest of equal size.
Still read_ico(Bytes bytes, const DecodeLimits& limits) {
  if (bytes.size() < 6) return damaged("the icon directory is cut short");
  const std::size_t count = u16(bytes, 4);
  if (count == 0) return damaged("the icon holds no picture");
  if (bytes.size() < 6 + count * 16) return damaged("the icon directory is cut short");
  std::size_t best = 0;
  std::uint64_t best_rank = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + i * 16;
    const std::uint64_t w = bytes[at] == 0 ? 256 : bytes[at];
    const std::uint64_t h = bytes[at + 1] == 0 ? 256 : bytes[at + 1];
    const std::uint64_t rank = (w * h << 16) | u16(bytes, at + 6);
    if (rank > best_rank) {
      best_rank = rank;
      best = at;
    }
  }
  const std::size_t size = u32(bytes, best + 8);
  const std::size_t offset = u32(bytes, best + 12);
  if (offset > bytes.size() || size > bytes.size() - offset) return damaged("an icon picture lies past the end of the file");
  const Bytes picture = bytes.subspan(offset, size);
  if (sniff_format(picture) == Format::Png) {
    // At its stored size: the icon's size is what the caller sizes from.
    DecodeLimits stored = limits;
    stored.drawn_side = 0;
    stored.fit_side = UINT32_MAX;
    SourceSize ignored;
    return read_png(picture, stored, ignored);
  }
  return read_dib(picture, 0, 0, true, limits);
}

Still read_farbfeld(Bytes bytes, const DecodeLimits& limits) {
  if (bytes.size() < 16) return damaged("the farbfeld header is cut short");
  const std::uint64_t width = (std::uint64_t{bytes[8]} << 24) | (bytes[9] << 16) | (bytes[10] << 8) | bytes[11];
  const std::uint64_t height = (std::uint64_t{bytes[12]} << 24) | (bytes[13] << 16) | (bytes[14] << 8) | bytes[15];
  if (height != 0 && width > (bytes.size() - 16) / 8 / height) return damaged("the farbfeld pixels are cut short");
  auto image = allocate(width, height, limits);
  if (!image) return image;
  // 16 bits per channel, big-endian: the high byte is the 8-bit value.
  for (std::size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = bytes[16 + i * 2];
  return image;
}

}  // namespace varkel_utils::image::formats
