/*
 * Connects task cards to the editor: it reports a card's options as JSON, applies update commands
 * to selected cards and registers the card's factory and bounds provider. Commands write into the
 * TaskCard in place, then mark it changed and recompute its bounds. Edits of the title text take
 * another path, where the text box and the card are synced in a fixed order. Entities without a
 * TaskCard are passed over throughout.
 */
#include <varkel_plugin_task_card/descriptor.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_task_card/bounds.hpp>
#include <varkel_plugin_task_card/components.hpp>
#include <varkel_plugin_task_card/factory.hpp>
#include <varkel_plugin_task_card/size.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>
#include <varkel_plugin_text/ui_json.hpp>

#include "text_rules.hpp"

namespace varkel_plugin_task_card {
namespace {

using components::TaskCard;
using text_rules::font_manager;
using varkel_base::json::from_f32;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text_element::font_manager::FontManager;

// The optional texts of a card in the order the record names them.
constexpr std::pair<std::string_view, std::optional<std::string> TaskCard::*> kOptionalTexts[] = {
    {"status", &TaskCard::status},          {"statusLabel", &TaskCard::statusLabel},
    {"statusColor", &TaskCard::statusColor}, {"assignee", &TaskCard::assignee},
    {"assigneeName", &TaskCard::assigneeName}, {"assigneeColor", &TaskCard::assigneeColor},
    {"startDate", &TaskCard::startDate},    {"endDate", &TaskCard::endDate},
};

Json point(float x, float y) { return Json{{"x", from_f32(x)}, {"y", from_f32(y)}}; }

// The title box on the board: centred on its offset from the card, turned and scaled with the
// card, so that the editor opens over the title of a turned card too.
Json text_world_bounds(const Transform& card, const TextBoxContent& box) {
  // The offset is scaled before it is turned, so it follows the card's own axes. With offset (10,
  // 0), scale 2 and a quarter turn, the centre lands at the card's position plus (0, 20).
  const float ox = box.contentOffset.first * card.scale.x, oy = box.contentOffset.second * card.scale.y;
  const float c = std::cos(card.rotation), s = std::sin(card.rotation);
  const float cx = card.position.x + (ox * c - oy * s), cy = card.position.y + (ox * s + oy * c);
  // The half sizes are scaled but not turned: min and max describe the upright box around the
  // turned centre, not the box that encloses the turned title.
  const float hw = box.width * 0.5f * card.scale.x;
  // A box without a height of its own counts as one font size high.
  const float hh = box.height.value_or(box.fontSize) * 0.5f * card.scale.y;
  return Json{{"min", point(cx - hw, cy - hh)}, {"max", point(cx + hw, cy + hh)}};
}

Json text_options(const VoskWorld& world, EntityId entity, const TextBoxContent& box) {
  Json text = varkel_plugin_text::ui_json::build_text_ui_json(box, font_manager(world));
  text["editingLayout"] = Json{{"nativeCaret", true},
                               {"autoGrow",
                                {{"maxBoxWidth", from_f32(box.width)},
                                 {"anchor", "center"},
                                 {"wrapAtMax", true},
                                 {"hugWrappedLines", false},
                                 {"speculativeWidth", false},
                                 {"speculativeHeight", false}}}};
  // Without a Transform there is no place on the board to report, so the key is left out.
  if (const auto* transform = world.get<Transform>(entity)) text["textWorldBounds"] = text_world_bounds(*transform, box);
  return text;
}

// One optional text by the command: absent key nothing, a non-empty text sets, anything else clears.
bool apply_optional(const Json& update, std::string_view key, std::optional<std::string>& field) {
  const auto found = update.find(key);
  if (found == update.end()) return false;
  if (found->is_string() && !found->get_ref<const std::string&>().empty()) {
    field = found->get<std::string>();
  } else {
    field.reset();
  }
  // Clearing counts as applied too, even when the field was already empty; the result tells that
  // the key was there, not that the value changed.
  return true;
}

// Whether any key of the command applied to the card.
bool apply_command(TaskCard& card, const Json& update) {
  bool applied = false;
  // An empty title is accepted here, unlike an empty colour, which is ignored below and leaves the
  // old colour standing.
  if (const auto title = update.find("title"); title != update.end() && title->is_string()) {
    card.title = title->get<std::string>();
    applied = true;
  }
  if (const auto colour = update.find("color");
      colour != update.end() && colour->is_string() && !colour->get_ref<const std::string&>().empty()) {
    card.color = colour->get<std::string>();
    applied = true;
  }
  for (const auto& [key, field] : kOptionalTexts) {
    // The two dates are applied at the end of the function, so the loop over the shared table
    // passes over them.
    if (key == "startDate" || key == "endDate") continue;
    // The call stands left of the || on purpose: the other way round, the first applied key would
    // short-circuit the rest and their fields would stay unset.
    applied = apply_optional(update, key, card.*field) || applied;
  }
  // This replaces the whole id list, dropping elements that are not strings; an empty array
  // empties it. The card's tags stay as they are.
  if (const auto ids = update.find("tagIds"); ids != update.end() && ids->is_array()) {
    card.tagIds.clear();
    for (const Json& id : *ids)
      if (id.is_string()) card.tagIds.push_back(id.get<std::string>());
    applied = true;
  }
  // Handled after tagIds, so that full tags win when a command carries both: tagIds ["a"] with one
  // valid tag "b" ends as ["b"]. A value that is no array clears both lists.
  if (const auto tags = update.find("tags"); tags != update.end()) {
    card.tags = components::parse_tags(&*tags);
    // The ids are rebuilt from the parsed tags, not from the JSON, so an element that parse_tags
    // skipped leaves no id behind.
    card.tagIds.clear();
    for (const auto& tag : card.tags) card.tagIds.push_back(tag.id);
    applied = true;
  }
  applied = apply_optional(update, "startDate", card.startDate) || applied;
  applied = apply_optional(update, "endDate", card.endDate) || applied;
  return applied;
}

}  // namespace

bool TaskCardPluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<TaskCard>(entity) != nullptr;
}

