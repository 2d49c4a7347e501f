#pragma once
// The binary primitives of the update format: variable-length integers, length-prefixed
// strings and byte arrays, big-endian floats. Readers check every length against what is
// left before they allocate.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <crdt/error.hpp>

namespace crdt::lib0 {

class Encoder {
 public:
  void write_u8(std::uint8_t value) { bytes_.push_back(value); }
  // Seven bits a byte, low bits first, high bit set while more follow.
  void write_var_uint(std::uint64_t value);
  // An integral number (negative zero included): the first byte holds a sign bit and six
  // bits of magnitude, the following bytes seven bits each.
  void write_var_int(double integral);
  void write_raw(std::span<const std::uint8_t> bytes);
  void write_var_bytes(std::span<const std::uint8_t> bytes);
  void write_string(std::string_view utf8);
  // Written as UTF-8, as the peers write their strings.
  void write_string(std::u16string_view utf16);
  void write_f32(float value);
  void write_f64(double value);
  void write_i64(std::int64_t value);

  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  [[nodiscard]] std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

class Decoder {
 public:
  explicit Decoder(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] std::size_t remaining() const { return bytes_.size() - pos_; }
  [[nodiscard]] bool at_end() const { return pos_ == bytes_.size(); }

  // Inline, as every struct and value starts with one.
  [[nodiscard]] std::expected<std::uint8_t, Error> read_u8() {
    if (at_end()) return std::unexpected(Error::UnexpectedEnd);
    return bytes_[pos_++];
  }
  // Values of 2^53 and above are refused: peers cannot hold them exactly.
  // Inline for the one-byte numbers that make up most of an update.
  [[nodiscard]] std::expected<std::uint64_t, Error> read_var_uint() {
    if (pos_ < bytes_.size() && bytes_[pos_] < 0x80) return bytes_[pos_++];
    return read_long_var_uint();
  }
  // An integral number below 2^53 in magnitude; 0x40 reads as negative zero.
  [[nodiscard]] std::expected<double, Error> read_var_int();
  [[nodiscard]] std::expected<std::span<const std::uint8_t>, Error> read_raw(std::size_t count);
  [[nodiscard]] std::expected<std::span<const std::uint8_t>, Error> read_var_bytes();
  // Refuses bytes that are not UTF-8.
  [[nodiscard]] std::expected<std::string, Error> read_string();
  // As read_string, viewing the decoder's input.
  [[nodiscard]] std::expected<std::string_view, Error> read_string_view();
  [[nodiscard]] std::expected<float, Error> read_f32();
  [[nodiscard]] std::expected<double, Error> read_f64();
  [[nodiscard]] std::expected<std::int64_t, Error> read_i64();
  // A count of elements that take at least min_bytes each: refused when what is left
  // cannot hold them, so that no allocation is sized by an untrusted number.
  [[nodiscard]] std::expected<std::size_t, Error> read_count(std::size_t min_bytes = 1);

 private:
  [[nodiscard]] std::expected<std::uint64_t, Error> read_long_var_uint();

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Room to reserve for a count read from outside: a checked count still only says what the
// input could hold, so reserve a little and let containers grow as elements arrive.
[[nodiscard]] inline std::size_t reserve_for(std::size_t count) { return count < 1024 ? count : 1024; }

[[nodiscard]] bool is_utf8(std::string_view bytes);

// UTF-16 helpers for content whose offsets count UTF-16 code units. Lone surrogates are
// written as U+FFFD, as the peers' string encoder does.
[[nodiscard]] std::u16string to_utf16(std::string_view utf8);
// Into a string whose room is used again.
void to_utf16(std::string_view utf8, std::u16string& out);
[[nodiscard]] std::string to_utf8(std::u16string_view utf16);
// The UTF-16 units of UTF-8 text: one a character, two for one beyond the basic plane.
[[nodiscard]] std::size_t utf16_length(std::string_view utf8);

}  // namespace crdt::lib0
