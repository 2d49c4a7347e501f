/*
 * Turns the selection into a clipboard payload, and payload text back into spawn requests. Copying
 * collects the roots, adds what depends on them, sorts by stacking order and writes each element's
 * records. Pasting checks the text, cuts references that lead outside it, shifts the top-level
 * elements to the pointer, lets the descriptors adjust the records and hands the host one
 * response. Groups travel as positions in the element list, so a step that reorders or drops
 * elements has to renumber them too.
 */
#include <varkel_editor/tools/select/clipboard.hpp>

#include <algorithm>
#include <numeric>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_core/component_refs.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_editor/host/groups.hpp>
#include <varkel_editor/tools/select/select_tool.hpp>

namespace varkel_editor::tools::select {

namespace {

namespace components = varkel_core::components;
using varkel_core::Vec2;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

constexpr std::string_view kGroupMemberType = "group.member";
constexpr std::string_view kParentType = "parent";
using varkel_editor::host::groups::kPlainGroupKind;

// The view points into the record's own string, so it must not be kept past a change to the
// record. A record that is no object, or has no textual type, gives an empty view.
std::string_view clipboard_record_type(const Json& record) {
  const auto found = record.is_object() ? record.find("type") : record.end();
  return found != record.end() && found->is_string() ? std::string_view(found->get_ref<const std::string&>())
                                                     : std::string_view();
}

// The group entity of the element when it is a container (a group-like element of its own
// kind); members of plain groups are copied on their own.
std::optional<EntityId> container_of(const VoskWorld& world, EntityId entity) {
  const auto* member = world.get<components::GroupMember>(entity);
  if (member == nullptr) return std::nullopt;
  // A group without an EntityType is treated as plain, the same reading as in is_plain_group.
  const auto* type = world.get<components::EntityType>(member->group);
  if (type == nullptr || type->kind == kPlainGroupKind) return std::nullopt;
  return member->group;
}

bool is_plain_group(const VoskWorld& world, EntityId entity) {
  const auto* type = world.get<components::EntityType>(entity);
  return type == nullptr || type->kind == kPlainGroupKind;
}

// The copy list with each element once, the roots in the order they were found, and the
// plain groups as positions in the list.
struct CopyList {
  std::vector<EntityId> entities;
  // Maps each element to its index in `entities`. Sorting rewrites the list and the groups but not
  // this map, so nothing may be appended after normalize_clipboard_entity_order.
  std::unordered_map<EntityId, std::size_t> positions;
  // The elements the user is taken to have chosen, as id bits. They become the payload's
  // selected_sources, which decide what is selected after a paste; the set beside it answers
  // membership quickly.
  std::vector<std::uint64_t> roots;
  std::unordered_set<std::uint64_t> root_set;
  std::vector<std::vector<std::size_t>> groups;

