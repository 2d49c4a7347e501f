/*
 * Builds the "selection" UI event from a list of entities. Each entity yields one JSON item, in
 * input order, with its identity, type, bounds, rotation and group members. Groups get their box
 * from describe_group, other entities straight from the bounds provider registry. Along the way
 * each entity's contribution is merged into one overall box, which goes out beside the items.
 */
#include <varkel_editor/tools/select/selection_event.hpp>

#include <cmath>
#include <optional>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_editor/host/selection_frame.hpp>
#include <varkel_editor/host/selection_payload.hpp>

namespace varkel_editor::tools::select {

namespace payload = host::selection_payload;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Group;
using varkel_core::components::GroupMembers;
using varkel_core::components::bounds_provider::SelectionBounds;
using varkel_core::entity::EntityId;

namespace {

// An empty optional means nothing has been merged yet, so the first box is taken as it is and no
// zero box at the origin stretches the result.
void unite(std::optional<BoundingBox>& into, const BoundingBox& box) {
  into = into ? into->union_with(box) : box;
}

// Keeps two boxes apart: box is reported for the item together with its rotation, while
// contribution only feeds the event's overall bounds. Both stay empty when nothing could be
// measured.
struct Described {
  std::optional<SelectionBounds> box;
  std::optional<BoundingBox> contribution;
};

// A group is the union of its members' boxes under their current placements, turned when
// they all share a rotation.
Described describe_group(varkel_core::world::VoskWorld& world, const varkel_core::preview::PreviewState& preview,
                         const varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds,
                         const GroupMembers& members) {
  std::vector<SelectionBounds> boxes;
  std::optional<BoundingBox> world_union;
  for (const EntityId member : members.members) {
    const auto transform = preview.resolve_world_transform(world, member);
    if (!transform) continue;
    const auto box = bounds.selection_bounds_with_transform(world, member, *transform);
    if (!box) continue;
    boxes.push_back(*box);
    if (const auto member_world = bounds.world_bounds(world, member)) unite(world_union, *member_world);
  }
  // Members without a transform or a box were skipped above. If none is left, the empty result
  // gives the item null bounds and leaves the overall box alone.
  if (boxes.empty()) return {};
  SelectionBounds united = boxes.front();
  bool shared = true;
  for (const SelectionBounds& box : boxes) {
    united.bounds = united.bounds.union_with(box.bounds);
    // Each rotation is compared with the first one, not with its neighbour, so small differences
    // cannot add up along the list.
    shared = shared && std::fabs(box.rotation - boxes.front().rotation) < host::selection_frame::kSameRotation;
  }
  united.rotation = shared ? boxes.front().rotation : 0.0f;
  // If no member reported world bounds, the united box stands in, so a measured group still counts
  // towards the overall box.
  return {united, world_union ? world_union : united.bounds};
}

}  // namespace

varkel_core::ui_event::UIEvent build_selection_event(
    varkel_core::world::VoskWorld& world, const varkel_core::preview::PreviewState& preview,
    const varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds,
    const varkel_core::plugin_registry::RenderPluginRegistry* descriptors, std::span<const EntityId> entities,
    std::string_view reason) {
  const payload::TypeOf type_of = [&](EntityId e) { return payload::own_entity_type(world, e); };
  Json items = Json::array();
  std::optional<BoundingBox> overall;
  for (const EntityId entity : entities) {
    Described described;
    const auto* members = world.get<GroupMembers>(entity);
    // Being a Group decides the branch, so a group without GroupMembers gets null bounds and never
    // falls through to the plain entity path.
    if (world.get<Group>(entity)) {
      if (members) described = describe_group(world, preview, bounds, *members);
    } else if (const auto box = bounds.selection_bounds(world, entity)) {
      described.box = box;
      described.contribution = bounds.world_bounds(world, entity).value_or(box->bounds);
    }
    if (described.contribution) unite(overall, *described.contribution);

    Json item = payload::item_identity(world, descriptors, entity);
    const auto type = type_of(entity);
    item["entity_type"] = type ? Json(*type) : Json(nullptr);
    item["bounds"] = described.box ? payload::bounds_to_json(described.box->bounds) : Json(nullptr);
    item["rotation"] = described.box ? varkel_base::json::from_f32(described.box->rotation) : Json(nullptr);
    item["group_members"] = payload::group_members_json(world, entity, type_of);
    items.push_back(std::move(item));
  }
  // With no contribution at all, such as an empty entity list, overall_bounds is null.
  return {"selection", Json{{"reason", reason},
                            {"selection", std::move(items)},
                            {"overall_bounds", overall ? payload::bounds_to_json(*overall) : Json(nullptr)}}};
}

}  // namespace varkel_editor::tools::select
