#pragma once
// The task card's data: the card itself, its tags, and the mark on every child entity the
// render plugin builds for a card; with the three small readers the record and the chips share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/component_type.hpp>
#include <varkel_core/entity.hpp>

namespace varkel_plugin_task_card::components {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;

inline constexpr std::string_view kTaskCardType = "task-card";
inline constexpr std::string_view kDefaultTagColor = "#64748B";

struct TaskCardTag {
  std::string id;
  std::string label;
  std::string color;
  friend bool operator==(const TaskCardTag&, const TaskCardTag&) = default;
};

// One field per key of the "task-card" record. An optional text is never empty: the reader
// and the panel's commands turn "" into absent.
struct TaskCard {
  std::string title;
  std::string color;
  std::vector<std::string> tagIds;
  std::vector<TaskCardTag> tags;
  std::optional<std::string> status;
  std::optional<std::string> statusLabel;
  std::optional<std::string> statusColor;
  std::optional<std::string> assignee;
  std::optional<std::string> assigneeName;
  std::optional<std::string> assigneeColor;
  std::optional<std::string> startDate;
  std::optional<std::string> endDate;
  // A height the user chose below the natural height; absent while the height follows the
  // content.
  std::optional<float> collapsedHeight;
  float width = 340.0f;
  float height = 168.0f;
  float titleFontSize = 17.0f;
  friend bool operator==(const TaskCard&, const TaskCard&) = default;
};

// On each child the render plugin made for a card: the card, and which child it is.
struct TaskCardOwned {
  EntityId card;
  std::uint8_t slot = 0;
  friend bool operator==(const TaskCardOwned&, const TaskCardOwned&) = default;
};

// "#4C6FFF", the colour of a card whose record names none and of the tool's first card.
[[nodiscard]] std::string default_color();

// The tags of a "tags" value: elements with a non-empty "id" and "label", coloured by a
// non-empty "color" or kDefaultTagColor; anything that is not an array gives none.
[[nodiscard]] std::vector<TaskCardTag> parse_tags(const Json* value);

// The date chip's text: "DD.MM" of each date whose bytes are YYYY-MM-DD digits and
// hyphens, joined by an en dash when both read; none when neither does.
[[nodiscard]] std::optional<std::string> format_date_range(const std::optional<std::string>& start,
                                                           const std::optional<std::string>& end);

}  // namespace varkel_plugin_task_card::components

namespace varkel_plugin_task_card {

// What makes the render plugin's update due: Transform, TaskCard, TextBoxContent, ZIndex
// and ZOrder. Built once, then shared.
[[nodiscard]] const std::vector<varkel_core::component_type::Key>& TASK_CARD_DEPS();

}  // namespace varkel_plugin_task_card
