// libFuzzer target for the decoders of outside bytes: updates, state vectors, relative
// positions and plain values, and the integration of whatever decodes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include <crdt/doc.hpp>
#include <crdt/relative_position.hpp>
#include <crdt/update.hpp>
#include "encoding/any.hpp"
#include "encoding/update.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)crdt::StateVector::decode(bytes);
  // A value kept as the bytes it came in is what writing the value read from them gives.
  crdt::lib0::Decoder value_decoder(bytes);
  if (const auto kept = crdt::read_as_written(value_decoder)) {
    crdt::lib0::Decoder again(bytes);
    const auto value = crdt::read_any(again);
    if (!value) __builtin_trap();
    crdt::lib0::Encoder written;
    crdt::write_any(written, *value);
    if (!std::ranges::equal(written.bytes(), *kept)) __builtin_trap();
  }
  if (const auto position = crdt::decode_relative_position(bytes)) {
    if (crdt::decode_relative_position(crdt::encode_relative_position(*position)) != position) __builtin_trap();
    crdt::Doc doc(1);
    (void)crdt::resolve(*doc.read(), *position);
  }
  const auto update = crdt::decode_update(bytes);
  if (!update) return 0;
  // What decodes re-encodes to bytes that decode and re-encode unchanged.
  const auto encoded = crdt::encode_update(*update);
  const auto again = crdt::decode_update(encoded);
  if (!again || crdt::encode_update(*again) != encoded) __builtin_trap();

  crdt::Doc doc(1);
  const auto map = doc.get_map("m");
  const auto text = doc.get_text("t");
  const auto fragment = doc.get_xml_fragment("x");
  (void)doc.apply_update(bytes);
  (void)doc.apply_update(bytes);
  const auto txn = doc.read();
  if (!crdt::validate_update(txn->encode_state_as_update())) __builtin_trap();
  (void)map->to_json(*txn);
  (void)text->to_delta(*txn);
  (void)fragment->to_string(*txn);
  return 0;
}
