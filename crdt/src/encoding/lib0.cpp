/*
 * Converts numbers, byte arrays and text to and from their wire bytes. The Encoder appends to one
 * growing vector, while the Decoder moves a position through a span it does not own, so the input
 * must outlive it and every view it returns. Length-prefixed reads are built from read_var_uint
 * and read_raw, which hold the bounds checks. A failed read may leave the position past the bytes
 * already consumed. Text is checked by is_utf8 as it is read, and the UTF-16 helpers rely on that
 * check.
 */
#include "encoding/lib0.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "encoding/wire.hpp"
#include <varkel_base/try.hpp>

namespace crdt::lib0 {

// 300 is written as 0xac 0x02: the low seven bits 0x2c with the high bit set, then the remaining
// 2. Zero still takes one byte, from the push after the loop.
void Encoder::write_var_uint(std::uint64_t value) {
  while (value > 0x7f) {
    bytes_.push_back(static_cast<std::uint8_t>(0x80 | (value & 0x7f)));
    value >>= 7;
  }
  bytes_.push_back(static_cast<std::uint8_t>(value));
}

void Encoder::write_var_int(double integral) {
  // signbit, unlike a comparison with zero, also sees negative zero, which is then written as
  // 0x40.
  const bool negative = std::signbit(integral);
  // The cast needs a magnitude below 2^64, and read_var_int takes back only those below 2^53.
  auto magnitude = static_cast<std::uint64_t>(std::fabs(integral));
  // For -70 the first byte gets 0x40 for the sign and 6 from the low six bits. The 1 left over
  // sets the high bit, giving 0xc6, and follows as 0x01.
  std::uint8_t first = static_cast<std::uint8_t>((negative ? 0x40 : 0) | (magnitude & 0x3f));
  magnitude >>= 6;
  if (magnitude > 0) first |= 0x80;
  bytes_.push_back(first);
  while (magnitude > 0) {
    std::uint8_t byte = magnitude & 0x7f;
    magnitude >>= 7;
    if (magnitude > 0) byte |= 0x80;
    bytes_.push_back(byte);
  }
}

void Encoder::write_raw(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void Encoder::write_var_bytes(std::span<const std::uint8_t> bytes) {
  write_var_uint(bytes.size());
  write_raw(bytes);
}

// The bytes are not checked here, yet read_string refuses them if they are not UTF-8, so the
// caller must pass valid text.
void Encoder::write_string(std::string_view utf8) {
  write_var_uint(utf8.size());
  bytes_.insert(bytes_.end(), utf8.begin(), utf8.end());
}

void Encoder::write_string(std::u16string_view utf16) {
  // Most text is ASCII, whose UTF-16 units are its UTF-8 bytes: no conversion needed.
  if (std::all_of(utf16.begin(), utf16.end(), [](char16_t unit) { return unit < 0x80; })) {
    // The unit count can serve as the byte length only because every unit is below 0x80 and
    // narrows to one byte.
    write_var_uint(utf16.size());
    bytes_.insert(bytes_.end(), utf16.begin(), utf16.end());
  } else {
    write_string(to_utf8(utf16));
  }
}

namespace {

template <typename T>
void push_big_endian(std::vector<std::uint8_t>& out, T bits) {
  // The shift has to be signed: it ends the loop by going from 0 to -8, where an unsigned one
  // would wrap. For 32 bits it runs 24, 16, 8, 0.
  for (int shift = static_cast<int>(sizeof(T) * 8) - 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(bits >> shift));
  }
}

// Expects exactly sizeof(T) bytes, as the callers ensure by asking read_raw for 4 or 8.
template <typename T>
T from_big_endian(std::span<const std::uint8_t> bytes) {
  T bits = 0;
  for (const std::uint8_t byte : bytes) bits = static_cast<T>((bits << 8) | byte);
  return bits;
}

}  // namespace

void Encoder::write_f32(float value) { push_big_endian(bytes_, std::bit_cast<std::uint32_t>(value)); }
void Encoder::write_f64(double value) { push_big_endian(bytes_, std::bit_cast<std::uint64_t>(value)); }
void Encoder::write_i64(std::int64_t value) { push_big_endian(bytes_, static_cast<std::uint64_t>(value)); }

// Reached when the next byte has its high bit set or no input is left. It starts again from the
// first byte, as the inline path consumes nothing before handing over.
std::expected<std::uint64_t, Error> Decoder::read_long_var_uint() {
  // The last group that fits starts at bit 49 and may use only its low four bits.
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    if (at_end()) return std::unexpected(Error::UnexpectedEnd);
    const std::uint8_t byte = bytes_[pos_++];
    const std::uint64_t bits = byte & 0x7fu;
    // Bit 49 plus four bits makes 53, so the largest value accepted is 2^53 - 1.
    if (shift == 49 && (bits >> 4) != 0) return std::unexpected(Error::IntegerOutOfRange);
    value |= bits << shift;
    if ((byte & 0x80) == 0) return value;
    // A ninth byte is refused even if it would add only zeros, which also keeps the shift well
    // below 64.
    if (shift == 49) return std::unexpected(Error::IntegerOutOfRange);
  }
}

