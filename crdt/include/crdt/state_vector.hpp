#pragma once
// How far each client's content reaches: the next clock expected from each client.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include <boost/container/flat_map.hpp>

#include <crdt/error.hpp>
#include <crdt/id.hpp>

namespace crdt {

namespace lib0 {
class Encoder;
class Decoder;
}  // namespace lib0

class StateVector {
 public:
  // Clients in descending order, the order of the wire. Flat: every transaction takes two,
  // and most documents have a few clients.
  using Clocks = boost::container::flat_map<ClientId, Clock, std::greater<>>;

  StateVector() = default;
  explicit StateVector(Clocks clocks) : clocks_(std::move(clocks)) {}

  [[nodiscard]] Clock get(ClientId client) const;
  [[nodiscard]] const Clocks& clocks() const { return clocks_; }
  bool operator==(const StateVector&) const = default;

  void write(lib0::Encoder& encoder) const;
  [[nodiscard]] static std::expected<StateVector, Error> read(lib0::Decoder& decoder);

  [[nodiscard]] std::vector<std::uint8_t> encode() const;
  [[nodiscard]] static std::expected<StateVector, Error> decode(std::span<const std::uint8_t> bytes);

 private:
  Clocks clocks_;
};

}  // namespace crdt
