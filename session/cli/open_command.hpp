#pragma once
// open BOARD [--png OUT.png]: a board fetched (with the snapshot cache) and made live without
// a window; drawn on a GPU context of its own when asked.
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>

namespace varkel_session {

// The signed-in user's id from the service, empty when it cannot tell.
std::string user_of(boost::asio::thread_pool& pool, const std::string& api, const std::string& token);

// Fetches until a fetch succeeds (pausing as the board module says between failures), loads
// the board and prints how it came and what it holds.
int open(boost::asio::thread_pool& pool, const std::string& api, const std::optional<std::string>& token,
         const std::vector<std::string>& args, bool json);

}  // namespace varkel_session