std::expected<double, Error> Decoder::read_var_int() {
  if (at_end()) return std::unexpected(Error::UnexpectedEnd);
  std::uint8_t byte = bytes_[pos_++];
  const bool negative = (byte & 0x40) != 0;
  std::uint64_t magnitude = byte & 0x3fu;
  // After the six bits of the first byte, the last group that fits starts at bit 48.
  for (int shift = 6; (byte & 0x80) != 0; shift += 7) {
    if (shift > 48) return std::unexpected(Error::IntegerOutOfRange);
    if (at_end()) return std::unexpected(Error::UnexpectedEnd);
    byte = bytes_[pos_++];
    const std::uint64_t bits = byte & 0x7fu;
    // Bit 48 plus five bits gives the same 53-bit limit as in read_long_var_uint.
    if (shift == 48 && (bits >> 5) != 0) return std::unexpected(Error::IntegerOutOfRange);
    magnitude |= bits << shift;
  }
  const auto value = static_cast<double>(magnitude);
  // The sign is applied after the conversion to double, since an integer zero could not carry it.
  return negative ? -value : value;
}

std::expected<std::span<const std::uint8_t>, Error> Decoder::read_raw(std::size_t count) {
  // Comparing with what remains, not adding count to the position, avoids an overflow when a huge
  // length is read.
  if (count > remaining()) return std::unexpected(Error::UnexpectedEnd);
  const auto out = bytes_.subspan(pos_, count);
  pos_ += count;
  return out;
}

std::expected<std::span<const std::uint8_t>, Error> Decoder::read_var_bytes() {
  return read_raw(VARKEL_TRY(read_var_uint()));
}

std::expected<std::string, Error> Decoder::read_string() {
  return std::string(VARKEL_TRY(read_string_view()));
}

std::expected<std::string_view, Error> Decoder::read_string_view() {
  auto bytes = VARKEL_TRY(read_var_bytes());
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!is_utf8(text)) return std::unexpected(Error::InvalidUtf8);
  return text;
}

std::expected<float, Error> Decoder::read_f32() {
  return std::bit_cast<float>(from_big_endian<std::uint32_t>(VARKEL_TRY(read_raw(4))));
}

std::expected<double, Error> Decoder::read_f64() {
  return std::bit_cast<double>(from_big_endian<std::uint64_t>(VARKEL_TRY(read_raw(8))));
}

std::expected<std::int64_t, Error> Decoder::read_i64() {
  return static_cast<std::int64_t>(from_big_endian<std::uint64_t>(VARKEL_TRY(read_raw(8))));
}

std::expected<std::size_t, Error> Decoder::read_count(std::size_t min_bytes) {
  auto count = VARKEL_TRY(read_var_uint());
  // Dividing avoids the overflow that count * min_bytes could cause; min_bytes must not be zero.
  // With 10 bytes left and 3 per element, a count of 3 passes and 4 is refused.
  if (count > remaining() / min_bytes) return std::unexpected(Error::UnexpectedEnd);
  return static_cast<std::size_t>(count);
}

namespace {

// How many bytes from `from` on are ASCII, eight at a time: text is mostly ASCII, and
// decoding a document meets every character of it.
std::size_t ascii_run(std::string_view bytes, std::size_t from) {
  std::size_t i = from;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    // A set high bit in any of the eight bytes stops the fast loop, and the byte loop below then
    // finds exactly where the run ends. The test does not depend on the machine's byte order.
    if ((word & 0x8080808080808080ULL) != 0) break;
  }
  while (i < bytes.size() && static_cast<std::uint8_t>(bytes[i]) < 0x80) ++i;
  return i - from;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    i += ascii_run(bytes, i);
    if (i == bytes.size()) break;
    // A byte past an ASCII run leads a multi-byte sequence, or is not UTF-8.
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    std::size_t extra = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xbf;
    // 0xc0 and 0xc1 are left out, as they could only lead overlong forms of ASCII.
    if (lead >= 0xc2 && lead <= 0xdf) {
      extra = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      extra = 2;
      if (lead == 0xe0) low = 0xa0;   // overlong
      if (lead == 0xed) high = 0x9f;  // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      extra = 3;
      if (lead == 0xf0) low = 0x90;   // overlong
      if (lead == 0xf4) high = 0x8f;  // beyond U+10FFFF
    } else {
      return false;
    }
    // The lead and its extra bytes must all be present, so text cut inside a character is refused.
    if (bytes.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto byte = static_cast<std::uint8_t>(bytes[i + k]);
      // Only the second byte has a narrowed range; the later ones may be any continuation byte.
      const std::uint8_t lo = k == 1 ? low : 0x80;
      const std::uint8_t hi = k == 1 ? high : 0xbf;
      if (byte < lo || byte > hi) return false;
    }
    i += extra + 1;
  }
  return true;
}

