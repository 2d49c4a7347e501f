/*
 * Tests a saved view for NaN and infinity and names the fetch paths, with "file" also standing for
 * a value outside the enum.
 */
#include <varkel_session/fetched.hpp>

#include <cmath>

namespace varkel_session::fetched {

bool is_finite(const SavedView& view) {
  return std::isfinite(view.x) && std::isfinite(view.y) && std::isfinite(view.zoom);
}

const char* path_name(FetchPath path) {
  switch (path) {
    case FetchPath::File: return "file";
    case FetchPath::Cold: return "cold";
    case FetchPath::Hit: return "HIT";
    case FetchPath::Stale: return "STALE";
  }
  return "file";
}

}  // namespace varkel_session::fetched
