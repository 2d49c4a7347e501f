/*
 * Turns the list of online users and the follow state into what the shell shows: names, the status
 * line for following or presenting, and the people matching a search.
 */
#include <varkel_shell/presence.hpp>

#include <fmt/format.h>

#include <varkel_shell/text.hpp>


namespace varkel_shell {

// A name made only of blanks counts as missing and gives way to the id; any other name is returned
// untrimmed.
std::string display_name(const OnlineUser& user) {
  return text::trim_blanks(user.name).empty() ? user.id : user.name;
}

std::string name_of(const std::vector<OnlineUser>& users, std::string_view id) {
  for (const OnlineUser& user : users) {
    if (user.id == id) return display_name(user);
  }
  return "пользователь";
}

// The first case that holds wins: following someone hides a presenter, and another user's show
// hides one's own.
std::optional<PresenceStatus> presence_status(const FollowSnapshot& follow, const std::vector<OnlineUser>& users,
                                              std::string_view my_user_id) {
  if (follow.following) {
    return PresenceStatus{PresenceStatusKind::Following, fmt::format("Слежу за {}", name_of(users, *follow.following))};
  }
  if (follow.presenter && *follow.presenter != my_user_id) {
    return PresenceStatus{PresenceStatusKind::Presenter, fmt::format("{} ведёт показ", name_of(users, *follow.presenter))};
  }
  if (follow.presenting) {
    return PresenceStatus{PresenceStatusKind::Presenting, fmt::format("Вы ведёте показ ({})", follow.followers)};
  }
  return std::nullopt;
}

std::vector<OnlineUser> summon_matches(const std::vector<OnlineUser>& users, std::string_view query) {
  // A blank query trims to nothing and matches everyone.
  const std::string wanted = text::lower(text::trim_blanks(query));
  std::vector<OnlineUser> out;
  for (const OnlineUser& user : users) {
    if (wanted.empty() || text::lower(display_name(user)).find(wanted) != std::string::npos) out.push_back(user);
  }
  return out;
}

}  // namespace varkel_shell
