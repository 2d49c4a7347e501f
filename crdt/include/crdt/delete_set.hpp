#pragma once
// Deleted ranges of clocks, per client.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <vector>

#include <crdt/error.hpp>
#include <crdt/id.hpp>

namespace crdt {

namespace lib0 {
class Encoder;
class Decoder;
}  // namespace lib0

struct DeleteRange {
  Clock clock = 0;
  Clock length = 0;
};

class DeleteSet {
 public:
  // Clients in descending order, the order of the wire.
  using Clients = std::map<ClientId, std::vector<DeleteRange>, std::greater<>>;

  // Appends a range; call sort_and_merge before reading ranges back in order.
  void add(ClientId client, Clock clock, Clock length);
  // Orders each client's ranges by clock and joins those that touch or overlap.
  void sort_and_merge();
  [[nodiscard]] bool empty() const { return clients_.empty(); }
  [[nodiscard]] const Clients& clients() const { return clients_; }

  void write(lib0::Encoder& encoder) const;
  [[nodiscard]] static std::expected<DeleteSet, Error> read(lib0::Decoder& decoder);

 private:
  Clients clients_;
};

}  // namespace crdt
