#pragma once
// Text placed inside a URL.
#include <string>
#include <string_view>

namespace varkel_base::url {

// Percent-encodes every byte but ASCII letters, digits and "-._~"; a blank is "%20".
[[nodiscard]] std::string urlencode(std::string_view text);

}  // namespace varkel_base::url
