// libFuzzer target for the core's decoders of outside bytes: the service's update stream,
// JSON text, and entity ids, world commands, document mutations and legacy text blocks read
// from that JSON; and a peer's document update projected as board records.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <crdt/doc.hpp>

#include <varkel_core/entity.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/mutation.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_core/yrs_map/text/legacy_blocks.hpp>
#include <varkel_core/yrs_map/wire.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto envelopes = varkel_core::yrs_map::wire::decode_stream(bytes)) {
    std::size_t total = 0;
    for (const auto& envelope : *envelopes) total += envelope.update.size() + envelope.client_event_id.size();
    if (total > size) __builtin_trap();  // nothing is made from thin air
  }

  crdt::Doc doc(1);
  if (doc.apply_update(bytes)) (void)varkel_core::yrs_map::projection::doc_to_snapshot_skipping(doc);

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = varkel_base::json::parse(text);
  if (!parsed) return 0;
  (void)varkel_core::entity::from_json(*parsed);
  if (auto commands = varkel_core::world_command::list_from_json(*parsed)) {
    // What reads writes back to JSON that reads again.
    if (!varkel_core::world_command::list_from_json(varkel_core::world_command::list_to_json(*commands))) {
      __builtin_trap();
    }
  }
  (void)varkel_core::world_command::from_json(*parsed);
  if (auto mutations = varkel_core::yrs_map::mutation::list_from_json(*parsed)) {
    if (!varkel_core::yrs_map::mutation::list_from_json(varkel_core::yrs_map::mutation::list_to_json(*mutations))) {
      __builtin_trap();
    }
  }
  if (auto blocks = varkel_core::yrs_map::text::parse_legacy_blocks(&*parsed)) {
    (void)varkel_core::yrs_map::text::project_legacy_blocks(*blocks);
  }
  return 0;
}
