#pragma once
// A cursor over little-endian bytes from outside. Counts read from the bytes are checked
// against what remains before anything is sized by them (fits), in 64 bits so that a
// count times a record size cannot wrap.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace varkel_base {

class LeReader {
 public:
  explicit LeReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] std::size_t position() const { return position_; }
  [[nodiscard]] std::size_t remaining() const { return bytes_.size() - position_; }
  [[nodiscard]] std::span<const std::uint8_t> rest() const { return bytes_.subspan(position_); }

  // Whether count records of record_size bytes each remain.
  [[nodiscard]] bool fits(std::uint64_t count, std::uint64_t record_size) const {
    return record_size == 0 || count <= remaining() / record_size;
  }

  // The cursor stays where it was when too few bytes remain.
  [[nodiscard]] std::optional<std::uint32_t> u32() { return read<std::uint32_t>(); }
  [[nodiscard]] std::optional<std::uint16_t> u16() { return read<std::uint16_t>(); }
  [[nodiscard]] std::optional<float> f32() {
    auto bits = read<std::uint32_t>();
    if (!bits) return std::nullopt;
    return std::bit_cast<float>(*bits);
  }

  void skip(std::size_t count) { position_ += count < remaining() ? count : remaining(); }

 private:
  template <typename T>
  std::optional<T> read() {
    if (remaining() < sizeof(T)) return std::nullopt;
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      value = static_cast<T>(value | static_cast<T>(static_cast<T>(bytes_[position_ + i]) << (8 * i)));
    }
    position_ += sizeof(T);
    return value;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace varkel_base
