// libFuzzer target for the core's decoders of outside bytes: the service's update stream,
// JSON text, and entity ids, world commands and document mutations read from that JSON.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <varkel_core/entity.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/mutation.hpp>
#include <varkel_core/yrs_map/wire.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto envelopes = varkel_core::yrs_map::wire::decode_stream(bytes)) {
    std::size_t total = 0;
    for (const auto& envelope : *envelopes) total += envelope.update.size() + envelope.client_event_id.size();
    if (total > size) __builtin_trap();  // nothing is made from thin air
  }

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
  return 0;
}