  // The element's place in the list, appending it when it is not there yet.
  std::size_t append(EntityId entity) {
    // The size offered here is used only if the element is new. One already listed keeps its
    // earlier position, and that is what is returned.
    const auto [it, added] = positions.emplace(entity, entities.size());
    if (added) entities.push_back(entity);
    return it->second;
  }
  void add_root(EntityId entity) {
    if (root_set.insert(entity.to_bits()).second) roots.push_back(entity.to_bits());
  }
};

// Selecting a container's member stands for the whole container, so two members of one container
// lead to a single root.
CopyList collect_roots(const VoskWorld& world, std::span<const EntityId> selection) {
  CopyList list;
  for (const EntityId element : selection) {
    const EntityId target = container_of(world, element).value_or(element);
    // Elements with a parent are not roots. They can still enter the copy as dependents in
    // add_dependents.
    if (world.get<components::Parent>(target) != nullptr) continue;
    if (world.get<components::Group>(target) == nullptr) {
      list.add_root(target);
      list.append(target);
    } else if (!is_plain_group(world, target)) {
      list.add_root(target);
      list.append(target);
      // The members travel with their container but are not roots, so a paste selects the
      // container alone.
      if (const auto* members = world.get<components::GroupMembers>(target)) {
        for (const EntityId member : members->members) list.append(member);
      }
    } else {
      // A plain group is not copied as an element. Its members become roots and the grouping is
      // kept as their positions.
      std::vector<std::size_t> positions;
      if (const auto* members = world.get<components::GroupMembers>(target)) {
        for (const EntityId member : members->members) {
          // Skips a listed member that has a parent or no longer carries the membership component.
          if (world.get<components::Parent>(member) != nullptr ||
              world.get<components::GroupMember>(member) == nullptr) {
            continue;
          }
          list.add_root(member);
          const std::size_t position = list.append(member);
          if (std::ranges::find(positions, position) == positions.end()) positions.push_back(position);
        }
      }
      // A group needs two members. With fewer, the element is still copied, only without the
      // grouping.
      if (positions.size() >= 2) list.groups.push_back(std::move(positions));
    }
  }
  return list;
}

void add_dependents(VoskWorld& world, const varkel_core::component_registry::ComponentRegistry& registry,
                    CopyList& list) {
  // The list grows while it is walked, so dependents of dependents are reached as well. Indices
  // survive that growth where iterators would not, and since append ignores known elements, a
  // cycle comes to an end.
  for (std::size_t i = 0; i < list.entities.size(); ++i) {
    const auto* factory = registry.factory_for_entity(world, list.entities[i]);
    if (factory == nullptr) continue;
    for (const EntityId dependent : factory->clipboard_dependents(world, list.entities[i])) {
      if (world.contains(dependent)) list.append(dependent);
    }
  }
}

// Averages one point for each parentless element with a transform. An element at (100, 50) whose
// box centre is (10, 10) counts as (110, 60); together with a boxless one at (130, 60) the anchor
// is (120, 60). The paste places this anchor at the pointer.
Vec2 copy_anchor(const VoskWorld& world, std::span<const EntityId> entities) {
  Vec2 sum;
  std::size_t count = 0;
  for (const EntityId entity : entities) {
    if (world.get<components::Parent>(entity) != nullptr) continue;
    const auto* transform = world.get<components::Transform>(entity);
    if (transform == nullptr) continue;
    Vec2 point = transform->position;
    if (const auto* box = world.get<components::BoundingBox>(entity)) {
      const Vec2 center = box->center();
      point = {point.x + center.x, point.y + center.y};
    }
    sum = {sum.x + point.x, sum.y + point.y};
    ++count;
  }
  // Guards the division when no element qualified.
  if (count == 0) return {};
  return {sum.x / static_cast<float>(count), sum.y / static_cast<float>(count)};
}

std::vector<Json> element_records(const VoskWorld& world,
                                  const varkel_core::component_registry::ComponentRegistry& registry, EntityId entity) {
  std::vector<Json> records;
  const auto write = [&](const varkel_core::component_registry::ComponentFactory& factory) {
    if (auto record = factory.to_value(world, entity)) records.push_back(std::move(*record));
  };
  // A registry that names the component types for this element limits the copy to those; otherwise
  // every factory is asked. Components that give no record are left out.
  if (const auto named = registry.entity_extractable_components(world, entity)) {
    for (const std::string_view type : *named) {
      if (const auto* factory = registry.factory(type)) write(*factory);
    }
  } else {
    for (const auto& factory : registry.factories()) write(*factory);
  }
  // Membership in a plain group is carried by the payload's groups instead, so its record would
  // name the old group. Members of a container keep theirs.
  if (!container_of(world, entity)) {
    std::erase_if(records, [](const Json& record) { return clipboard_record_type(record) == kGroupMemberType; });
  }
  return records;
}

// A reference to an element outside the payload would name an unrelated element of another
// board: a list loses it, the object holding it goes (a line's end comes free), and a record
// whose own member it is goes whole (false).
bool clear_outside_refs(Json& record, std::span<const std::string_view> paths,
                        const std::unordered_set<std::uint64_t>& inside) {
  // Only a value that reads as a reference can be outside; other values are left alone.
  const auto outside = [&](const Json& value) {
    std::uint64_t id = 0;
    return varkel_core::component_refs::reference_value(value, id) && !inside.contains(id);
  };
  // Follows a dotted path one member at a time, remembering the object just entered. For "a.b.c",
  // `holder` ends up as a and `held` as "b", so an outside reference in c removes b from a.
  for (const std::string_view path : paths) {
    Json* holder = nullptr;
    std::string_view held;
    Json* current = &record;
    std::string_view rest = path;
    for (;;) {
      const auto dot = rest.find('.');
      const std::string key(rest.substr(0, dot));
      // A path that this record does not have is no error: the walk stops and the record stays
      // unchanged for it.
      if (!current->is_object()) break;
      const auto member = current->find(key);
      if (member == current->end()) break;
      if (dot != std::string_view::npos) {
        holder = current;
        held = rest.substr(0, dot);
        current = &*member;
        rest = rest.substr(dot + 1);
        continue;
      }
      // Only the outside entries go; the list itself stays, even if it ends up empty.
      if (member->is_array()) {
        member->erase(std::remove_if(member->begin(), member->end(), outside), member->end());
      } else if (outside(*member)) {
        // A path of one segment has no enclosing object to remove, so the caller has to drop the
        // whole record.
        if (holder == nullptr) return false;
        holder->erase(std::string(held));
      }
      break;
    }
  }
  return true;
}

// Why a paste takes nothing of the text.
struct PasteRefusal {
  enum class Kind : std::uint8_t {
    TooLong,        // bytes: the text's length, over kMaxClipboardTextBytes
    NotAPayload,    // read: what the payload's reader found
    SchemaVersion,  // version: one this build does not read
  };
  Kind kind = Kind::NotAPayload;
  std::size_t bytes = 0;
  ClipboardReadError read;
  std::uint32_t version = 0;
};

std::string message(const PasteRefusal& refusal) {
  switch (refusal.kind) {
    case PasteRefusal::Kind::TooLong:
      return fmt::format("clipboard text of {} bytes is over the limit of {}", refusal.bytes, kMaxClipboardTextBytes);
    case PasteRefusal::Kind::NotAPayload: return fmt::format("invalid clipboard json: {}", to_string(refusal.read));
    case PasteRefusal::Kind::SchemaVersion:
      return fmt::format("unsupported clipboard schema version: {}", refusal.version);
  }
  return {};
}

// The payload a paste may use, or why not.
std::expected<ClipboardPayload, PasteRefusal> accepted_payload(std::string_view text) {
  // Checked before parsing, so an oversized text never reaches the reader.
  if (text.size() > kMaxClipboardTextBytes) {
    return std::unexpected(PasteRefusal{PasteRefusal::Kind::TooLong, text.size(), {}, 0});
  }
  auto read = read_clipboard_payload(text);
  if (!read) return std::unexpected(PasteRefusal{PasteRefusal::Kind::NotAPayload, 0, std::move(read.error()), 0});
  // Only the exact version is accepted; older and newer payloads are both refused.
  if (read->schema_version != kClipboardSchemaVersion) {
    return std::unexpected(PasteRefusal{PasteRefusal::Kind::SchemaVersion, 0, {}, read->schema_version});
  }
  return std::move(*read);
}

}  // namespace

// Sorts by stacking order and rewrites the group positions to match. With z values 5, 0, 5 the
// order is 1, 0, 2, so a group of positions 0 and 2 becomes 1 and 2.
void normalize_clipboard_entity_order(const VoskWorld& world, std::vector<EntityId>& entities,
                                      std::vector<std::vector<std::size_t>>& groups) {
  if (entities.size() < 2) return;
  const auto z = [&](EntityId entity) {
    const auto* index = world.get<components::ZIndex>(entity);
    // An element without a ZIndex sorts as if it had 0.
    return index != nullptr ? index->value : 0;
  };
  std::vector<std::size_t> order(entities.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    // The original index breaks ties, so elements with equal z keep their relative order.
    return std::pair(z(entities[a]), a) < std::pair(z(entities[b]), b);
  });
  std::vector<std::size_t> new_place(entities.size());
  std::vector<EntityId> sorted;
  sorted.reserve(entities.size());
  for (std::size_t place = 0; place < order.size(); ++place) {
    // `order` leads from new place to old one; the groups need the reverse, which is built here.
    new_place[order[place]] = place;
    sorted.push_back(entities[order[place]]);
  }
  entities = std::move(sorted);
  for (auto& group : groups) {
    for (std::size_t& position : group) {
      if (position < new_place.size()) position = new_place[position];
    }
    std::ranges::sort(group);
  }
}

