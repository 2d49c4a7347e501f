#include <varkel_session/fetched.hpp>

namespace varkel_session::fetched {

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