std::u16string to_utf16(std::string_view utf8) {
  std::u16string out;
  to_utf16(utf8, out);
  return out;
}

// Replaces what out held. It does not validate, so malformed input gives meaningless units, though
// the bounds checks still keep reads inside the text.
void to_utf16(std::string_view utf8, std::u16string& out) {
  // Never more units than bytes; the string is cut to what was written.
  out.resize_and_overwrite(utf8.size(), [&](char16_t* units, std::size_t) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
      for (const std::size_t end = i + ascii_run(utf8, i); i < end; ++i) {
        units[n++] = static_cast<char16_t>(utf8[i]);
      }
      if (i == utf8.size()) break;
      const auto lead = static_cast<std::uint8_t>(utf8[i]);
      char32_t code = lead;
      std::size_t extra = 0;
      if (lead >= 0xf0) {
        code = lead & 0x07;
        extra = 3;
      } else if (lead >= 0xe0) {
        code = lead & 0x0f;
        extra = 2;
      } else if (lead >= 0xc0) {
        code = lead & 0x1f;
        extra = 1;
      }
      for (std::size_t k = 1; k <= extra && i + k < utf8.size(); ++k) {
        code = (code << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3f);
      }
      i += extra + 1;
      if (code >= 0x10000) {
        // U+1F600 leaves 0xf600, whose top bits 0x3d give 0xd83d and whose low ten bits 0x200 give
        // 0xde00. Two units from four bytes stay within the room reserved.
        code -= 0x10000;
        units[n++] = static_cast<char16_t>(0xd800 + (code >> 10));
        units[n++] = static_cast<char16_t>(0xdc00 + (code & 0x3ff));
      } else {
        units[n++] = static_cast<char16_t>(code);
      }
    }
    return n;
  });
}

// For valid UTF-8 this equals the size of to_utf16's result, without building it.
std::size_t utf16_length(std::string_view utf8) {
  // A unit for each byte that leads a character, two for a lead of four bytes; counted
  // eight bytes at a time, since every string the decoder reads is measured.
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  // Each flag becomes a 1 in its own byte, and the multiplication sums all eight into the top
  // byte. The sum is at most 8, so it cannot overflow.
  const auto count = [](std::uint64_t flags) { return static_cast<std::size_t>(((flags >> 7) * kOnes) >> 56); };
  std::size_t units = 0;
  std::size_t i = 0;
  for (; i + 8 <= utf8.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, utf8.data() + i, 8);
    // A byte's bit 7 with its bit 6 shifted onto it: a continuation byte is 10xxxxxx, a
    // lead of four bytes 11110xxx. Shifted bits from the byte below land outside kHigh.
    const std::uint64_t continuation = word & ~(word << 1) & kHigh;
    const std::uint64_t four = word & (word << 1) & (word << 2) & (word << 3) & kHigh;
    // Two letters, a four-byte character and two more letters fill a word: 8 - 3 continuations + 1
    // four-byte lead = 6 units. A character split across two words still counts correctly, as each
    // byte is judged alone.
    units += 8 - count(continuation) + count(four);
  }
  for (; i < utf8.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(utf8[i]);
    units += static_cast<std::size_t>((byte & 0xc0) != 0x80) + static_cast<std::size_t>(byte >= 0xf0);
  }
  return units;
}

std::string to_utf8(std::u16string_view utf16) {
  std::string out;
  // A lower bound, as each unit yields at least one byte; the string grows for other text.
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t code = utf16[i];
    // A high surrogate counts as a pair only if a low one follows; at the end of the text it is a
    // lone one.
    if (code >= 0xd800 && code <= 0xdbff && i + 1 < utf16.size() && utf16[i + 1] >= 0xdc00 &&
        utf16[i + 1] <= 0xdfff) {
      code = 0x10000 + ((code - 0xd800) << 10) + (utf16[i + 1] - 0xdc00);
      ++i;
    } else if (code >= 0xd800 && code <= 0xdfff) {
      // The replacement takes three bytes, so a lone surrogate does not survive a round trip
      // through UTF-8.
      code = 0xfffd;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xc0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xe0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else {
      out.push_back(static_cast<char>(0xf0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    }
  }
  return out;
}

}  // namespace crdt::lib0
