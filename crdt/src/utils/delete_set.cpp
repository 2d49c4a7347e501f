/*
 * Keeps the deleted clock ranges of each client and moves them to and from the binary form of an
 * update. Both add and read append ranges as they come, so the lists are ordered and free of
 * overlaps only after sort_and_merge; write puts out whatever order it finds.
 */
#include <crdt/delete_set.hpp>

#include <algorithm>

#include "encoding/lib0.hpp"

#include "encoding/wire.hpp"
#include <varkel_base/try.hpp>

namespace crdt {

void DeleteSet::add(ClientId client, Clock clock, Clock length) {
  clients_[client].push_back(DeleteRange{clock, length});
}

void DeleteSet::sort_and_merge() {
  for (auto& [client, ranges] : clients_) {
    // Deletions mostly arrive in clock order already: checking is cheaper than sorting.
    const auto by_clock = [](const DeleteRange& a, const DeleteRange& b) { return a.clock < b.clock; };
    if (!std::is_sorted(ranges.begin(), ranges.end(), by_clock)) std::sort(ranges.begin(), ranges.end(), by_clock);
    // Merges in place, with `kept` as the last finished range: (0, 3), (3, 2), (10, 1) as clock
    // and length become (0, 5), (10, 1).
    std::size_t kept = 0;
    for (std::size_t i = 1; i < ranges.size(); ++i) {
      DeleteRange& left = ranges[kept];
      const DeleteRange& right = ranges[i];
      if (left.clock + left.length >= right.clock) {
        // The maximum matters when the right range lies inside the left: (0, 10) and (2, 3) must
        // stay 10 long, not shrink to 5.
        left.length = std::max(left.length, right.clock + right.length - left.clock);
      } else {
        ranges[++kept] = right;
      }
    }
    if (!ranges.empty()) ranges.resize(kept + 1);
  }
}

void DeleteSet::write(lib0::Encoder& encoder) const {
  encoder.write_var_uint(clients_.size());
  for (const auto& [client, ranges] : clients_) {
    encoder.write_var_uint(client);
    encoder.write_var_uint(ranges.size());
    for (const auto& range : ranges) {
      encoder.write_var_uint(range.clock);
      encoder.write_var_uint(range.length);
    }
  }
}

std::expected<DeleteSet, Error> DeleteSet::read(lib0::Decoder& decoder) {
  const auto clients = VARKEL_TRY(decoder.read_count(2));
  DeleteSet out;
  for (std::size_t c = 0; c < clients; ++c) {
    const auto client = VARKEL_TRY(decoder.read_var_uint());
    const auto count = VARKEL_TRY(decoder.read_count(2));
    // A client listed twice in the input gets its ranges appended to the same list.
    auto& ranges = out.clients_[client];
    ranges.reserve(ranges.size() + lib0::reserve_for(count));
    for (std::size_t i = 0; i < count; ++i) {
      const auto clock = VARKEL_TRY(decoder.read_var_uint());
      const auto length = VARKEL_TRY(decoder.read_var_uint());
      if (clock + length > wire::kMaxSafeInteger) return std::unexpected(Error::ClockOverflow);
      ranges.push_back(DeleteRange{clock, length});
    }
    // A client announced with no ranges leaves no empty entry behind.
    if (ranges.empty()) out.clients_.erase(client);
  }
  return out;
}

}  // namespace crdt
