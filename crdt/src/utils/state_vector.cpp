#include <crdt/state_vector.hpp>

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
  StateVector out;
  for (std::size_t i = 0; i < count; ++i) {
    const auto client = VARKEL_TRY(decoder.read_var_uint());
    out.clocks_[client] = VARKEL_TRY(decoder.read_var_uint());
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
