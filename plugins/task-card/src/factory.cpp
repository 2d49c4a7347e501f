/*
 * Converts between a card's JSON record and the components of its entity. Reading fills a TaskCard
 * with fallbacks for missing or mistyped values, and adding it to an entity also gives that entity
 * a transform, centred bounds, a z index and markers before the title is shown. Setting moves an
 * existing transform first and then runs the same path as adding. Writing a record back takes the
 * title from the text box when there is one and leaves out rotation, scale and z index at their
 * defaults.
 */
#include <varkel_plugin_task_card/factory.hpp>

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_task_card/size.hpp>
#include <varkel_plugin_text/components.hpp>

#include "text_rules.hpp"

namespace varkel_plugin_task_card::factory {
namespace {

using components::TaskCard;
using components::TaskCardTag;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Parent;
using varkel_core::components::SkipTextScaleBake;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;
using varkel_plugin_text::components::TextBoxContent;

constexpr float kDefaultWidth = 340.0f;
constexpr float kDefaultHeight = 168.0f;

// An empty text reads as unset, so the optional fields of a card read here never hold an empty
// string.
std::optional<std::string> optional_text(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
  return value->get<std::string>();
}

// Covers a list that is too short as well as an entry that is no number.
float number_at(const Json& list, std::size_t index, float fallback) {
  return index < list.size() && list[index].is_number() ? list[index].get<float>() : fallback;
}

Transform read_transform(const Json& record) {
  Transform transform;
  // A position array wins over x and y as a whole: [5] gives (5, 0) even if the record also has a
  // y.
  if (const Json* position = member(record, "position"); position != nullptr && position->is_array()) {
    transform.position = {number_at(*position, 0, 0.0f), number_at(*position, 1, 0.0f)};
  } else {
    transform.position = {varkel_core::tagged_json::number_or(record, "x", 0.0f),
                          varkel_core::tagged_json::number_or(record, "y", 0.0f)};
  }
  transform.rotation = varkel_core::tagged_json::number_or(record, "rotation", 0.0f);
  // Each missing entry counts as 1, so [2] gives (2, 1); without an array the Transform keeps its
  // initial scale.
  if (const Json* scale = member(record, "scale"); scale != nullptr && scale->is_array()) {
    transform.scale = {number_at(*scale, 0, 1.0f), number_at(*scale, 1, 1.0f)};
  }
  return transform;
}

// A JSON integer within 64 signed bits, its low 32 bits; anything else 0.
std::int32_t read_z(const Json& record) {
  const Json* z = member(record, "zIndex");
  if (z == nullptr) return 0;
  // is_number_integer is also true for unsigned values, so those are excluded here and get their
  // own range check below.
  if (z->is_number_integer() && !z->is_number_unsigned()) return static_cast<std::int32_t>(z->get<std::int64_t>());
  // The bound keeps values above the signed 64-bit range out, which end as 0. Within it the cast
  // keeps the low bits: 4294967297 becomes 1.
  if (z->is_number_unsigned() && z->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int32_t>(z->get<std::uint64_t>());
  }
  return 0;
}

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Wraps a world error in the error type of the factory and names the component whose insert
// failed.
ComponentError failed(std::string_view what, const varkel_core::world::WorldError& error) {
  return ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(error)));
}

}  // namespace

