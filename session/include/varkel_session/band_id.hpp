#pragma once
// The client id of a board's document replicas and of its envelopes.
#include <cstdint>

namespace varkel_session::band_id {

inline constexpr std::uint64_t kBandLast = (std::uint64_t{1} << 52) - 1;

// Drawn from the system's random source, in 1 ..= 2^52 - 1.
[[nodiscard]] std::uint64_t random_client_band_id();

}  // namespace varkel_session::band_id
