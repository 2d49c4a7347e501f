// libFuzzer target for what the board service's WebSocket sends a realtime task: the first
// byte chooses a binary frame (a stream of document update envelopes) or a text message,
// whose members go through the readers the message loop applies to them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_client/realtime/base64.hpp>
#include <varkel_client/realtime/messages.hpp>
#include <varkel_client/realtime/pending.hpp>
#include <varkel_core/yrs_map/wire.hpp>

namespace {

namespace rt = varkel_client::realtime;
using varkel_base::json::Json;

const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The strict decoder accepts only what the encoder writes.
void check_base64(const Json* text) {
  if (text == nullptr || !text->is_string()) return;
  const auto bytes = rt::base64_decode(text->get_ref<const std::string&>());
  if (bytes && rt::base64_encode(*bytes) != text->get_ref<const std::string&>()) std::abort();
}

// A binary commit frame splits back into the message without its update, and the update.
void check_commit_frame(const Json& message) {
  const auto frame = rt::binary_commit_frame(message);
  if (!frame) return;
  if (frame->size() < 4) std::abort();
  const std::size_t n = (std::size_t{(*frame)[0]} << 24) | (std::size_t{(*frame)[1]} << 16) |
                        (std::size_t{(*frame)[2]} << 8) | std::size_t{(*frame)[3]};
  if (n > frame->size() - 4) std::abort();
  const auto head = varkel_base::json::parse(std::string_view(reinterpret_cast<const char*>(frame->data()) + 4, n));
  if (!head || !head->is_object()) std::abort();
  const auto update = rt::base64_decode(message["yrs"]["update_b64"].get_ref<const std::string&>());
  if (!update || !std::ranges::equal(std::span(*frame).subspan(4 + n), *update)) std::abort();
}

void text_message(std::string_view text) {
  const auto parsed = varkel_base::json::parse(text);
  if (!parsed || !parsed->is_object()) return;
  const Json& message = *parsed;
  check_base64(member(message, "yupdate"));
  if (const Json* users = member(message, "users")) (void)rt::online_users(*users);
  (void)rt::commands_from_events(std::span(&message, 1));
  if (const Json* yrs = member(message, "yrs")) {
    if (const auto envelope = rt::envelope_from_json(*yrs)) {
      if (rt::envelope_from_json(rt::envelope_to_json(*envelope)) != envelope) std::abort();
    }
  }
  check_commit_frame(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto rest = std::span(data + 1, size - 1);
  if ((data[0] & 1) != 0) {
    (void)varkel_core::yrs_map::wire::decode_stream(rest);
  } else {
    text_message(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
  }
  return 0;
}
