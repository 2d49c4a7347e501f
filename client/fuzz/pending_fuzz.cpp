// libFuzzer target for the reader of the pending-commit file, which survives crashes, other
// versions and hand edits: whatever it keeps must be written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_client/realtime/pending.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace rt = varkel_client::realtime;
  const auto parsed = varkel_base::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  const auto queue = rt::load_pending(*parsed);
  const auto again = varkel_base::json::parse(rt::pending_text(queue));
  if (!again || rt::load_pending(*again) != queue) std::abort();
  for (const auto& commit : queue) (void)rt::binary_commit_frame(rt::commit_message(commit, "s"));
  return 0;
}
