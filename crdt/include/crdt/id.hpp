#pragma once
// Identifiers of document content: a client id and a clock counting that client's units.
#include <compare>
#include <cstdint>

namespace crdt {

using ClientId = std::uint64_t;
using Clock = std::uint64_t;

struct Id {
  ClientId client = 0;
  Clock clock = 0;
  auto operator<=>(const Id&) const = default;
};

}  // namespace crdt