// Pending edits are committed first so that freshly typed text is in the components being copied.
// Nothing is returned when the selection is empty, there is no registry, or no element writes a
// record.
std::optional<ClipboardPayload> build_clipboard_payload(host::RenderHost& host, std::string_view board_id) {
  host.commit_pending_edits();
  const auto& selection = host.preview().selection;
  if (selection.empty() || !host.component_registry) return std::nullopt;
  const auto& registry = *host.component_registry;
  const std::vector<EntityId> selected(selection.begin(), selection.end());
  CopyList list = collect_roots(host.world, selected);
  add_dependents(host.world, registry, list);
  // Sorting comes after the dependents are added, so that they are placed by stacking order too
  // and every group position is final.
  normalize_clipboard_entity_order(host.world, list.entities, list.groups);

  ClipboardPayload payload;
  payload.center = copy_anchor(host.world, list.entities);
  // An element that writes no record is left out; the group entries follow the written
  // lists, so that they index the paste's spawn requests.
  std::vector<std::optional<std::size_t>> written(list.entities.size());
  // `written` maps a list position to its place in the payload. If the second of three elements
  // writes nothing, it holds 0, none, 1, and a group of 0, 1, 2 becomes 0, 1.
  for (std::size_t i = 0; i < list.entities.size(); ++i) {
    const EntityId entity = list.entities[i];
    auto records = element_records(host.world, registry, entity);
    if (records.empty()) continue;
    written[i] = payload.components.size();
    // The component lists, source ids and leader ids grow together, one entry per written element,
    // because the paste reads all three with the same index.
    payload.components.push_back(std::move(records));
    payload.source_entities.push_back(entity.to_bits());
    const auto* follower = host.world.get<components::Follower>(entity);
    // A leader is recorded only if it is a root of this copy. Otherwise an empty entry is stored,
    // which keeps the lists aligned.
    payload.follower_leader_sources.push_back(
        follower != nullptr && list.root_set.contains(follower->leader.to_bits())
            ? std::optional(follower->leader.to_bits())
            : std::nullopt);
  }
  if (payload.components.empty()) return std::nullopt;
  for (const auto& group : list.groups) {
    std::vector<std::size_t> positions;
    for (const std::size_t position : group) {
      if (position < written.size() && written[position]) positions.push_back(*written[position]);
    }
    // Members may have dropped out for want of records, so the minimum of two is checked again.
    if (positions.size() >= 2) payload.groups.push_back(std::move(positions));
  }
  payload.selected_sources = std::move(list.roots);
  payload.source_board = std::string(board_id);
  return payload;
}