// Yields nothing for an entity that is no card. Unset optional texts are written as null, so their
// keys are there in the result, whereas "text" appears just when the entity has a text box.
std::optional<Json> TaskCardPluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  const auto* card = world.get<TaskCard>(entity);
  if (card == nullptr) return std::nullopt;
  Json tags = Json::array();
  for (const auto& tag : card->tags) tags.push_back(Json{{"id", tag.id}, {"label", tag.label}, {"color", tag.color}});
  Json out{{"title", card->title}, {"color", card->color}, {"tagIds", card->tagIds}, {"tags", std::move(tags)}};
  for (const auto& [key, field] : kOptionalTexts) {
    const auto& value = card->*field;
    out[std::string(key)] = value ? Json(*value) : Json(nullptr);
  }
  if (const auto* box = world.get<TextBoxContent>(entity)) out["text"] = text_options(world, entity, *box);
  return out;
}

void TaskCardPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::TaskCardFactory>());
}

void TaskCardPluginDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  // First: a card carries its title's text box, whose own provider must not answer for it.
  bounds.register_matcher(
      [](const VoskWorld& world, EntityId entity) { return world.get<TaskCard>(entity) != nullptr; },
      std::make_shared<const bounds::TaskCardBoundsProvider>(clock_));
}

// A command that is no object does nothing. A card to which no key applied is neither marked nor
// measured again, so an unrelated command does not make it dirty.
void TaskCardPluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& update) const {
  if (!update.is_object()) return;
  for (const EntityId entity : entities) {
    auto* card = world.get_mut<TaskCard>(entity);
    if (card == nullptr || !apply_command(*card, update)) continue;
    // The card was written through a pointer, so the change is marked here;
    // select_selection_needs_refresh reads this same mark.
    world.dirty.mark_component_changed<TaskCard>(entity);
    renderer::recompute_bounds(world, entity);
  }
}

void TaskCardPluginDescriptor::reconcile_after_selection_update(VoskWorld& world, Entities entities,
                                                                std::string_view key) const {
  // Other keys need nothing here, since update_selection has already recomputed the bounds for the
  // fields it applied.
  if (key != "text") return;
  FontManager* fonts = font_manager(world);
  for (const EntityId entity : entities) {
    if (world.get<TaskCard>(entity) == nullptr) continue;
    // The order matters: the title goes into the card and the box is synced before the bounds are
    // recomputed, then sync_title runs and the box is synced once more to take up what that step
    // left. Without a font manager both box syncs are skipped, but the card steps still run.
    renderer::sync_title_into_card(world, entity);
    if (fonts != nullptr) (void)varkel_plugin_text::system::sync_textbox(entity, world, *fonts);
    renderer::recompute_bounds(world, entity);
    renderer::sync_title(world, entity);
    if (fonts != nullptr) (void)varkel_plugin_text::system::sync_textbox(entity, world, *fonts);
  }
}

bool TaskCardPluginDescriptor::select_selection_needs_refresh(varkel_core::tools::ToolContext& ctx,
                                                              Entities entities) const {
  const auto& dirty = ctx.world.dirty;
  // One card with a changed Transform, BoundingBox or TaskCard is enough, and the search stops
  // there; an empty selection gives false.
  return std::ranges::any_of(entities, [&](EntityId entity) {
    return ctx.world.get<TaskCard>(entity) != nullptr &&
           (dirty.is_component_changed<Transform>(entity) || dirty.is_component_changed<BoundingBox>(entity) ||
            dirty.is_component_changed<TaskCard>(entity));
  });
}

}  // namespace varkel_plugin_task_card
