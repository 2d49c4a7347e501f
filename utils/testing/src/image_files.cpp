#include <varkel_utils/testing/image_files.hpp>

#include <zlib.h>

#include <string>

namespace varkel_utils::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t body = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32(out, static_cast<std::uint32_t>(crc32(0, out.data() + body, static_cast<uInt>(out.size() - body))));
}

}  // namespace

Bytes gif_of_pixels(std::uint16_t width, std::uint16_t height, int frames, std::uint16_t delay_cs) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
               static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8), 0x80, 0, 0,
               255, 0, 0, 0, 0, 255};  // a global table of two colours: red, blue
  for (int i = 0; i < frames; ++i) {
    out.insert(out.end(), {0x21, 0xf9, 4, 4, static_cast<std::uint8_t>(delay_cs), static_cast<std::uint8_t>(delay_cs >> 8),
                           0, 0});
    out.insert(out.end(), {0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    // Minimum code size 2: clear, the pixel's index, end, in 3-bit codes.
    const std::uint8_t index = static_cast<std::uint8_t>(i % 2);
    out.insert(out.end(), {2, 2, static_cast<std::uint8_t>(4 | (index << 3) | (1 << 6)), 1, 0});
  }
  out.push_back(0x3b);
  return out;
}

Bytes flat_png(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  put_u32(header, width);
  put_u32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  put_chunk(out, "IHDR", header);
  // The first row as it is, every other as "the same as above": all zeros.
  Bytes first(std::size_t{width} * 4 + 1, 0);
  for (std::uint32_t x = 0; x < width; ++x) std::copy(rgba.begin(), rgba.end(), first.begin() + 1 + std::size_t{x} * 4);
  Bytes same(first.size(), 0);
  same[0] = 2;
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  Bytes packed;
  Bytes buffer(1 << 16);
  const auto feed = [&](Bytes& row, int flush) {
    stream.next_in = row.data();
    stream.avail_in = static_cast<uInt>(row.size());
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, flush);
      packed.insert(packed.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
    } while (stream.avail_out == 0);
  };
  for (std::uint32_t y = 0; y < height; ++y) feed(y == 0 ? first : same, y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
  deflateEnd(&stream);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace varkel_utils::testing