// Sends the host one response with a spawn request per copied element. Rejected text is logged and
// changes nothing; blank text returns without a word.
void paste_clipboard_payload(host::RenderHost& host, std::string_view text, std::string_view board_id) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string_view::npos) return;
  auto read = accepted_payload(text);
  if (!read) {
    varkel_base::log::logger("varkel_editor::host::interaction")->warn("paste_clipboard_payload rejected: {}", message(read.error()));
    return;
  }
  // Remembered only after it was accepted, so rejected text does not replace what the select tool
  // holds.
  if (host.select_tool != nullptr) host.select_tool->remember_clipboard(text);
  ClipboardPayload& clipboard = *read;

  if (clipboard.components.empty()) {
    varkel_base::log::logger("varkel_editor::tools::select")
        ->info("Paste: clipboard is empty (copy not yet fully implemented)");
    host.handle_tool_response({});
    return;
  }
  // On the board it came from, a reference to an uncopied element can still mean that element, so
  // it is kept. On another board only ids inside the payload keep their meaning.
  const bool same_board = clipboard.source_board == board_id;
  std::unordered_set<std::uint64_t> inside;
  if (!same_board) inside.insert(clipboard.source_entities.begin(), clipboard.source_entities.end());
  const Vec2 pointer = host.input_state.world_position;
  // The shift that brings the payload's centre to the pointer: a centre of (120, 60) and a pointer
  // at (300, 100) give (180, 40).
  const float dx = pointer.x - clipboard.center.x;
  const float dy = pointer.y - clipboard.center.y;
  varkel_core::tools::ToolContext ctx{host.world,          host.input_state,           *host.bounds_providers,
                                      host.preview(),      host.component_registry.get(), &host.descriptors};
  std::optional<varkel_core::plugin_registry::PasteTarget> target;
  for (const auto& descriptor : host.descriptors.descriptors()) {
    // The first descriptor to offer a target wins, and the rest are not asked.
    target = descriptor->select_paste_target(ctx, pointer);
    if (target) break;
  }

  // Looked up once: a paste of thousands of elements would otherwise search the list for each.
  const std::unordered_set<std::uint64_t> selected_sources(clipboard.selected_sources.begin(),
                                                           clipboard.selected_sources.end());
  varkel_core::tools::ToolResponse response;
  response.spawn_requests.reserve(clipboard.components.size());
  std::vector<const varkel_core::component_registry::ComponentFactory*> moved;
  // One object serves the whole loop; its source and position are set anew for each element.
  Json paste = Json::object();
  for (std::size_t i = 0; i < clipboard.components.size(); ++i) {
    std::vector<Json> records = std::move(clipboard.components[i]);
    if (!same_board && host.component_registry) {
      // A record whose type has no factory is kept as it is, as its reference fields are not
      // known.
      std::erase_if(records, [&](Json& record) {
        const auto* factory = host.component_registry->factory(clipboard_record_type(record));
        return factory != nullptr && !clear_outside_refs(record, factory->ref_fields(), inside);
      });
    }
    // Looked at after the clearing above: an element that lost its parent record there now counts
    // as top-level and is shifted. Elements that keep a parent are not.
    const bool top_level = std::ranges::none_of(
        records, [](const Json& record) { return clipboard_record_type(record) == kParentType; });
    if (top_level && host.component_registry) {
      // Every record is asked about the records as they were copied, before any moves.
      moved.assign(records.size(), nullptr);
      for (std::size_t r = 0; r < records.size(); ++r) {
        const auto* factory = host.component_registry->factory(clipboard_record_type(records[r]));
        if (factory != nullptr && factory->should_apply_paste_offset(records[r], records)) moved[r] = factory;
      }
      for (std::size_t r = 0; r < records.size(); ++r) {
        if (moved[r] != nullptr) moved[r]->apply_paste_offset(records[r], dx, dy);
      }
    }
    const std::optional<std::uint64_t> source =
        i < clipboard.source_entities.size() ? std::optional(clipboard.source_entities[i]) : std::nullopt;
    std::optional<EntityId> local_source = source && same_board ? EntityId::from_bits(*source) : std::nullopt;
    // The source is passed on only if it is still alive on this board; otherwise the descriptors
    // see null.
    if (local_source && !host.world.contains(*local_source)) local_source.reset();
    paste["source"] = local_source ? varkel_core::entity::to_json(*local_source) : Json(nullptr);
    // Counts on from the target's index: with a target at 5, the third element gets 2 + 5 = 7.
    paste["position"] = i + (target ? target->index : 0);
    // Every descriptor gets a turn, with or without a target, and sees the records after the
    // shift.
    for (const auto& descriptor : host.descriptors.descriptors()) {
      descriptor->select_adjust_paste_components(ctx, target ? std::optional(target->container) : std::nullopt,
                                                 records, paste);
    }
    // A payload that names no selected sources has all its elements selected. Otherwise only the
    // named ones are, so container members and dependents arrive unselected.
    const bool select = selected_sources.empty() || (source && selected_sources.contains(*source));
    if (i < clipboard.follower_leader_sources.size() && clipboard.follower_leader_sources[i]) {
      // Added after the descriptors have run, so they do not see it. The leader is given by its
      // source id because its pasted entity does not exist yet.
      Json follower = Json::object();
      follower["type"] = host::commits::kPasteFollowerType;
      follower["leaderSource"] = *clipboard.follower_leader_sources[i];
      records.push_back(std::move(follower));
    }
    varkel_core::tools::SpawnRequest request;
    // The source id doubles as the temporary id, the same numbering that leaderSource uses.
    request.temp_id = source;
    request.components = std::move(records);
    request.select = select;
    request.enter_interactive = false;
    response.spawn_requests.push_back(std::move(request));
  }
  // The loop makes one request for each element and skips none, so the group positions fit the
  // requests without renumbering.
  response.spawn_groups = std::move(clipboard.groups);
  host.handle_tool_response(std::move(response));
}

}  // namespace varkel_editor::tools::select