// Never fails: a value of the wrong type is treated like a missing one. The order counts at the
// end, where the font size needs the width and the untitled height needs the tags and the other
// fields.
TaskCard read_task_card(const Json& record) {
  TaskCard card;
  if (const Json* title = member(record, "title"); title != nullptr && title->is_string()) card.title = title->get<std::string>();
  card.color = optional_text(record, "color").value_or(components::default_color());
  const Json* width = member(record, "width");
  const Json* height = member(record, "height");
  // Width and height are taken as a pair. A record with width 500 and no height gets 340 by 168,
  // not 500 by 168.
  if (width != nullptr && height != nullptr && width->is_number() && height->is_number()) {
    card.width = width->get<float>();
    card.height = height->get<float>();
  } else {
    card.width = kDefaultWidth;
    card.height = kDefaultHeight;
  }
  // The ids are read independently of "tags" below, so a record may name ids for which it carries
  // no full tag.
  if (const Json* ids = member(record, "tagIds"); ids != nullptr && ids->is_array()) {
    for (const Json& id : *ids)
      if (id.is_string()) card.tagIds.push_back(id.get<std::string>());
  }
  card.status = optional_text(record, "status");
  card.statusLabel = optional_text(record, "statusLabel");
  card.statusColor = optional_text(record, "statusColor");
  card.assignee = optional_text(record, "assignee");
  card.assigneeName = optional_text(record, "assigneeName");
  card.assigneeColor = optional_text(record, "assigneeColor");
  card.tags = components::parse_tags(member(record, "tags"));
  card.startDate = optional_text(record, "startDate");
  card.endDate = optional_text(record, "endDate");
  if (const Json* collapsed = member(record, "collapsedHeight"); collapsed != nullptr && collapsed->is_number()) {
    card.collapsedHeight = collapsed->get<float>();
  }
  // A size of 0.5 or less counts as not given and falls back to a twentieth of the width: 17 for
  // the default width of 340.
  const Json* size = member(record, "titleFontSize");
  card.titleFontSize = size != nullptr && size->is_number() && size->get<double>() > 0.5 ? size->get<float>()
                                                                                          : 0.05f * card.width;
  // A card with a blank title gets its height from its contents, overriding the one in the record,
  // unless a collapsed height is set. This must stay after the fields that untitled_natural_height
  // reads.
  if (text_rules::blank(card.title) && !card.collapsedHeight) card.height = untitled_natural_height(card);
  return card;
}

// Adds up padding, two gaps, one line and the optional rows. With an effective font size of 17 the
// bare card is 17 + 2.72 + 23.8 = 43.52 high; chips add 23.8 and tags 22.1, which makes 89.42.
float untitled_natural_height(const TaskCard& card) {
  const float fs = renderer::effective_font_size(card);
  // The floors of 1 keep padding and gaps from vanishing at tiny sizes: a font size of 0 still
  // gives 1 + 2 = 3.
  const float f = std::max(fs, 1.0f);
  const float gap = std::max(0.08f * fs, 1.0f);
  const float meta = renderer::card_has_chips(card) ? 1.4f * f : 0.0f;
  const float chips = card.tags.empty() ? 0.0f : 1.3f * f;
  return f + 2.0f * gap + 1.4f * fs + meta + chips;
}

// Names the height as coupled to the title, because read_task_card may replace the height when the
// title is blank. A title missing from both records counts as unchanged, one missing from a single
// record as changed.
std::vector<std::string> TaskCardFactory::canonical_coupled_fields(const Json& before, const Json& after) const {
  const Json* old_title = member(before, "title");
  const Json* new_title = member(after, "title");
  const bool same = old_title == nullptr ? new_title == nullptr
                                         : new_title != nullptr && varkel_base::json::strict_equal(*old_title, *new_title);
  if (same) return {};
  return {"height"};
}

// Stops at the first failed insert and returns its error; components inserted before it stay on
// the entity.
ComponentResult TaskCardFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  TaskCard card = read_task_card(record);
  // A transform that is already there is kept and the record's placement ignored, which is why
  // set_on_entity moves it before calling this.
  if (world.get<Transform>(entity) == nullptr) {
    if (auto inserted = world.insert(entity, read_transform(record)); !inserted) {
      return std::unexpected(failed("transform", inserted.error()));
    }
  }
  // Taken before the card is moved into the world. The bounds are local and centred on the origin:
  // 340 by 168 gives (-170, -84) to (170, 84).
  const float hw = card.width / 2.0f, hh = card.height / 2.0f;
  if (auto inserted = world.insert(entity, std::move(card)); !inserted) {
    return std::unexpected(failed("task card", inserted.error()));
  }
  if (auto inserted = world.insert(entity, BoundingBox{{-hw, -hh}, {hw, hh}}); !inserted) {
    return std::unexpected(failed("bounds", inserted.error()));
  }
  if (auto inserted = world.insert(entity, ZIndex{read_z(record), varkel_core::components::z_index::kNormalLayer});
      !inserted) {
    return std::unexpected(failed("zIndex", inserted.error()));
  }
  // An entity with a Parent gets no ElementMarker, and one that has the marker already is left
  // alone.
  if (world.get<ElementMarker>(entity) == nullptr && world.get<Parent>(entity) == nullptr) {
    world.put(entity, ElementMarker{});
  }
  // An existing type is kept, so adding the card does not rename an entity that already has one.
  if (world.get<EntityType>(entity) == nullptr) world.put(entity, EntityType{std::string(components::kTaskCardType)});
  world.put(entity, SkipTextScaleBake{});
  (void)renderer::show_record_title(world, entity);
  return {};
}

