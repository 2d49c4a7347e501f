/*
 * Looks up, writes and reads the table that gives each client its clock. On the wire it is a count
 * followed by pairs of client and clock; encode and decode wrap write and read around a whole
 * buffer, while read alone leaves whatever follows the pairs in the decoder.
 */
#include <crdt/state_vector.hpp>

#include <algorithm>

#include "encoding/lib0.hpp"
#include <varkel_base/try.hpp>

namespace crdt {

Clock StateVector::get(ClientId client) const {
  const auto it = clocks_.find(client);
  return it == clocks_.end() ? 0 : it->second;
}

void StateVector::write(lib0::Encoder& encoder) const {
  encoder.write_var_uint(clocks_.size());
  for (const auto& [client, clock] : clocks_) {
    encoder.write_var_uint(client);
    encoder.write_var_uint(clock);
  }
}

std::expected<StateVector, Error> StateVector::read(lib0::Decoder& decoder) {
  const auto count = VARKEL_TRY(decoder.read_count(2));
  Clocks::sequence_type pairs;
  pairs.reserve(lib0::reserve_for(count));
  for (std::size_t i = 0; i < count; ++i) {
    const auto client = VARKEL_TRY(decoder.read_var_uint());
    pairs.emplace_back(client, VARKEL_TRY(decoder.read_var_uint()));
  }
  // Sorted once rather than inserted one by one, which would move the tail each time; of
  // pairs that name one client the last counts.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // Compacts in place, the stable sort having kept equal clients in wire order: (7,3), (7,5),
  // (2,1) becomes (7,5), (2,1) with kept at 2.
  std::size_t kept = 0;
  for (const auto& pair : pairs) {
    if (kept > 0 && pairs[kept - 1].first == pair.first) {
      pairs[kept - 1].second = pair.second;
    } else {
      pairs[kept++] = pair;
    }
  }
  pairs.resize(kept);
  StateVector out;
  // The tag promises descending unique keys, so the sort and the compaction must both come first.
  out.clocks_.adopt_sequence(boost::container::ordered_unique_range, std::move(pairs));
  return out;
}

std::vector<std::uint8_t> StateVector::encode() const {
  lib0::Encoder encoder;
  write(encoder);
  return encoder.take();
}

std::expected<StateVector, Error> StateVector::decode(std::span<const std::uint8_t> bytes) {
  lib0::Decoder decoder(bytes);
  auto out = read(decoder);
  // A failed read keeps its own error; leftover bytes count only after a good one.
  if (out && !decoder.at_end()) return std::unexpected(Error::TrailingBytes);
  return out;
}

}  // namespace crdt
