/*
 * Draws a client's band id at random, from 1 to kBandLast inclusive, never 0.
 */
#include <varkel_session/band_id.hpp>

#include <random>

namespace varkel_session::band_id {

std::uint64_t random_client_band_id() {
  std::random_device source;
  std::uniform_int_distribution<std::uint64_t> draw(1, kBandLast);
  return draw(source);
}

}  // namespace varkel_session::band_id
