/*
 * Holds one voting session as the JSON record last accepted and answers every question about it
 * from that record. Records enter through apply_json, which checks status, age and revision, then
 * merges the record into the held one or replaces it. The readers look fields up anew on each call
 * and turn a missing or mistyped field into a plain default, so a malformed record cannot make
 * them throw. The setup dialog's fields, the search text and the dismissed and answered session
 * ids live beside the record and survive its clearing. Time is passed in by the caller, who must
 * also call end_when_over for a deadline to take effect.
 */
#include <varkel_shell/voting.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "rounding.hpp"

namespace varkel_shell {

using varkel_base::json::Json;

namespace {

// Beyond this a peer's revision can no longer be counted past by one.
constexpr double kMaxRev = 9007199254740992.0;  // 2^53

// A null or non-object parent gives null, so lookups can be chained without a check at each step.
// The pointer goes into the parent and is good only while that stays unchanged.
const Json* member(const Json* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

const Json* held(const Voting& voting) { return voting.state ? &*voting.state : nullptr; }

std::optional<std::string> text_of(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

double number_or_zero(const Json* value) {
  return value != nullptr && value->is_number() ? value->get<double>() : 0.0;
}

// A count as an unsigned whole number: 0 for anything else, the largest count beyond it.
std::uint32_t count_of(const Json* value) {
  // A whole number stored as floating point still counts: 2.0 gives 2, while 2.5, -1 and NaN give
  // 0. The unsigned case comes first because a large unsigned value would not fit the signed read
  // below it.
  if (value == nullptr || !value->is_number()) return 0;
  if (value->is_number_unsigned()) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), UINT32_MAX));
  }
  if (value->is_number_integer()) {
    const auto n = value->get<std::int64_t>();
    return n < 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(n, UINT32_MAX));
  }
  const double n = value->get<double>();
  // Written as a negated comparison so that NaN, which fails every comparison, is turned away here
  // and never reaches the cast.
  if (!(n >= 0.0) || std::floor(n) != n) return 0;
  return n >= static_cast<double>(UINT32_MAX) ? UINT32_MAX : static_cast<std::uint32_t>(n);
}

// The dismissed and answered session ids are left alone on purpose of the checks in apply_json,
// which still need them once the record is gone.
void clear(Voting& voting) {
  voting.state.reset();
  voting.rev = 0.0;
  voting.join_prompt = false;
}

}  // namespace

std::optional<std::string> sid_of(const Json& record) { return text_of(member(&record, "sessionId")); }

// The checks run in a fixed order: status, dismissed or stale endings, then revision. The first
// two can clear the held session whatever the record's revision; a record refused for its revision
// leaves everything as it was.
void apply_json(Voting& voting, const Json& record, std::string_view me, double now_ms, VotingSource source) {
  const auto status = text_of(member(&record, "status"));
  if (status != "active" && status != "ended") {
    clear(voting);
    return;
  }
  const auto sid = sid_of(record);
  const auto held_sid = session_id(voting);
  if (status == "ended") {
    // Results the user has closed stay closed when the same ended record arrives again.
    if (sid && sid == voting.dismissed_session) {
      clear(voting);
      return;
    }
    // The end of the session being held is shown however old it is. An ended session not held here
    // is shown only if it ended no more than kStaleVotingMs ago.
    const bool known = sid && sid == held_sid;
    if (!known && now_ms - number_or_zero(member(&record, "endsAt")) > kStaleVotingMs) {
      clear(voting);
      return;
    }
  }
  const double rev = number_or_zero(member(&record, "rev"));
  // NaN has to be stopped here, since it would pass the comparison below. An accepted infinity
  // would block every later revision of the same session.
  if (!std::isfinite(rev) || rev >= kMaxRev) return;
  const bool same = sid == held_sid;
  // Revisions are compared only within one session. With 5 held, 5 and 4 are dropped and 6 is
  // taken; another session is taken even at revision 1.
  if (same && voting.rev >= rev) return;

  Json incoming = record;
  if (source == VotingSource::Presence) {
    // A presence record does not speak for this user, so its own-status fields are removed and the
    // merge below keeps the held ones.
    for (const char* own : {"myStatus", "myFinished", "myVotesUsed"}) incoming.erase(own);
  }
  Json next;
  // The merge is shallow: a top-level key in the record replaces the held value whole, and a key
  // it lacks stays. A new session takes nothing over from the one before.
  if (same && voting.state) {
    next = voting.state->is_object() ? *voting.state : Json::object();
    for (auto& [key, value] : incoming.items()) next[key] = std::move(value);
  } else {
    next = std::move(incoming);
  }
  // These are read before next is moved into the state, which leaves it unusable.
  const bool is_active = text_of(member(&next, "status")) == "active";
  const bool by_me = text_of(member(&next, "startedBy")) == me;
  const bool answered = text_of(member(&next, "myStatus")).has_value();
  voting.state = std::move(next);
  voting.rev = rev;
  if (!is_active) {
    voting.join_prompt = false;
  } else if (!answered && !same && !by_me && voting.answered_session != sid) {
    voting.join_prompt = true;
  }
}

std::optional<std::string> session_id(const Voting& voting) {
  return voting.state ? sid_of(*voting.state) : std::nullopt;
}

std::string status(const Voting& voting) { return text_of(member(held(voting), "status")).value_or("none"); }

bool active(const Voting& voting) { return status(voting) == "active"; }

std::string started_by(const Voting& voting) { return text_of(member(held(voting), "startedBy")).value_or(""); }

// The check for a held session matters because started_by gives an empty string without one, which
// would match an empty user id.
bool i_am_starter(const Voting& voting, std::string_view me) { return voting.state && started_by(voting) == me; }

