#pragma once
// A board's fetch: the snapshot (from the service or confirmed from the cache), the events
// after it, the board's settings and saved view, the shared document with its catch-up and
// fresh URLs for every stored file, gathered into one record off the user-interface thread.
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include <varkel_client/board_client.hpp>
#include <varkel_session/board_state.hpp>
#include <varkel_session/fetch_error.hpp>
#include <varkel_session/fetched.hpp>

namespace varkel_session::board_fetch {

// The saved view; none when the request or the answer fails, or when a member does not
// narrow to a finite float.
[[nodiscard]] boost::asio::awaitable<std::optional<fetched::SavedView>> get_board_view(varkel_client::BoardClient& client,
                                                                                      std::string board_id);
// POST of the view; the answer is ignored.
[[nodiscard]] boost::asio::awaitable<void> put_board_view(varkel_client::BoardClient& client, std::string board_id,
                                                          fetched::SavedView view);

[[nodiscard]] boost::asio::awaitable<varkel_client::Outcome<fetched::CanonicalBootstrap>> fetch_canonical_bootstrap(
    varkel_client::BoardClient& client, std::string board_id);

// One board's record, from the sign-in of `state` or, without one, from the environment
// (VARKEL_SNAPSHOT, or VARKEL_API with VARKEL_EMAIL and VARKEL_PASSWORD). The signed-in
// user names the folder of the board's pending edits: when the sign-in does not say who it is,
// /me is asked, and without an answer the fetch fails with "the signed-in user is unknown".
[[nodiscard]] boost::asio::awaitable<std::expected<fetched::Fetched, FetchFailure>> fetch_state(board_state::BoardState state,
                                                                                             std::string board_id);

// The fetch task: nothing when the board's record already waits or a fetch of it runs;
// otherwise the record goes to the store, or the failure is kept for the board.
[[nodiscard]] boost::asio::awaitable<void> fetch_board_data(board_state::BoardState state, std::string board_id);

}  // namespace varkel_session::board_fetch
