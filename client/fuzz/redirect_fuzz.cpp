// libFuzzer target for the sign-in listener's reading of a request head, which any local
// process can send: the request line, the query and its percent-decoded values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <varkel_base/utf8.hpp>
#include <varkel_client/loopback.hpp>
#include <varkel_client/platform.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto request = varkel_client::loopback::parse_redirect(bytes);
  // Decoded values are text the flow may log and compare: always valid UTF-8.
  for (const auto& value : {request.code, request.state}) {
    if (value && varkel_base::utf8::first_invalid(*value)) std::abort();
  }
  if (request.path.find('?') != std::string::npos) std::abort();
  if (varkel_base::utf8::first_invalid(varkel_client::platform::percent_decode(bytes))) std::abort();
  return 0;
}
