#include <crdt/state_vector.hpp>

#include "encoding/lib0.hpp"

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
  const auto count = decoder.read_count(2);
  if (!count) return std::unexpected(count.error());
  StateVector out;
  for (std::size_t i = 0; i < *count; ++i) {
    const auto client = decoder.read_var_uint();
    if (!client) return std::unexpected(client.error());
    const auto clock = decoder.read_var_uint();
    if (!clock) return std::unexpected(clock.error());
    out.clocks_[*client] = *clock;
  }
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
  if (out && !decoder.at_end()) return std::unexpected(Error::TrailingBytes);
  return out;
}

}  // namespace crdt
