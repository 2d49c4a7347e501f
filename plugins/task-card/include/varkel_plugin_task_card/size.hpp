#pragma once
// A task card's title and size: the measures every card computation derives from its fields,
// the natural height of its content, the title text box on the card entity itself, and the
// operations that keep title, title box and card size in step. Card-local coordinates have
// their origin at the card's centre, y downward.
#include <string>

#include <varkel_core/world.hpp>
#include <varkel_plugin_task_card/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_task_card::renderer {

using components::TaskCard;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_text::components::TextBoxContent;

// Nothing is stored: each is computed from the card's fields when needed.
struct CardMeasures {
  float F = 0.0f;              // the effective title font size
  float s = 0.0f;              // max(F, 1)
  float P = 0.0f;              // the card padding
  float stripe = 0.0f;         // the coloured band at the left edge
  float M = 0.0f;              // the meta row's height, 0 without chips
  float T = 0.0f;              // the tag row's height, 0 without tags
  float title_padding = 0.0f;  // the title box's padding
};

// "titleFontSize" when above 0.5, else 5 % of the width.
[[nodiscard]] float effective_font_size(const TaskCard& card);
// Any of "status", "assignee", "startDate", "endDate"; labels and colours alone do not count.
[[nodiscard]] bool card_has_chips(const TaskCard& card);
[[nodiscard]] CardMeasures measures_of(const TaskCard& card);
// max(h, max(F, 1)) + 2 × pad + 1.4 × F + M + T, h the title text height.
[[nodiscard]] float natural_height(float F, float h, float pad, float M, float T);

// The height of the box's last layout without its padding; 0 before the first layout.
[[nodiscard]] float title_text_height(const TextBoxContent& box);

// The box's padding, editing flag and text height, or 8, false and 0 without a box.
struct TitleState {
  float padding = 8.0f;
  bool editing = false;
  float text_height = 0.0f;
};
[[nodiscard]] TitleState title_state(const TextBoxContent* box);

// The height the card should have: natural, or its collapsed height (never below room for one
// line of title, the padding and the rows) while collapsed and not being edited.
[[nodiscard]] float target_height(const TaskCard& card, const TitleState& title);
// The rounded rectangle the card is drawn as: 0.08 × the shorter side at the corners.
[[nodiscard]] float card_corner_radius(float width, float height);

// Creates or updates the title box on the card; never rewrites the text of a box that exists.
void sync_title(VoskWorld& world, EntityId card);
// The title box's text becomes "title" (in place, not marked changed).
void sync_title_into_card(VoskWorld& world, EntityId card);
// "height" from the target height, and the card's Geometry and BoundingBox.
void recompute_bounds(VoskWorld& world, EntityId card);
// Folds the Transform's scale into the card's sizes and title font size; scale back to 1.
void bake_card_scale(VoskWorld& world, EntityId card);
// A record's title shown by a box that is not being edited: the record of another user or
// of an undo wins over the box's text. Whether the text was replaced.
bool show_record_title(VoskWorld& world, EntityId card);

}  // namespace varkel_plugin_task_card::renderer
