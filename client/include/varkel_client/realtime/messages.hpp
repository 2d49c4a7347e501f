#pragma once
// What a board and its realtime task hand each other.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <varkel_client/realtime/pending.hpp>

namespace varkel_client::realtime {

// From the board.
struct Preview {
  Json payload;
};
struct Commit {
  OutgoingCommit commit;
};
using Outgoing = std::variant<Preview, Commit>;

// To the board.
namespace remote {
struct Commands {
  std::vector<varkel_core::world_command::WorldCommand> commands;
};
struct DocumentUpdate {
  std::vector<std::uint8_t> update;
  std::int64_t seq = 0;
};
// A commit the service refused for good, or one the pending file had no room for.
struct Rejected {
  std::string reason;
  std::optional<std::string> client_event_id;
};
struct IdOrdinal {
  std::uint64_t ordinal = 0;
};
struct Rebootstrap {};
// The service turned the connection away (401, 403, 404, or a token no header can carry):
// trying again cannot help. The pending file stays for a later sign-in.
struct Refused {
  long status = 0;
  std::string text;
};
}  // namespace remote
using RemoteUpdate = std::variant<remote::Commands, remote::DocumentUpdate, remote::Rejected, remote::IdOrdinal,
                                  remote::Rebootstrap, remote::Refused>;

// The sender's user id (empty when the message had none) and the payload as it came.
using PresencePair = std::pair<std::string, Json>;

struct OnlineUser {
  std::string user_id;
  std::string display_name;
  std::optional<std::string> profile_picture_url;
  friend bool operator==(const OnlineUser&, const OnlineUser&) = default;
};

// "sessions_update" user objects; those without a string "user_id" are skipped.
[[nodiscard]] std::vector<OnlineUser> online_users(const Json& users);

}  // namespace varkel_client::realtime