std::int64_t votes_per_participant(const Voting& voting) {
  const Json* votes = member(held(voting), "votesPerParticipant");
  return votes != nullptr && votes->is_number_integer() ? votes->get<std::int64_t>() : 0;
}

bool anonymous(const Voting& voting) {
  const Json* value = member(held(voting), "anonymous");
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::optional<std::string> participant_name(const Voting& voting, std::string_view user_id) {
  const Json* participants = member(held(voting), "participants");
  if (participants == nullptr || !participants->is_array()) return std::nullopt;
  for (const auto& entry : *participants) {
    if (text_of(member(&entry, "userId")) == user_id) return text_of(member(&entry, "name"));
  }
  return std::nullopt;
}

std::optional<std::string> my_status(const Voting& voting) { return text_of(member(held(voting), "myStatus")); }

std::int64_t my_votes_used(const Voting& voting) {
  const Json* used = member(held(voting), "myVotesUsed");
  return used != nullptr && used->is_number_integer() ? used->get<std::int64_t>() : 0;
}

bool my_finished(const Voting& voting) {
  const Json* value = member(held(voting), "myFinished");
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Rounded up, so a part of a second counts as a whole one: 61200 ms left gives 62, and 0 is
// reached only at the deadline itself.
std::uint64_t remaining_sec(const Voting& voting, double now_ms) {
  if (!active(voting)) return 0;
  const double ends = number_or_zero(member(held(voting), "endsAt"));
  return static_cast<std::uint64_t>(std::max<std::int64_t>(ceil_saturating((ends - now_ms) / 1000.0), 0));
}

// Minutes are not carried into hours: 62 seconds read 1:02 and 3600 read 60:00.
std::string remaining_label(const Voting& voting, double now_ms) {
  const auto seconds = remaining_sec(voting, now_ms);
  return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

std::vector<VotingParticipant> joined_participants(const Voting& voting) {
  std::vector<VotingParticipant> rows;
  const Json* participants = member(held(voting), "participants");
  if (participants == nullptr || !participants->is_array()) return rows;
  for (const auto& entry : *participants) {
    if (text_of(member(&entry, "status")) != "joined") continue;
    const Json* done = member(&entry, "done");
    rows.push_back({text_of(member(&entry, "name")).value_or("?"), text_of(member(&entry, "avatar")),
                    done != nullptr && done->is_boolean() && done->get<bool>()});
  }
  return rows;
}

std::size_t voted_count(const Voting& voting) {
  const auto rows = joined_participants(voting);
  return static_cast<std::size_t>(std::ranges::count_if(rows, &VotingParticipant::done));
}

// One row for each candidate with a string id, including those without votes, highest count first.
// The sort is stable, so ties keep the order of candidateIds: A 1, B 3, C 1 becomes B, A, C.
std::vector<VotingResult> results(const Voting& voting) {
  std::vector<VotingResult> rows;
  const Json* session = held(voting);
  const Json* candidates = member(session, "candidateIds");
  if (candidates == nullptr || !candidates->is_array()) return rows;
  const Json* counts = member(session, "counts");
  const Json* voters = member(session, "voters");
  for (const auto& candidate : *candidates) {
    if (!candidate.is_string()) continue;
    const auto& id = candidate.get_ref<const std::string&>();
    VotingResult row{count_of(member(counts, id)), {}};
    if (const Json* names = member(voters, id); names != nullptr && names->is_array()) {
      for (const auto& voter : *names) {
        if (voter.is_string()) row.voters.push_back(participant_name(voting, voter.get_ref<const std::string&>()).value_or("?"));
      }
    }
    rows.push_back(std::move(row));
  }
  std::ranges::stable_sort(rows, std::greater{}, &VotingResult::count);
  return rows;
}

// Without a session the board still gets an object, with the status none, so handing it over also
// replaces an earlier configuration.
Json plugin_config(const Voting& voting) { return voting.state ? *voting.state : Json{{"status", "none"}}; }

void open_setup(Voting& voting) { voting.setup_open = true; }
void close_setup(Voting& voting) { voting.setup_open = false; }
void set_setup_votes(Voting& voting, std::int64_t votes) {
  voting.setup_votes = std::clamp<std::int64_t>(votes, 1, kMaxVotesPerParticipant);
}
void set_setup_minutes(Voting& voting, std::int64_t minutes) {
  voting.setup_minutes = std::clamp<std::int64_t>(minutes, 1, kMaxVotingMinutes);
}
void toggle_setup_anonymous(Voting& voting) { voting.setup_anonymous = !voting.setup_anonymous; }
// Only closes the dialog. The chosen votes, minutes and anonymity stay, and the start request
// reads them after this call.
void start_setup(Voting& voting) { voting.setup_open = false; }

// The session id is remembered so that the invitation does not return if the record is cleared and
// the same session arrives again.
void answer_invitation(Voting& voting) {
  voting.join_prompt = false;
  voting.answered_session = session_id(voting);
}

// The id must be taken before clear, which removes the record it is read from.
void dismiss_results(Voting& voting) {
  voting.dismissed_session = session_id(voting);
  clear(voting);
}

void toggle_participants(Voting& voting) { voting.participants_open = !voting.participants_open; }
void set_search(Voting& voting, std::string text) { voting.search = std::move(text); }
void hide_banner(Voting& voting) { voting.banner_hidden = true; }

// Returns true once per ending: the status it writes makes active false on the next call. The
// revision is not touched, so a later record with a higher one still applies.
bool end_when_over(Voting& voting, double now_ms) {
  if (!active(voting) || remaining_sec(voting, now_ms) != 0) return false;
  (*voting.state)["status"] = "ended";
  voting.join_prompt = false;
  return true;
}

}  // namespace varkel_shell
