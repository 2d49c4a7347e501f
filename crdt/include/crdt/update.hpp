#pragma once
// Version-1 updates as bytes, checked without a document.
#include <cstdint>
#include <expected>
#include <span>

#include <crdt/error.hpp>

namespace crdt {

// Decodes without applying: whether the bytes form a well-formed update.
[[nodiscard]] std::expected<void, Error> validate_update(std::span<const std::uint8_t> bytes);

}  // namespace crdt
