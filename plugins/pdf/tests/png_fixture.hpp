/*
 * Builds PNG files in memory and wraps them as data URIs, so tests need no picture files. The
 * chunk writer frames each part with its length and checksum, the picture writer strings header,
 * compressed rows and end chunk together, and the base64 step turns the bytes into text for the
 * URI. Header size and row count are set apart, so a file can announce far more pixels than it
 * carries.
 */
#pragma once
// PNG files made in the test: a header of any size, and flat-coloured pictures.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pdf_test {

// Most significant byte first, as PNG stores its integers: 1240 becomes 00 00 04 D8.
inline void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFFU));
}

// The length counts the data alone, while the checksum covers the type and the data. The type must
// have four characters.
inline void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
}

// An RGBA PNG of width × height filled with one colour; `rows` limits how many rows of pixel
// data it carries (a header may promise more than the file holds).
inline std::string flat_png(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba,
                            std::uint32_t rows) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  // The length is given because the literal holds zero bytes; without it the string would end
  // after two. With width and height this makes the 13 bytes an IHDR needs.
  header += std::string("\x08\x06\x00\x00\x00", 5);
  put_chunk(out, "IHDR", header);
  std::string raw;
  for (std::uint32_t y = 0; y < rows; ++y) {
    // Each row starts with its filter byte, 0 for unfiltered, so a row takes 1 + 4 × width bytes.
    raw.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x) raw.append(reinterpret_cast<const char*>(rgba.data()), 4);
  }
  // Goes in as the room available and comes back from compress as the bytes used, to which the
  // buffer is then cut.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(size);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", "");
  return out;
}

inline std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto v = (std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16U) |
                   (std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8U) | static_cast<std::uint8_t>(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out.push_back(kAlphabet[(v >> k) & 63U]);
  }
  // One or two bytes are left over. One byte gives two characters and two signs of padding, so "M"
  // becomes "TQ=="; two bytes give three characters and one.
  if (i < bytes.size()) {
    std::uint32_t v = std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16U;
    if (i + 1 < bytes.size()) v |= std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8U;
    out.push_back(kAlphabet[(v >> 18U) & 63U]);
    out.push_back(kAlphabet[(v >> 12U) & 63U]);
    out += i + 1 < bytes.size() ? std::string(1, kAlphabet[(v >> 6U) & 63U]) + "=" : "==";
  }
  return out;
}

inline std::string png_uri(const std::string& png) { return "data:image/png;base64," + base64(png); }

}  // namespace pdf_test
