#pragma once
// A ranking vote on board elements as this client holds it: the session as the service and the
// other clients last described it, and the state of the voting dialogs. Times are the shell's
// milliseconds since the epoch.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>

namespace varkel_shell {

struct Voting {
  // The starter's participant filter.
  std::string search;
  // The session whose invitation this user answered, and the one whose results they closed.
  std::optional<std::string> answered_session;
  std::optional<std::string> dismissed_session;
  std::optional<varkel_base::json::Json> state;
  double rev = 0.0;
  std::int64_t setup_votes = 3;
  std::int64_t setup_minutes = 2;
  bool setup_open = false;
  bool setup_anonymous = true;
  bool join_prompt = false;
  bool banner_hidden = false;
  bool participants_open = false;
  friend bool operator==(const Voting&, const Voting&) = default;
};

// Where a session record comes from. The service answers for this user; a presence record is
// another client's view, whose own answer, finish and spent votes are not this user's.
enum class VotingSource : std::uint8_t { Service, Presence };

struct VotingParticipant {
  std::string name;
  std::optional<std::string> avatar;
  bool done = false;
  friend bool operator==(const VotingParticipant&, const VotingParticipant&) = default;
};

struct VotingResult {
  std::uint32_t count = 0;
  std::vector<std::string> voters;
  friend bool operator==(const VotingResult&, const VotingResult&) = default;
};

// Ended sessions this client never held are shown only this long after their end.
inline constexpr double kStaleVotingMs = 900000.0;
inline constexpr std::int64_t kMaxVotesPerParticipant = 20;
inline constexpr std::int64_t kMaxVotingMinutes = 60;

[[nodiscard]] std::optional<std::string> sid_of(const varkel_base::json::Json& record);
// Takes a session record, or refuses it: a cleared session for null or an unknown status, old
// revisions, dismissed and long-ended foreign sessions, and revisions no peer can count past.
void apply_json(Voting& voting, const varkel_base::json::Json& record, std::string_view me, double now_ms,
                VotingSource source = VotingSource::Service);

[[nodiscard]] std::optional<std::string> session_id(const Voting& voting);
// "active", "ended", or "none" without a session.
[[nodiscard]] std::string status(const Voting& voting);
[[nodiscard]] bool active(const Voting& voting);
[[nodiscard]] std::string started_by(const Voting& voting);
[[nodiscard]] bool i_am_starter(const Voting& voting, std::string_view me);
[[nodiscard]] std::int64_t votes_per_participant(const Voting& voting);
[[nodiscard]] bool anonymous(const Voting& voting);
// The "name" of the first participant of the user id; none when there is no such entry or its
// name is not text.
[[nodiscard]] std::optional<std::string> participant_name(const Voting& voting, std::string_view user_id);
// This user's answer to the invitation ("joined", "declined"); none while unanswered.
[[nodiscard]] std::optional<std::string> my_status(const Voting& voting);
// This user's spent votes, 0 when the session does not say.
[[nodiscard]] std::int64_t my_votes_used(const Voting& voting);
[[nodiscard]] bool my_finished(const Voting& voting);
// Whole seconds left, rounded up; 0 unless active.
[[nodiscard]] std::uint64_t remaining_sec(const Voting& voting, double now_ms);
// "m:ss", minutes not capped.
[[nodiscard]] std::string remaining_label(const Voting& voting, double now_ms);
[[nodiscard]] std::vector<VotingParticipant> joined_participants(const Voting& voting);
[[nodiscard]] std::size_t voted_count(const Voting& voting);
// The candidates' counts, highest first, ties in the starter's order.
[[nodiscard]] std::vector<VotingResult> results(const Voting& voting);
// What the board's voting badges read: the held session, or {"status":"none"}.
[[nodiscard]] varkel_base::json::Json plugin_config(const Voting& voting);

// The dialogs' changes, one per control.
void open_setup(Voting& voting);
void close_setup(Voting& voting);
void set_setup_votes(Voting& voting, std::int64_t votes);
void set_setup_minutes(Voting& voting, std::int64_t minutes);
void toggle_setup_anonymous(Voting& voting);
void start_setup(Voting& voting);
// Joining or declining answers the invitation of the held session.
void answer_invitation(Voting& voting);
// The results closed stay closed for this session.
void dismiss_results(Voting& voting);
void toggle_participants(Voting& voting);
void set_search(Voting& voting, std::string text);
void hide_banner(Voting& voting);
// A session whose time is over ends here before the service says so; true when it just ended.
bool end_when_over(Voting& voting, double now_ms);

}  // namespace varkel_shell
