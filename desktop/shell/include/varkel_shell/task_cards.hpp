#pragma once
// A task card's panels: the project's statuses and tags and the board's members offered to a
// selected card, the entry editor and the add form of those dictionaries, and the date inputs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_shell/records.hpp>

namespace varkel_shell {

struct TaskCardPanels {
  // The board the dictionaries and members were last asked for, and its project once known.
  std::optional<std::string> dict_board;
  std::optional<std::string> project_id;
  std::vector<TcTag> statuses;
  std::vector<TcTag> tags;
  std::vector<TcMember> members;
  // The open editor's entry, as its kind, a colon and its id ("status:s1").
  std::optional<std::string> editing;
  std::string editor_label;
  // The list ("status" or "tag") whose add form is open.
  std::optional<std::string_view> adding;
  std::string new_label;
  std::string new_color = "#94A3B8";
  std::string start_input;
  std::string end_input;
  friend bool operator==(const TaskCardPanels&, const TaskCardPanels&) = default;
};

namespace task_cards {

inline constexpr std::array<std::string_view, 8> kMemberPalette{"#4C6FFF", "#22C55E", "#F59E0B", "#EF4444",
                                                                "#A855F7", "#EC4899", "#14B8A6", "#64748B"};
// The swatches offered for a status or tag, in rows of five.
inline constexpr std::array<std::string_view, 15> kDictPalette{
    "#94A3B8", "#64748B", "#4C6FFF", "#3B82F6", "#0EA5E9", "#14B8A6", "#22C55E", "#84CC16",
    "#EAB308", "#F59E0B", "#F97316", "#EF4444", "#EC4899", "#A855F7", "#8B5CF6"};
inline constexpr std::string_view kNewEntryColor = "#94A3B8";

// A member's colour, picked by a hash of the user id's bytes, so every client gives the same.
[[nodiscard]] std::string_view member_color(std::string_view user_id);
// The first characters of the name's first two words, a-z upper-cased; a name without words
// gives its first character.
[[nodiscard]] std::string initials(std::string_view name);
// A real calendar day written "YYYY-MM-DD", the only date form a card's record holds.
[[nodiscard]] bool is_card_date(std::string_view text);
// A date input shows a fault when its text, trimmed, is neither empty nor a card date.
[[nodiscard]] bool date_input_faulty(std::string_view text);
// The editor key's kind and id; none without a colon.
struct EditorKey {
  std::string_view kind;
  std::string_view id;
};
[[nodiscard]] std::optional<EditorKey> split_editor_key(std::string_view key);

}  // namespace task_cards
}  // namespace varkel_shell
