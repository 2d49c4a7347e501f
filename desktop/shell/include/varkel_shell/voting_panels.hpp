#pragma once
// What the five voting panels show, read afresh from the voting state on every refresh: each
// panel present only while its condition holds, with its texts, dots, bar and rows worked out
// here so that the views only place them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_shell/voting.hpp>

namespace varkel_shell::voting_panels {

// The most vote dots the banner draws; beyond it the banner shows its numbers as text.
inline constexpr std::int64_t kMaxDots = 20;
inline constexpr float kTrackWidth = 428.0F;

struct Rgb {
  float r = 0.0F;
  float g = 0.0F;
  float b = 0.0F;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Setup {
  std::string hint;
  // With two or more selected elements the start button is primary and starts.
  bool can_start = false;
  std::int64_t votes = 0;
  std::int64_t minutes = 0;
  bool anonymous = false;
};

struct Invitation {
  std::string from;
  std::string mode;
  std::string remaining;
};

struct Banner {
  std::string mode;
  // One per vote, spent ones filled; empty when the count is shown as text instead.
  std::vector<bool> dots;
  // "{spent} / {V}" for more votes than there are dots.
  std::optional<std::string> count_text;
  std::string remaining;
};

struct ParticipantRow {
  std::string name;
  bool done = false;
  friend bool operator==(const ParticipantRow&, const ParticipantRow&) = default;
};

struct Organizer {
  std::string participants_label;
  std::string voted_label;
  float fill_width = 0.0F;
  bool list_open = false;
  std::string search;
  std::vector<ParticipantRow> rows;
};

struct ResultRow {
  std::string rank;
  std::uint32_t count = 0;
  Rgb color;
  // The voters' names joined, none when anonymous or nobody is named.
  std::optional<std::string> voters;
};

struct Results {
  std::string summary;
  std::vector<ResultRow> rows;
};

struct Panels {
  std::optional<Setup> setup;
  std::optional<Invitation> invitation;
  std::optional<Banner> banner;
  std::optional<Organizer> organizer;
  std::optional<Results> results;
};

// `me`: the signed-in user's id; `selected`: the number of selected elements.
[[nodiscard]] Panels panels(const Voting& voting, std::string_view me, std::size_t selected, double now_ms);
// A result's count colour against the top count: grey for none, orange to red as it nears the top.
[[nodiscard]] Rgb count_color(std::uint32_t count, std::uint32_t top);

}  // namespace varkel_shell::voting_panels
