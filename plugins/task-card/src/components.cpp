/*
 * Turns loosely typed JSON and optional dates into what a card can show: a list of complete tags
 * and a short date range text, next to a default colour and a list of component keys. Bad input is
 * dropped without an error: an incomplete tag is skipped and an unreadable date counts as absent.
 * No state changes between calls; the key list is built once and then shared.
 */
#include <varkel_plugin_task_card/components.hpp>

#include <fmt/format.h>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_task_card::components {
namespace {

using varkel_core::tagged_json::member;

// The result points into the object's own string, so it must not outlive that JSON.
const std::string* non_empty_string(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return nullptr;
  return &value->get_ref<const std::string&>();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only a text whose digits are ASCII where the day and month are read: cutting a byte out of a
// multi-byte character would make a text that is no UTF-8.
std::optional<std::string> day_month(const std::optional<std::string>& date) {
  // The size is tested first because the fixed indexes need ten bytes; whatever follows the tenth
  // byte is ignored.
  if (!date || date->size() < 10 || (*date)[4] != '-' || (*date)[7] != '-') return std::nullopt;
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (!is_digit((*date)[i])) return std::nullopt;
  return fmt::format("{}.{}", date->substr(8, 2), date->substr(5, 2));
}

}  // namespace

std::string default_color() { return "#4C6FFF"; }

std::vector<TaskCardTag> parse_tags(const Json* value) {
  std::vector<TaskCardTag> tags;
  if (value == nullptr || !value->is_array()) return tags;
  for (const Json& element : *value) {
    const std::string* id = non_empty_string(element, "id");
    const std::string* label = non_empty_string(element, "label");
    // A tag without an id or a label is left out, while a missing colour falls back to the
    // default; repeated ids are kept.
    if (id == nullptr || label == nullptr) continue;
    const std::string* color = non_empty_string(element, "color");
    tags.push_back({*id, *label, color != nullptr ? *color : std::string(kDefaultTagColor)});
  }
  return tags;
}

std::optional<std::string> format_date_range(const std::optional<std::string>& start,
                                             const std::optional<std::string>& end) {
  const auto from = day_month(start);
  const auto to = day_month(end);
  // Days 09.03 and 12.04 give "09.03–12.04"; with one readable date the text is that date alone,
  // and with none it is empty.
  if (from && to) return fmt::format("{}\u2013{}", *from, *to);
  return from ? from : to;
}

}  // namespace varkel_plugin_task_card::components

namespace varkel_plugin_task_card {

const std::vector<varkel_core::component_type::Key>& TASK_CARD_DEPS() {
  using varkel_core::component_type::key_of;
  static const std::vector<varkel_core::component_type::Key> deps{
      key_of<varkel_core::components::Transform>(), key_of<components::TaskCard>(),
      key_of<varkel_plugin_text::components::TextBoxContent>(), key_of<varkel_core::components::ZIndex>(),
      key_of<varkel_core::components::ZOrder>()};
  return deps;
}

}  // namespace varkel_plugin_task_card
