#pragma once
// What the generator writes: little-endian tables, grey PNG images and text, each file
// written whole so that a run either leaves it complete or not at all.
#include <bit>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace atlasgen {

struct LeWriter {
  std::vector<std::uint8_t> bytes;
  void u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void u16(std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  void f32(float value) { u32(std::bit_cast<std::uint32_t>(value)); }
  void text(std::string_view value) { bytes.insert(bytes.end(), value.begin(), value.end()); }
};

// Creates the folders on the way; exits the program with a message on failure.
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void write_text(const std::filesystem::path& path, std::string_view text);

// One 8-bit grey channel, rows top to bottom.
std::vector<std::uint8_t> encode_grey_png(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                          std::uint32_t height);

[[noreturn]] void die(const std::string& message);

}  // namespace atlasgen
