/*
 * Reads the list of online users out of a JSON message, skipping entries without a string user_id
 * and leaving optional fields unset when they are missing or of the wrong type.
 */
#include <varkel_client/realtime/messages.hpp>

namespace varkel_client::realtime {

std::vector<OnlineUser> online_users(const Json& users) {
  std::vector<OnlineUser> out;
  if (!users.is_array()) return out;
  for (const auto& user : users) {
    if (!user.is_object()) continue;
    const auto id = user.find("user_id");
    if (id == user.end() || !id->is_string()) continue;
    OnlineUser online{id->get<std::string>(), {}, std::nullopt};
    auto name = user.find("display_name");
    // The username is tried only when display_name is absent; a display_name that is present but
    // not a string leaves the name empty.
    if (name == user.end()) name = user.find("username");
    if (name != user.end() && name->is_string()) online.display_name = name->get<std::string>();
    if (const auto picture = user.find("profile_picture_url"); picture != user.end() && picture->is_string()) {
      online.profile_picture_url = picture->get<std::string>();
    }
    out.push_back(std::move(online));
  }
  return out;
}

}  // namespace varkel_client::realtime
