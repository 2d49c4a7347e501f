#pragma once
// Sharing a board (link access, members, user search, the embed token) and its voting
// session. Every voting call answers with the whole session, handed on as it came.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/use_awaitable.hpp>

#include <varkel_client/board_client.hpp>

namespace varkel_client::sharing {

enum class ShareAccess : std::uint8_t { None, Viewer, Editor };

// "none", "viewer", "editor".
[[nodiscard]] std::string_view access_name(ShareAccess access);
// A board record's "link_access": "viewer" and "editor" as they are, anything else None.
[[nodiscard]] ShareAccess link_access_of(const Json& board);
[[nodiscard]] std::optional<ShareAccess> parse_access(std::string_view name);

// User id to picture address for every member with a string "user_id" and a non-empty
// string "profile_picture_url"; a later entry replaces an earlier one.
[[nodiscard]] std::map<std::string, std::string> member_avatars(const std::vector<Json>& members);

// The search box: every change of its text is a new generation, and only a timer of the
// newest generation runs a search, so the last text typed within the pause is the one searched.
class UserSearch {
 public:
  static constexpr double kPauseMs = 300;

  // The generation to start a timer for; none (and the results cleared) for a blank text.
  [[nodiscard]] std::optional<std::uint64_t> typed(std::string_view text);
  // The trimmed text to search when the timer's generation is still the newest.
  [[nodiscard]] std::optional<std::string> timer_fired(std::uint64_t generation) const;

 private:
  std::uint64_t generation_ = 0;
  std::string text_;
};

// The timer task a keystroke starts: it waits the pause and yields its generation, for
// UserSearch::timer_fired. The timer is a parameter so that a hand-moved clock drives it.
template <class Timer>
[[nodiscard]] boost::asio::awaitable<std::uint64_t> search_pause(Timer timer, std::uint64_t generation) {
  timer.expires_after(std::chrono::milliseconds(static_cast<int>(UserSearch::kPauseMs)));
  co_await timer.async_wait(boost::asio::use_awaitable);
  co_return generation;
}

[[nodiscard]] boost::asio::awaitable<Outcome<void>> set_link_access(BoardClient& client, std::string board_id,
                                                                    ShareAccess access);
[[nodiscard]] boost::asio::awaitable<Outcome<std::vector<Json>>> list_board_members(BoardClient& client,
                                                                                   std::string board_id);
[[nodiscard]] boost::asio::awaitable<Outcome<void>> add_board_member(BoardClient& client, std::string board_id,
                                                                     std::string user_id, std::string role);
[[nodiscard]] boost::asio::awaitable<Outcome<void>> remove_board_member(BoardClient& client, std::string board_id,
                                                                        std::string user_id);
inline constexpr int kSearchLimit = 10;
[[nodiscard]] boost::asio::awaitable<Outcome<std::vector<Json>>> search_users(BoardClient& client, std::string query);
// None when the board has no embed.
[[nodiscard]] boost::asio::awaitable<Outcome<std::optional<std::string>>> get_embed_token(BoardClient& client,
                                                                                         std::string board_id);
[[nodiscard]] boost::asio::awaitable<Outcome<std::string>> create_embed_token(BoardClient& client, std::string board_id);
[[nodiscard]] boost::asio::awaitable<Outcome<void>> delete_embed_token(BoardClient& client, std::string board_id);

struct VotingStart {
  std::vector<std::string> candidate_ids;  // synced ids as decimal text
  std::int64_t votes_per_participant = 0;
  std::int64_t minutes = 0;
  bool anonymous = false;
};
[[nodiscard]] boost::asio::awaitable<Outcome<Json>> start_voting(BoardClient& client, std::string board_id,
                                                                VotingStart start);
[[nodiscard]] boost::asio::awaitable<Outcome<Json>> get_voting(BoardClient& client, std::string board_id);
[[nodiscard]] boost::asio::awaitable<Outcome<Json>> cast_vote(BoardClient& client, std::string board_id,
                                                             std::string candidate);
// "joined" or "declined".
[[nodiscard]] boost::asio::awaitable<Outcome<Json>> set_voting_participation(BoardClient& client, std::string board_id,
                                                                            std::string status);
[[nodiscard]] boost::asio::awaitable<Outcome<Json>> finish_voting(BoardClient& client, std::string board_id);
[[nodiscard]] boost::asio::awaitable<Outcome<Json>> end_voting(BoardClient& client, std::string board_id);

}  // namespace varkel_client::sharing
