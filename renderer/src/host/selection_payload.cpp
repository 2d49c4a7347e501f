/*
 * Builds the JSON events that tell the user interface what is selected. build_selection_event
 * writes identity, type, bounds and group members for each entity, and augment_selection_event
 * later adds plugin options and screen-space boxes to such a payload in place. The frame in either
 * step comes from the selection_frame functions and so follows the running preview.
 * HostSelectionEvents is the host's entry point: it applies these steps to the current selection
 * or to a given list.
 */
#include <varkel_renderer/host/selection_payload.hpp>

#include <algorithm>
#include <vector>

#include <varkel_core/component_refs.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/entity_link.hpp>
#include <varkel_renderer/host/selection_frame.hpp>

namespace varkel_renderer::host::selection_payload {

using varkel_base::json::from_f32;
using varkel_core::Vec2;
using varkel_core::components::EntityLink;
using varkel_core::components::EntityType;
using varkel_core::components::Group;
using varkel_core::components::GroupMembers;
using varkel_core::components::Locked;
using varkel_core::entity::SyncedId;

namespace {

Json optional_string(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// The world box at the pointer, when its four coordinates are numbers.
std::optional<BoundingBox> box_at(const Json& options, std::string_view member) {
  // Expects options to be an object, which text_world_bounds checks first.
  const auto outer = options.find(member);
  if (outer == options.end() || !outer->is_object()) return std::nullopt;
  const auto box = outer->find("textWorldBounds");
  if (box == outer->end()) return std::nullopt;
  // Checks each level before going down, so a malformed box gives no value instead of a JSON
  // exception.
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

// Asks only whether the member exists, not whether it is usable. A null box under "text" therefore
// still keeps "frameText" from being consulted.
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

// The reverse of wire_id_of: a synced id is looked up first, and a value without a mapping is read
// as local entity bits.
std::optional<EntityId> entity_of_item(const VoskWorld& world, const Json& item) {
  const auto id = item.find("id");
  std::uint64_t value = 0;
  if (id == item.end() || !varkel_core::component_refs::reference_value(*id, value)) return std::nullopt;
  if (const auto mapped = world.lookup_synced(SyncedId{value})) return mapped;
  return EntityId::from_bits(value);
}

UIEvent build_for_current(RenderHost& host, std::string_view reason) {
  // A copy, so that frame and items are built from the same list whatever happens to the preview
  // meanwhile.
  const std::vector<EntityId> selection = host.preview().selection;
  const auto frame = selection_frame::compute_selection_frame_bounds(host.world, *host.bounds_providers,
                                                                     host.preview(), selection);
  return build_selection_event(host.world, *host.bounds_providers, host.descriptors, selection, frame, reason);
}

}  // namespace

Json bounds_to_json(const BoundingBox& box) {
  return Json{{"min", {{"x", from_f32(box.min.x)}, {"y", from_f32(box.min.y)}}},
              {"max", {{"x", from_f32(box.max.x)}, {"y", from_f32(box.max.y)}}}};
}

// Mapping the two corners is enough because the camera only scales and shifts. The minimum and
// maximum are taken again so the result stays ordered even if the mapping flips an axis.
Json bounds_to_screen_json(const camera::Camera& camera, const BoundingBox& box) {
  const Vec2 a = camera.world_to_screen(box.min);
  const Vec2 b = camera.world_to_screen(box.max);
  return bounds_to_json({{std::fmin(a.x, b.x), std::fmin(a.y, b.y)}, {std::fmax(a.x, b.x), std::fmax(a.y, b.y)}});
}

// An entity without a synced id is sent as its local bits.
std::uint64_t wire_id_of(const VoskWorld& world, EntityId entity) {
  if (const auto synced = world.synced_of(entity)) return synced->value;
  return entity.to_bits();
}

// The id is sent as a number and as decimal text, since readers that hold JSON numbers as doubles
// lose exactness above 2^53. Without descriptors the capabilities are an empty array.
Json item_identity(VoskWorld& world, const RenderPluginRegistry* descriptors, EntityId entity) {
  const std::uint64_t id = wire_id_of(world, entity);
  Json capabilities = Json::array();
  if (descriptors) {
    for (std::string& name : descriptors->get_capabilities_for_entity(world, entity)) capabilities.push_back(name);
  }
  return Json{{"id", id},
              {"id_str", std::to_string(id)},
              {"locked", world.get<Locked>(entity) != nullptr},
              {"capabilities", std::move(capabilities)}};
}

// Null means the entity has no GroupMembers, while a group with no members gives an empty array.
Json group_members_json(VoskWorld& world, EntityId entity, const TypeOf& type_of) {
  const auto* members = world.get<GroupMembers>(entity);
  if (!members) return nullptr;
  // Copied because type_of is a callback and the world is mutable here; the loop then doesn't
  // depend on the component staying in place.
  const std::vector<EntityId> list = members->members;
  Json out = Json::array();
  for (const EntityId member : list) {
    const std::uint64_t id = wire_id_of(world, member);
    const auto* link = world.get<EntityLink>(member);
    out.push_back(Json{{"id", id},
                       {"id_str", std::to_string(id)},
                       {"entity_type", optional_string(type_of(member))},
                       {"link_url", link ? Json(link->link_url) : Json(nullptr)}});
  }
  return out;
}

std::optional<std::string> own_entity_type(const VoskWorld& world, EntityId entity) {
  if (const auto* type = world.get<EntityType>(entity)) return type->kind;
  return std::nullopt;
}

// The entity's own EntityType wins over the id of the plugin that claims it. With neither there is
// no type, which the payload shows as null.
std::optional<std::string> entity_type_for(VoskWorld& world, const RenderPluginRegistry& descriptors,
                                           EntityId entity) {
  if (auto own = own_entity_type(world, entity)) return own;
  if (const auto* owner = descriptors.find_for_entity(world, entity)) return std::string(owner->id());
  return std::nullopt;
}

// The caller supplies the frame, so this function needs no preview state. The items' own bounds
// come straight from the provider, without the preview transform, and can differ from the frame
// during a drag.
UIEvent build_selection_event(VoskWorld& world, const BoundsProviderRegistry& bounds,
                              const RenderPluginRegistry& descriptors, std::span<const EntityId> entities,
                              const std::optional<BoundingBox>& frame, std::string_view reason) {
  const TypeOf type_of = [&](EntityId e) { return entity_type_for(world, descriptors, e); };
  Json items = Json::array();
  for (const EntityId entity : entities) {
    Json item = item_identity(world, &descriptors, entity);
    item["entity_type"] = optional_string(type_of(entity));
    if (const auto box = bounds.selection_bounds(world, entity)) {
      item["bounds"] = bounds_to_json(box->bounds);
      item["rotation"] = from_f32(box->rotation);
    } else {
      // The keys are written as null rather than left out, so each item has the same shape.
      item["bounds"] = nullptr;
      item["rotation"] = nullptr;
    }
    item["group_members"] = group_members_json(world, entity, type_of);
    items.push_back(std::move(item));
  }
  return UIEvent{"selection", Json{{"reason", reason},
                                   {"selection", std::move(items)},
                                   {"overall_bounds", frame ? bounds_to_json(*frame) : Json(nullptr)}}};
}

// Fills in what an event lacks. An item's existing "entity_type" and "ui" are kept, but the
// overall and screen bounds are replaced when a frame can be computed. An event without a payload
// is left alone.
void augment_selection_event(RenderHost& host, UIEvent& event) {
  if (!event.payload) return;
  Json& payload = *event.payload;
  VoskWorld& world = host.world;
  const auto descriptors = host.descriptors.descriptors();
  // Entities named by the payload itself, in its order. The frame below is computed from these and
  // not from the current selection.
  std::vector<EntityId> collected;

  // find is used only on an object; for other payloads end() makes the test below fail.
  const auto selection = payload.is_object() ? payload.find("selection") : payload.end();
  if (selection != payload.end() && selection->is_array()) {
    for (Json& item : *selection) {
      if (!item.is_object()) continue;
      const auto entity = entity_of_item(world, item);
      if (!entity) continue;
      collected.push_back(*entity);
      const auto* owner = host.descriptors.find_for_entity(world, *entity);
      // Items from build_selection_event already have this key, even if null, so this serves
      // payloads built elsewhere.
      if (!item.contains("entity_type")) {
        if (auto type = own_entity_type(world, *entity)) {
          item["entity_type"] = *type;
        } else if (owner) {
          item["entity_type"] = std::string(owner->id());
        }
      }
      // Comes after the entity was collected, so an item that already has its options still counts
      // towards the frame.
      if (item.contains("ui")) continue;

      if (owner) {
        item["plugin"] = std::string(owner->id());
        if (auto options = owner->get_options(world, *entity)) {
          // Read before the options are moved into the item below, which leaves them empty.
          if (const auto text = text_world_bounds(*options)) {
            item["text_screen_bounds"] = bounds_to_screen_json(host.camera_rig.camera, *text);
          }
          item["ui"] = std::move(*options);
        }
      } else if (world.get<Group>(*entity)) {
        item["plugin"] = "group";
      }

      // Other plugins may add options to an entity they don't own. If several give the same key,
      // the last descriptor's value stays.
      Json extras = Json::object();
      for (const auto& descriptor : descriptors) {
        if (owner && descriptor->id() == owner->id()) continue;
        auto options = descriptor->get_options(world, *entity);
        if (!options || !options->is_object()) continue;
        for (auto& [key, value] : options->items()) extras[key] = value;
      }
      if (extras.empty()) continue;
      const auto ui = item.find("ui");
      if (ui != item.end() && ui->is_object()) {
        // The owner's values win: with {a:1} from the owner and {a:2, b:3} from the others, the
        // item ends up with {a:1, b:3}.
        for (auto& [key, value] : extras.items()) {
          if (!ui->contains(key)) (*ui)[key] = value;
        }
      } else {
        // Used when the owner gave no options or gave something other than an object, which is
        // then replaced.
        item["ui"] = std::move(extras);
      }
    }
  }

  // Computed even when no item was readable; collected is then empty, no frame results and the
  // payload's bounds stay as they were.
  const auto frame = selection_frame::compute_selection_frame_bounds(world, *host.bounds_providers, host.preview(),
                                                                     collected);
  if (!frame || !payload.is_object()) return;
  payload["overall_bounds"] = bounds_to_json(*frame);
  payload["screen_bounds"] = bounds_to_screen_json(host.camera_rig.camera, *frame);
  // A rotation of its own is reported only for a single entity.
  if (collected.size() != 1) return;
  const auto own = selection_frame::current_selection_bounds(world, *host.bounds_providers, host.preview(),
                                                             collected.front());
  // screen_bounds encloses the turned box, so for a visibly turned entity the box before turning
  // is sent too, with the angle to apply. The angle needs no conversion, as the camera has no
  // rotation.
  if (own && std::fabs(own->rotation) > kScreenRotationThreshold) {
    payload["screen_rotation"] = from_f32(own->rotation);
    payload["screen_bounds_unrotated"] = bounds_to_screen_json(host.camera_rig.camera, own->bounds);
  }
}

// True as soon as one descriptor asks for a refresh; the rest are then not consulted.
bool selection_contains_layout_entities(RenderHost& host) {
  const std::vector<EntityId> selection = host.preview().selection;
  return std::ranges::any_of(host.descriptors.descriptors(), [&](const auto& descriptor) {
    return descriptor->host_selection_needs_frame_refresh(host.world, selection);
  });
}

// Sends the event through the host's emit_ui_event. An empty selection sends nothing, so clearing
// it has to be announced in another way.
void HostSelectionEvents::emit_selection_event_for_current(RenderHost& host, std::string_view reason) {
  if (host.preview().selection.empty()) return;
  host.emit_ui_event(build_for_current(host, reason));
}

// Unlike the function above, this pushes straight to the event hub, so it renames the event and
// augments it itself before handing it over.
void HostSelectionEvents::emit_selection_update_for_current(RenderHost& host, std::string_view reason) {
  if (host.preview().selection.empty()) return;
  UIEvent event = build_for_current(host, reason);
  event.name = "selection_update";
  augment_selection_event(host, event);
  host.event_hub.push(std::move(event));
}

// Works on the given entities, which needn't be the current selection, and returns the event
// without sending or augmenting it.
UIEvent HostSelectionEvents::build_selection_event(RenderHost& host, std::span<const EntityId> entities,
                                                   std::string_view reason) {
  const auto frame =
      selection_frame::compute_selection_frame_bounds(host.world, *host.bounds_providers, host.preview(), entities);
  return selection_payload::build_selection_event(host.world, *host.bounds_providers, host.descriptors, entities,
                                                  frame, reason);
}

void HostSelectionEvents::augment_selection_event(RenderHost& host, UIEvent& event) {
  selection_payload::augment_selection_event(host, event);
}

}  // namespace varkel_renderer::host::selection_payload
