/*
 * Turns raw text into what a task card shows or accepts: a steady colour for a user id, initials
 * for a name, a verdict on a typed date and the two halves of an editor key. The functions share
 * no state and keep nothing between calls. date_input_faulty only trims blanks and leaves the real
 * check to is_card_date.
 */
#include <varkel_shell/task_cards.hpp>

#include <chrono>

namespace varkel_shell {

namespace task_cards {

std::string_view member_color(std::string_view user_id) {
  // Unsigned arithmetic wraps on long ids, and the low three bits give an index from 0 to 7, so
  // the palette needs at least eight entries. The id "a" hashes to 97, and 97 & 7 picks entry 1.
  std::uint32_t h = 0;
  for (const char c : user_id) h = h * 31U + static_cast<unsigned char>(c);
  return kMemberPalette[h & 7U];
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The UTF-8 character starting the text, a-z upper-cased.
std::string first_character(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  // The lead byte tells the length: 0xC3 means two bytes. A stray continuation byte counts as one.
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::string character(text.substr(0, length));
  if (character.size() == 1 && character[0] >= 'a' && character[0] <= 'z') character[0] = static_cast<char>(character[0] - 'a' + 'A');
  return character;
}

}  // namespace

std::string initials(std::string_view name) {
  std::string result;
  int words = 0;
  for (std::size_t i = 0; i < name.size() && words < 2;) {
    if (is_blank(name[i])) {
      ++i;
      continue;
    }
    result += first_character(name.substr(i));
    ++words;
    while (i < name.size() && !is_blank(name[i])) ++i;
  }
  // A name made only of blanks still yields its first blank.
  if (words == 0 && !name.empty()) result = first_character(name);
  return result;
}

bool is_card_date(std::string_view text) {
  // Checked first so that the fixed positions read below exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  const auto number = [&](std::size_t from, std::size_t count) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const auto year = number(0, 4);
  const auto month = number(5, 2);
  const auto day = number(8, 2);
  if (!year || !month || !day) return false;
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // Rejects days the month lacks: 2023-02-29 fails, 2024-02-29 passes.
  return date.ok();
}

bool date_input_faulty(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  const auto trimmed = text;
  return !trimmed.empty() && !is_card_date(trimmed);
}

std::optional<EditorKey> split_editor_key(std::string_view key) {
  // Only the first colon splits: "a:b:c" gives "a" and "b:c".
  const auto colon = key.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return EditorKey{key.substr(0, colon), key.substr(colon + 1)};
}

}  // namespace task_cards

}  // namespace varkel_shell
