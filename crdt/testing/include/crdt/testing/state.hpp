#pragma once
// A document's whole state as one update: what a peer that holds nothing would be sent.
#include <cstdint>
#include <vector>

#include <crdt/doc.hpp>

namespace crdt::test {

inline std::vector<std::uint8_t> full_state(Doc& doc) { return doc.read()->encode_state_as_update(); }

}  // namespace crdt::test
