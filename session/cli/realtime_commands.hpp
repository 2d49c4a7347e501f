#pragma once
// The realtime commands of varkel-session: watch a board's realtime session, list its
// pending commits.
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include <varkel_client/token_store.hpp>

namespace varkel_session {

// watch BOARD [--plain] [--preview JSON]: runs the board's realtime task until interrupted
// or until it ends by itself, printing each item it hands over as one JSON line.
int watch(boost::asio::thread_pool& pool, const std::string& api, const std::optional<varkel_client::token_store::SignIn>& sign_in,
          const std::vector<std::string>& args);
// pending BOARD: the commits the board's pending file of this service and user holds, oldest
// first; the user is the one kept with the sign-in, so that it works offline.
int pending(const std::string& api, const std::optional<varkel_client::token_store::SignIn>& sign_in,
            const std::vector<std::string>& args, bool json);

}  // namespace varkel_session
