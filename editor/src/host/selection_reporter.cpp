/*
 * Produces the events that tell listeners about the current selection. selection_for_current
 * builds the basic event from the preview's selection; selection_update_for_current starts from
 * the same event, renames it and adds plugin options and screen positions. That second step finds
 * the entities again through the ids in the payload, so it depends on how those ids were written.
 * drop_despawned removes entities that have left the world from the selection and returns the
 * events that announce it.
 */
#include <varkel_editor/host/selection_reporter.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/component_refs.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_editor/host/selection_frame.hpp>
#include <varkel_editor/host/selection_payload.hpp>

namespace varkel_editor::host::selection_reporter {

using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Group;
using varkel_core::entity::SyncedId;
using varkel_core::world::VoskWorld;
using selection_payload::bounds_to_json;
using selection_payload::bounds_to_screen_json;

namespace {

// The world box at the pointer, when its four coordinates are numbers.
std::optional<BoundingBox> box_at(const Json& options, std::string_view member) {
  const auto outer = options.find(member);
  if (outer == options.end() || !outer->is_object()) return std::nullopt;
  const auto box = outer->find("textWorldBounds");
  if (box == outer->end()) return std::nullopt;
  // A missing or non-numeric coordinate gives nothing, and one such coordinate is enough to reject
  // the whole box.
  const auto number = [&](std::string_view corner, std::string_view axis) -> std::optional<float> {
    if (!box->is_object()) return std::nullopt;
    const auto c = box->find(corner);
    if (c == box->end() || !c->is_object()) return std::nullopt;
    const auto v = c->find(axis);
    if (v == c->end() || !v->is_number()) return std::nullopt;
    return v->get<float>();
  };
  const auto x0 = number("min", "x"), y0 = number("min", "y"), x1 = number("max", "x"), y1 = number("max", "y");
  if (!x0 || !y0 || !x1 || !y1) return std::nullopt;
  return BoundingBox{{*x0, *y0}, {*x1, *y1}};
}

// Looks only at whether the member exists. A malformed box under "text" therefore gives no text
// bounds at all, and "frameText" is not tried.
bool has_text_bounds_member(const Json& options) {
  const auto text = options.find("text");
  return text != options.end() && text->is_object() && text->contains("textWorldBounds");
}

// The text's world box of an owner's options: "/text/textWorldBounds", or only when that
// is absent "/frameText/textWorldBounds".
std::optional<BoundingBox> text_world_bounds(const Json& options) {
  if (!options.is_object()) return std::nullopt;
  if (has_text_bounds_member(options)) return box_at(options, "text");
  return box_at(options, "frameText");
}

// Reverses selection_payload::wire_id_of: the id is looked up as a synced id first, and read as
// raw entity bits only if there is no such mapping.
std::optional<EntityId> entity_of_item(const VoskWorld& world, const Json& item) {
  const auto id = item.find("id");
  std::uint64_t value = 0;
  if (id == item.end() || !varkel_core::component_refs::reference_value(*id, value)) return std::nullopt;
  if (const auto mapped = world.lookup_synced(SyncedId{value})) return mapped;
  return EntityId::from_bits(value);
}

}  // namespace

std::optional<UIEvent> SelectionReporter::selection_for_current(std::string_view reason) {
  if (preview_.selection.empty()) return std::nullopt;
  // The copy keeps the span passed on valid even if the preview's selection changes while the
  // event is built.
  const std::vector<EntityId> selection = preview_.selection;
  return build_selection_event(selection, reason);
}

std::optional<UIEvent> SelectionReporter::selection_update_for_current(std::string_view reason) {
  auto event = selection_for_current(reason);
  if (!event) return std::nullopt;
  event->name = "selection_update";
  if (event->payload) augment_selection_event(*event->payload);
  return event;
}

UIEvent SelectionReporter::build_selection_event(std::span<const EntityId> entities, std::string_view reason) {
  const auto frame = selection_frame::compute_selection_frame_bounds(world_, bounds_, preview_, entities);
  return selection_payload::build_selection_event(world_, bounds_, descriptors_, entities, frame, reason);
}

// Fills in each item of the selection array, then replaces the overall bounds with ones computed
// from the entities found. Fields "entity_type" and "ui" that are already there are kept.
void SelectionReporter::augment_selection_event(Json& payload) {
  const auto descriptors = descriptors_.descriptors();
  std::vector<EntityId> collected;

  const auto selection = payload.is_object() ? payload.find("selection") : payload.end();
  if (selection != payload.end() && selection->is_array()) {
    for (Json& item : *selection) {
      if (!item.is_object()) continue;
      const auto entity = entity_of_item(world_, item);
      if (!entity) continue;
      // Collected before the checks below, so an item that already has "ui" still counts towards
      // the overall bounds.
      collected.push_back(*entity);
      const auto* owner = descriptors_.find_for_entity(world_, *entity);
      if (!item.contains("entity_type")) {
        if (auto type = selection_payload::entity_type_for(world_, descriptors_, *entity)) item["entity_type"] = *type;
      }
      if (item.contains("ui")) continue;

      if (owner) {
        item["plugin"] = std::string(owner->id());
        if (auto options = owner->get_options(world_, *entity)) {
          // The text bounds must be read before the options are moved into the item.
          if (const auto text = text_world_bounds(*options)) {
            item["text_screen_bounds"] = bounds_to_screen_json(camera_, *text);
          }
          item["ui"] = std::move(*options);
        }
      } else if (world_.get<Group>(*entity)) {
        item["plugin"] = "group";
      }

      // Gathers options that plugins other than the owner have for this entity. If two of them use
      // the same key, the later descriptor wins.
      Json extras = Json::object();
      for (const auto& descriptor : descriptors) {
        if (owner && descriptor->id() == owner->id()) continue;
        auto options = descriptor->get_options(world_, *entity);
        if (!options || !options->is_object()) continue;
        for (auto& [key, value] : options->items()) extras[key] = value;
      }
      if (extras.empty()) continue;
      const auto ui = item.find("ui");
      if (ui != item.end() && ui->is_object()) {
        for (auto& [key, value] : extras.items()) {
          // The owner's values take precedence: {a: 1} with extras {a: 2, b: 3} becomes {a: 1, b:
          // 3}.
          if (!ui->contains(key)) (*ui)[key] = value;
        }
      } else {
        // Reached when there are no owner options or they are not an object; the extras then
        // become the whole "ui".
        item["ui"] = std::move(extras);
      }
    }
  }

  // If no item led to an entity, there is no frame and the payload keeps the bounds it came with.
  const auto frame = selection_frame::compute_selection_frame_bounds(world_, bounds_, preview_, collected);
  if (!frame || !payload.is_object()) return;
  payload["overall_bounds"] = bounds_to_json(*frame);
  payload["screen_bounds"] = bounds_to_screen_json(camera_, *frame);
  if (collected.size() != 1) return;
  // For a single turned entity, "screen_bounds" is the upright box around it, so the unturned box
  // and the angle are sent as well. A 4 by 2 box turned by 90 degrees is 2 by 4 in the first and 4
  // by 2 in the second, before the camera's scale.
  const auto own = selection_frame::current_selection_bounds(world_, bounds_, preview_, collected.front());
  if (own && std::fabs(own->rotation) > selection_payload::kScreenRotationThreshold) {
    payload["screen_rotation"] = from_f32(own->rotation);
    payload["screen_bounds_unrotated"] = bounds_to_screen_json(camera_, own->bounds);
  }
}

// One descriptor that asks for a refresh is enough.
bool SelectionReporter::selection_contains_layout_entities() const {
  const std::vector<EntityId> selection = preview_.selection;
  return std::ranges::any_of(descriptors_.descriptors(), [&](const auto& descriptor) {
    return descriptor->host_selection_needs_frame_refresh(world_, selection);
  });
}

// Returns no events if nothing was removed, so it can be called repeatedly without repeating
// itself. With three entities selected and one gone, a single event lists the two that remain.
std::vector<UIEvent> drop_despawned(VoskWorld& world, varkel_core::preview::PreviewState& preview,
                                    SelectionReporter& reporter) {
  auto& selection = preview.selection;
  if (selection.empty()) return {};
  const std::size_t before = selection.size();
  std::erase_if(selection, [&](auto entity) { return !world.contains(entity); });
  if (selection.size() == before) return {};
  std::vector<UIEvent> events;
  if (!selection.empty()) {
    if (auto event = reporter.selection_for_current("toolbar_show")) events.push_back(std::move(*event));
    return events;
  }
  preview.clear_overlays();
  // Built directly, because selection_for_current returns nothing for an empty selection and the
  // hiding would go unannounced.
  events.push_back(reporter.build_selection_event({}, "toolbar_hide"));
  return events;
}

}  // namespace varkel_editor::host::selection_reporter