ComponentResult TaskCardFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const Transform* standing = world.get<Transform>(entity);
  // The transform is rewritten only if the record has at least one place key. Once it has,
  // rotation and scale come from the record too, with their defaults where absent.
  const bool placed = member(record, "x") != nullptr || member(record, "y") != nullptr || member(record, "position") != nullptr;
  if (standing != nullptr && placed) {
    Transform moved = read_transform(record);
    // The record does not carry this value, so it is copied from the standing transform; otherwise
    // the rewrite would lose it and the comparison below could see a difference that is no move.
    moved.remaining = standing->remaining;
    // An equal transform is not inserted again, which spares a needless write when the record
    // repeats the current placement.
    if (!(moved == *standing)) {
      if (auto inserted = world.insert(entity, moved); !inserted) return std::unexpected(failed("transform", inserted.error()));
    }
  }
  return add_to_entity(world, entity, record);
}

ComponentResult TaskCardFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  (void)world.remove<TaskCard>(entity);
  // The components around the card are removed only where present, so an entity that lacks some of
  // them still ends with success.
  if (world.get<Transform>(entity) != nullptr) (void)world.remove<Transform>(entity);
  if (world.get<BoundingBox>(entity) != nullptr) (void)world.remove<BoundingBox>(entity);
  if (world.get<ZIndex>(entity) != nullptr) (void)world.remove<ZIndex>(entity);
  if (world.get<ElementMarker>(entity) != nullptr) (void)world.remove<ElementMarker>(entity);
  return {};
}

// Needs both the card and its transform; without either there is no record.
std::optional<Json> TaskCardFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* card = world.get<TaskCard>(entity);
  const auto* transform = world.get<Transform>(entity);
  if (card == nullptr || transform == nullptr) return std::nullopt;
  // The text box holds the title as edited, so its plain text goes before the card's own title,
  // which serves when there is no box.
  const auto* box = world.get<TextBoxContent>(entity);
  Json tags = Json::array();
  for (const TaskCardTag& tag : card->tags) tags.push_back(Json{{"id", tag.id}, {"label", tag.label}, {"color", tag.color}});
  // Unset optional values are written as null, which read_task_card takes as unset again, so they
  // survive a round trip.
  Json out{{"type", components::kTaskCardType},
           {"title", box != nullptr ? box->content.to_plain_text() : card->title},
           {"color", card->color},
           {"width", from_f32(card->width)},
           {"height", from_f32(card->height)},
           {"x", from_f32(transform->position.x)},
           {"y", from_f32(transform->position.y)},
           {"status", text_or_null(card->status)},
           {"statusLabel", text_or_null(card->statusLabel)},
           {"statusColor", text_or_null(card->statusColor)},
           {"assignee", text_or_null(card->assignee)},
           {"assigneeName", text_or_null(card->assigneeName)},
           {"assigneeColor", text_or_null(card->assigneeColor)},
           {"startDate", text_or_null(card->startDate)},
           {"endDate", text_or_null(card->endDate)},
           {"tagIds", card->tagIds},
           {"tags", std::move(tags)},
           {"collapsedHeight", card->collapsedHeight ? from_f32(*card->collapsedHeight) : Json(nullptr)},
           {"titleFontSize", from_f32(card->titleFontSize)}};
  // Rotation 0, scale 1 by 1 and z index 0 are left out, the same values the readers above assume
  // when those keys are missing. If one scale axis differs, both are written.
  if (transform->rotation != 0.0f) out["rotation"] = from_f32(transform->rotation);
  if (transform->scale.x != 1.0f || transform->scale.y != 1.0f) {
    out["scale"] = Json::array({from_f32(transform->scale.x), from_f32(transform->scale.y)});
  }
  if (const auto* z = world.get<ZIndex>(entity); z != nullptr && z->value != 0) out["zIndex"] = z->value;
  return out;
}

}  // namespace varkel_plugin_task_card::factory
