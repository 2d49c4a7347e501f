/*
 * Turns the voting state into ready-made texts, numbers and colours for the voting panels. The
 * entry point decides which panels exist at this moment, and helpers fill each one from the
 * model's readers. Nothing is stored or changed here: the view is built anew from the state, the
 * user's id, the selection size and the time given.
 */
#include <varkel_shell/voting_panels.hpp>

#include <algorithm>
#include <numeric>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <varkel_shell/text.hpp>

namespace varkel_shell::voting_panels {

namespace {

// Must agree with the minimum the start message enforces, or the button would be enabled for a
// start that sends nothing.
constexpr std::size_t kMinCandidates = 2;

std::string mode_line(const Voting& voting) { return anonymous(voting) ? "Голоса анонимны" : "Голоса именные"; }

bool joined_and_unfinished(const Voting& voting) { return my_status(voting) == "joined" && !my_finished(voting); }

Banner banner(const Voting& voting, double now_ms) {
  const std::int64_t votes = std::max<std::int64_t>(votes_per_participant(voting), 0);
  // Clamped at zero, so a used count above the allowance shows all votes spent. With 5 votes and 2
  // used, 3 are left and the dots are two filled, then three empty.
  const std::int64_t left = std::max<std::int64_t>(votes - my_votes_used(voting), 0);
  const std::int64_t spent = votes - left;
  Banner view{mode_line(voting), {}, std::nullopt, remaining_label(voting, now_ms)};
  if (votes > kMaxDots) {
    view.count_text = fmt::format("{} / {}", spent, votes);
  } else {
    for (std::int64_t i = 0; i < votes; ++i) view.dots.push_back(i < spent);
  }
  return view;
}

Organizer organizer(const Voting& voting) {
  const auto joined = joined_participants(voting);
  const auto voted = voted_count(voting);
  // The divisor is at least 1, so an empty session gives 0 and not a division by zero. With 3 of 4
  // done the bar fills 0.75 of the track.
  const float ratio = std::clamp(static_cast<float>(voted) / static_cast<float>(std::max<std::size_t>(joined.size(), 1)),
                                 0.0F, 1.0F);
  Organizer view{fmt::format("{} участн.", joined.size()), fmt::format("{}/{} проголосовали", voted, joined.size()),
                 kTrackWidth * ratio, voting.participants_open, voting.search, {}};
  // The search ignores case and filters only the rows; the totals above still cover everyone who
  // joined. An empty search matches every name.
  const auto needle = text::lower(voting.search);
  for (const auto& participant : joined) {
    if (text::lower(participant.name).find(needle) == std::string::npos) continue;
    view.rows.push_back({participant.name, participant.done});
  }
  return view;
}

Results results_view(const Voting& voting) {
  const auto rows = results(voting);
  // Summed in 64 bits, because the 32-bit counts of several rows could overflow together.
  const std::uint64_t total = std::accumulate(rows.begin(), rows.end(), std::uint64_t{0},
                                              [](std::uint64_t sum, const VotingResult& row) { return sum + row.count; });
  Results view{fmt::format("{} голос(ов) • проголосовало: {}{}", total, voted_count(voting),
                           anonymous(voting) ? " • анонимно" : ""),
               {}};
  // The rows come sorted by count, so the first holds the highest.
  const std::uint32_t top = rows.empty() ? 0 : rows.front().count;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto& row = rows[k];
    std::optional<std::string> voters;
    // In an anonymous vote the names are left out even if the record carries them.
    if (!anonymous(voting) && !row.voters.empty()) voters = fmt::format("{}", fmt::join(row.voters, ", "));
    view.rows.push_back({fmt::format("{}.", k + 1), row.count, count_color(row.count, top), std::move(voters)});
  }
  return view;
}

}  // namespace

// Zero votes are grey. Otherwise the colour moves from amber towards red with the share of the top
// count: 2 of 4 gives t = 0.5 and the colour 0.855, 0.395, 0.155. A top of zero is handled apart
// to avoid dividing by it.
Rgb count_color(std::uint32_t count, std::uint32_t top) {
  if (count == 0) return {0x9E / 255.0F, 0xA3 / 255.0F, 0xB3 / 255.0F};
  const float t = top == 0 ? 1.0F : std::min(1.0F, static_cast<float>(count) / static_cast<float>(top));
  return {0.85F + 0.01F * t, 0.55F - 0.31F * t, 0.20F - 0.09F * t};
}

// The panels are independent, so several can be present together: a starter who has joined sees
// both the banner and the organizer. The setup dialog does not depend on a session at all.
Panels panels(const Voting& voting, std::string_view me, std::size_t selected, double now_ms) {
  Panels view;
  const bool is_active = active(voting);
  if (voting.setup_open) {
    const bool can_start = selected >= kMinCandidates;
    view.setup = Setup{can_start ? fmt::format("Выбрано объектов: {}", selected)
                                 : std::string("Выделите минимум 2 объекта, чтобы голосовать за них"),
                       can_start, voting.setup_votes, voting.setup_minutes, voting.setup_anonymous};
  }
  if (voting.join_prompt && is_active) {
    view.invitation = Invitation{fmt::format("от {}", participant_name(voting, started_by(voting)).value_or("участник")), mode_line(voting),
                                 fmt::format("Осталось: {}", remaining_label(voting, now_ms))};
  }
  if (is_active && joined_and_unfinished(voting) && !voting.banner_hidden) view.banner = banner(voting, now_ms);
  if (is_active && i_am_starter(voting, me)) view.organizer = organizer(voting);
  if (status(voting) == "ended") view.results = results_view(voting);
  return view;
}

}  // namespace varkel_shell::voting_panels
