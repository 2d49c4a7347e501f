#pragma once
// The tagged binary form of plain values.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include <crdt/any.hpp>
#include <crdt/error.hpp>
#include "encoding/lib0.hpp"

namespace crdt {

// A number takes the narrowest exact tag: an integer within 31 bits (negative zero
// included), else a 32-bit float when exact (infinities too), else 64 bits.
void write_any(lib0::Encoder& encoder, const Any& value);
// A value nested too deeply or holding a string that is not UTF-8 reads as UnreadableAny,
// kept as it came, so that one such value leaves the rest of its update readable; other
// malformed input fails.
[[nodiscard]] std::expected<Any, Error> read_any(lib0::Decoder& decoder);
// The bytes of the value ahead when write_any writes the value read from them as those very
// bytes, the decoder stepped past them; none otherwise (malformed or unreadable input
// included), the decoder left where it was. Such a value can be kept as it came, without
// being built and written again.
[[nodiscard]] std::optional<std::span<const std::uint8_t>> read_as_written(lib0::Decoder& decoder);

}  // namespace crdt
