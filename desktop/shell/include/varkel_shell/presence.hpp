#pragma once
// Who is on the board as the presence dropdown and the summon menu show them: display names,
// the status line of following and presenting, and the summon search.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel_shell {

struct OnlineUser {
  std::string id;
  std::string name;
  std::optional<std::string> avatar;
  friend bool operator==(const OnlineUser&, const OnlineUser&) = default;
};

// The board session's follow state; without a board: none, none, 0, false.
struct FollowSnapshot {
  std::optional<std::string> following;
  std::optional<std::string> presenter;
  std::uint32_t followers = 0;
  bool presenting = false;
  friend bool operator==(const FollowSnapshot&, const FollowSnapshot&) = default;
};

// The name as stored unless it is blank after trimming, else the id.
[[nodiscard]] std::string display_name(const OnlineUser& user);
// The display name of the first online user of that id, else "пользователь".
[[nodiscard]] std::string name_of(const std::vector<OnlineUser>& users, std::string_view id);

enum class PresenceStatusKind : std::uint8_t { Following, Presenter, Presenting };
// The dropdown's status line: its text and which button (if any) goes with it.
struct PresenceStatus {
  PresenceStatusKind kind = PresenceStatusKind::Following;
  std::string text;
  friend bool operator==(const PresenceStatus&, const PresenceStatus&) = default;
};
[[nodiscard]] std::optional<PresenceStatus> presence_status(const FollowSnapshot& follow,
                                                            const std::vector<OnlineUser>& users,
                                                            std::string_view my_user_id);

// The online users a summon query finds: the query trimmed and lower-cased, empty matching all,
// else contained in the lower-cased display name.
[[nodiscard]] std::vector<OnlineUser> summon_matches(const std::vector<OnlineUser>& users, std::string_view query);

}  // namespace varkel_shell
