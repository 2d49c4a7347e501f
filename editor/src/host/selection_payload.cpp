/*
 * Builds the JSON for selection events: identity, type, bounds, rotation and group members for
 * each entity, and the overall box that the caller has worked out. Entities go out under their
 * synced id if they have one, otherwise under their raw bits. Values that do not exist are written
 * as null, so a reader finds the same keys in each item.
 */
#include <varkel_editor/host/selection_payload.hpp>

#include <algorithm>
#include <vector>

#include <varkel_core/component_refs.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/entity_link.hpp>
#include <varkel_editor/host/groups.hpp>
#include <varkel_editor/host/selection_frame.hpp>

namespace varkel_editor::host::selection_payload {

namespace camera = varkel_renderer::camera;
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

}  // namespace

Json bounds_to_json(const BoundingBox& box) {
  return Json{{"min", {{"x", from_f32(box.min.x)}, {"y", from_f32(box.min.y)}}},
              {"max", {{"x", from_f32(box.max.x)}, {"y", from_f32(box.max.y)}}}};
}

// The corners are sorted again after the mapping, since the camera may flip an axis. If min lands
// on (100, 300) and max on (200, 250), the result is (100, 250) to (200, 300).
Json bounds_to_screen_json(const camera::Camera& camera, const BoundingBox& box) {
  const Vec2 a = camera.world_to_screen(box.min);
  const Vec2 b = camera.world_to_screen(box.max);
  return bounds_to_json({{std::fmin(a.x, b.x), std::fmin(a.y, b.y)}, {std::fmax(a.x, b.x), std::fmax(a.y, b.y)}});
}

// The raw bits stand in until the entity has a synced id, so the id sent for an entity can change
// once it gets one.
std::uint64_t wire_id_of(const VoskWorld& world, EntityId entity) {
  if (const auto synced = world.synced_of(entity)) return synced->value;
  return entity.to_bits();
}

// The id is sent as text too, because readers that hold JSON numbers as doubles lose precision
// above 2^53: 9007199254740993 would arrive as 9007199254740992. Without descriptors the
// capabilities are an empty array.
Json item_identity(VoskWorld& world, const RenderPluginRegistry* descriptors, EntityId entity) {
  const std::uint64_t id = wire_id_of(world, entity);
  Json capabilities = Json::array();
  if (descriptors) {
    for (const std::string_view name : descriptors->get_capabilities_for_entity(world, entity).names()) {
      capabilities.push_back(name);
    }
  }
  return Json{{"id", id},
              {"id_str", std::to_string(id)},
              {"locked", world.get<Locked>(entity) != nullptr},
              {"capabilities", std::move(capabilities)}};
}

// Null means that the entity has no member list; a group whose list is empty gives an empty array.
Json group_members_json(VoskWorld& world, EntityId entity, const TypeOf& type_of) {
  const auto* members = world.get<GroupMembers>(entity);
  if (!members) return nullptr;
  // Copied because `type_of` can reach the world in a way that allows changes, and the loop must
  // not depend on the component staying where it is.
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
  // Grouping writes no kind for the group, nor do other clients and older boards.
  if (world.get<Group>(entity)) return std::string(groups::kPlainGroupKind);
  return std::nullopt;
}

// A stored kind wins over the id of the plugin that owns the entity. As the kind has been ruled
// out by the last line, own_entity_type can only add the plain group kind or nothing.
std::optional<std::string> entity_type_for(VoskWorld& world, const RenderPluginRegistry& descriptors,
                                           EntityId entity) {
  if (const auto* type = world.get<EntityType>(entity)) return type->kind;
  if (const auto* owner = descriptors.find_for_entity(world, entity)) return std::string(owner->id());
  return own_entity_type(world, entity);
}

// An empty `entities` gives an event with an empty selection array, which is how a cleared
// selection is reported. Item bounds are asked for without a preview, so they can differ from
// `frame` during an edit.
UIEvent build_selection_event(VoskWorld& world, const BoundsProviderRegistry& bounds,
                              const RenderPluginRegistry& descriptors, std::span<const EntityId> entities,
                              const std::optional<BoundingBox>& frame, std::string_view reason) {
  const TypeOf type_of = [&](EntityId e) { return entity_type_for(world, descriptors, e); };
  Json items = Json::array();
  for (const EntityId entity : entities) {
    Json item = item_identity(world, &descriptors, entity);
    item["entity_type"] = optional_string(type_of(entity));
    if (const auto box = bounds.selection_bounds(world, entity)) {
      // The box is the one before turning; a reader has to apply the rotation beside it.
      item["bounds"] = bounds_to_json(box->bounds);
      item["rotation"] = from_f32(box->rotation);
    } else {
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

}  // namespace varkel_editor::host::selection_payload
