// libFuzzer target for the decoders of outside bytes: updates, state vectors and relative
// positions, and the integration of whatever decodes.
#include <cstddef>
#include <cstdint>
#include <span>

#include <crdt/doc.hpp>
#include <crdt/relative_position.hpp>
#include <crdt/update.hpp>
#include "encoding/update.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)crdt::StateVector::decode(bytes);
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
