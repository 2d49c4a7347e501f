/*
 * Turns double clicks on lines into text labels, keeps each label's text at its place on the line,
 * and removes labels whose text is blank. A click marker becomes a pending label, and that becomes
 * a text entity parented to the line, while the line gets a LineLabel and a LineGap that both name
 * the text. Placement reads these back to move the text, and cleanup takes them off again.
 * Creation and removal also append a commit action with forward and inverse commands, so the
 * commands have to mirror the changes made to the world.
 */
#include <varkel_plugin_line/labels.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <utf8proc.h>

#include <varkel_base/json.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/geometry_helpers.hpp>
#include <varkel_plugin_line/label_factory.hpp>
#include <varkel_plugin_line/label_utils.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/factory.hpp>

namespace varkel_plugin_line::labels {
namespace {

using components::LineLabel;
using components::PendingLineLabel;
using components::PendingLineLabelCleanup;
using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::InteractiveChanged;
using varkel_core::components::Parent;
using varkel_core::components::PreviewParentOnly;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::world_commit::DebouncedComponentCommits;
using varkel_core::world_commit::PendingComponentCommit;
using varkel_plugin_line_element::components::LineDoubleClickMarker;
using varkel_plugin_line_element::components::LineGap;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;

constexpr float kLabelWidth = 250.0f;
constexpr float kLabelHalfHeight = 17.5f;
constexpr float kLabelFontSize = 18.0f;
constexpr float kLabelPadding = 4.0f;
constexpr float kGapHalfSize = 10.0f;
// Used for both position and rotation when deciding whether a label has moved.
constexpr float kPlaceTolerance = 0.001f;

// A new label's text box: centred, black, in caret editing.
TextBoxContent new_label_box() {
  TextBoxContent box(kLabelWidth);
  box.fontSize = kLabelFontSize;
  box.baseFontSize = kLabelFontSize;
  box.fontId = std::string(varkel_plugin_text::components::kDefaultFontId);
  box.color = {0.0f, 0.0f, 0.0f, 1.0f};
  box.padding = kLabelPadding;
  box.alignment = varkel_plugin_text::components::TextAlignment::Center;
  box.verticalAlign = varkel_plugin_text::components::VerticalAlign::Center;
  box.centered = true;
  box.isEditing = true;
  box.needsLayout = true;
  return box;
}

// Copies the matches out first, so that callers can add and remove components or spawn entities
// without changing what is being iterated.
template <class T>
std::vector<std::pair<EntityId, T>> collect(VoskWorld& world) {
  std::vector<std::pair<EntityId, T>> found;
  world.each<T>([&](EntityId entity, T& value) { found.emplace_back(entity, value); });
  return found;
}

// Marks both kinds of geometry, so callers need not know which one the line carries.
void mark_geometry_changed(VoskWorld& world, EntityId line) {
  world.dirty.mark_component_changed<LineGeometry>(line);
  world.dirty.mark_component_changed<PolylineGeometry>(line);
}

bool is_being_edited(const TextBoxContent& box) { return box.isEditing || box.jsEditing; }

// Unicode's White_Space: the separators (Zs, Zl, Zp) and the controls tab to carriage return
// and next line.
bool is_white_space(utf8proc_int32_t c) {
  // These controls have the general category Cc, not a separator category, so the category test
  // below would miss them.
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  const auto category = utf8proc_category(c);
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

// Empty text is blank, as the loop does not run. Text is decoded one character at a time because
// white space such as U+3000 takes several bytes in UTF-8.
bool is_blank(std::string_view text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t c = -1;
    const utf8proc_ssize_t n = utf8proc_iterate(bytes, left, &c);
    // A byte that begins no character is something other than white space.
    if (n <= 0 || !is_white_space(c)) return false;
    bytes += n;
    left -= n;
  }
  return true;
}

// The parent link travels in the same command as the text's record, so the text is described as a
// child of the line from the start.
Json spawn_command(EntityId text, const Json& text_record, EntityId line) {
  return Json{{"type", "spawn"},
              {"entity", varkel_core::entity::to_json(text)},
              {"components", Json::array({text_record, Json{{"type", "parent"}, {"entity", varkel_core::entity::to_json(line)}}})}};
}

Json add_label_command(EntityId line, const Json& label_record) {
  return Json{{"type", "add_component"}, {"entity", varkel_core::entity::to_json(line)}, {"component", label_record}};
}

Json remove_label_command(EntityId line) {
  return Json{{"type", "remove_component"},
              {"entity", varkel_core::entity::to_json(line)},
              {"component_type", components::kLineLabelType}};
}

Json despawn_command(EntityId text) { return Json{{"type", "despawn"}, {"entity", varkel_core::entity::to_json(text)}}; }

// Reads the text as it stands in the world now, so it has to be called before the entity is
// despawned.
std::optional<Json> text_record(const VoskWorld& world, EntityId text) {
  return varkel_plugin_text::factory::TextBoxContentFactory{}.to_value(world, text);
}

void consume_double_clicks(VoskWorld& world) {
  for (const auto& [line, marker] : collect<LineDoubleClickMarker>(world)) {
    (void)world.remove<LineDoubleClickMarker>(line);
    if (world.get<LineLabel>(line) != nullptr) continue;
    const auto t = label_utils::project_onto_line(world, line, marker.point);
    if (!t) continue;
    // Dereferencing the point is sound because t holds a value: both calls look up the same two
    // geometry components, and nothing changes between them. The label starts at the point on the
    // line, not at the click itself.
    const auto point = label_utils::point_on_line(world, line, *t);
    world.put(line, PendingLineLabel{*point, *t});
  }
}

// Builds the text entity first, then the line's components that name it, and records the action
// last, once everything the record may read is in place.
EntityId create_label(VoskWorld& world, EntityId line, const PendingLineLabel& pending) {
  const EntityId text = world.spawn_empty();
  world.put(text, new_label_box());
  Transform placed;
  placed.position = pending.point;
  world.put(text, std::move(placed));
  // The box is centred on the text's own origin, from (-125, -17.5) to (125, 17.5), so the
  // position above is the middle of the label.
  world.put(text, BoundingBox{{-kLabelWidth / 2.0f, -kLabelHalfHeight}, {kLabelWidth / 2.0f, kLabelHalfHeight}});
  world.put(text, TextBoxLinks{});
  world.put(text, Parent{line});
  world.put(text, PreviewParentOnly{});
  world.put(text, ZIndex{1, varkel_core::components::z_index::kNormalLayer});

  const LineLabel label{text, std::clamp(pending.t, 0.0f, 1.0f), 0.0f, true};
  world.put(line, LineLabel{label});
  // The gap starts with a fixed half size of 10 both ways. It carries its own t, which later
  // placement prefers over the label's position.
  world.put(line, LineGap{kGapHalfSize, kGapHalfSize, text, pending.t, 0.0f});
  world.dirty.mark_component_changed<TextBoxContent>(text);
  mark_geometry_changed(world, line);
  world.put(line, InteractiveChanged{true});

  const auto text_json = text_record(world, text);
  // Without a record of the text there is nothing to spawn it from, so no action is appended,
  // though the label itself stays in the world.
  if (text_json) {
    const Json label_json = label_factory::label_record(label);
    // The order matters in both lists: forward spawns the text before the label that names it, and
    // inverse removes the label before the text goes.
    varkel_core::world_commit::append_world_commit_action(
        world, Json{{"forward", Json::array({spawn_command(text, *text_json, line), add_label_command(line, label_json)})},
                    {"inverse", Json::array({remove_label_command(line), despawn_command(text)})}});
  }
  return text;
}

// Every descendant of the entity, level by level, each once.
std::vector<EntityId> descendants(VoskWorld& world, EntityId root) {
  // Parent links point upwards, so one pass over them builds the lookup from parent to children
  // that the walk needs.
  std::multimap<EntityId, EntityId> children;
  world.each<Parent>([&](EntityId child, Parent& parent) { children.emplace(parent.entity, child); });
  std::vector<EntityId> found;
  // Starting with the root in the set means that a loop in the parent links ends the walk instead
  // of repeating it, and that the root is not listed as its own descendant.
  std::set<EntityId> seen{root};
  std::vector<EntityId> level{root};
  while (!level.empty()) {
    std::vector<EntityId> next;
    for (const EntityId entity : level) {
      const auto [first, last] = children.equal_range(entity);
      for (auto it = first; it != last; ++it) {
        if (!seen.insert(it->second).second) continue;
        found.push_back(it->second);
        next.push_back(it->second);
      }
    }
    level = std::move(next);
  }
  return found;
}

float distance_squared(Vec2 a, Vec2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The text's last edit may still wait for its quiet time: it is committed ahead of the
// removal, since after it the edit would name an entity that is gone.
void commit_waiting_edit(VoskWorld& world, EntityId text) {
  auto* waiting = world.resource_mut<DebouncedComponentCommits>();
  if (waiting == nullptr) return;
  const auto entry = std::ranges::find(waiting->pending, text, &std::pair<EntityId, PendingComponentCommit>::first);
  if (entry == waiting->pending.end()) return;
  // Moved out before the erase, which destroys the entry. Taking it off the list also keeps the
  // same edit from being committed again later.
  const PendingComponentCommit edit = std::move(entry->second);
  waiting->pending.erase(entry);
  // The action runs from the state saved when the edit began waiting to the text as it is now.
  geometry_helpers::push_set_component_action(world, text, edit.before, text_record(world, text));
}

}  // namespace

std::vector<EntityId> process_pending_line_labels(VoskWorld& world) {
  // Runs first, so that a click waiting at the start of the call has its label by the end of it.
  consume_double_clicks(world);
  std::vector<EntityId> created;
  for (const auto& [line, pending] : collect<PendingLineLabel>(world)) {
    (void)world.remove<PendingLineLabel>(line);
    created.push_back(create_label(world, line, pending));
  }
  return created;
}

// Returns whether anything was written, so the caller can skip further work for a label that is
// already in place. A text without a Transform counts as unchanged.
bool place_label_text(VoskWorld& world, EntityId text, Vec2 point, float angle) {
  auto* transform = world.get_mut<Transform>(text);
  if (transform == nullptr) return false;
  bool changed = false;
  // The tolerance bounds the squared distance here: a move of 0.03 gives 0.0009 and is ignored,
  // one of 0.04 gives 0.0016 and is written.
  if (distance_squared(transform->position, point) > kPlaceTolerance) {
    transform->position = point;
    changed = true;
  }
  if (std::abs(transform->rotation - angle) > kPlaceTolerance) {
    transform->rotation = angle;
    changed = true;
  }
  // Marked only on a real change, so repeated calls with the same placement leave the component
  // unmarked.
  if (changed) world.dirty.mark_component_changed<Transform>(text);
  return changed;
}

void sync_line_label_transform(VoskWorld& world, EntityId line) {
  const auto* found = world.get<LineLabel>(line);
  if (found == nullptr) return;
  // A copy, so that the label can still be read after the changes to the world below.
  const LineLabel label = *found;
  // The label names its text by id: the text may be gone, or not loaded yet.
  if (world.get<PreviewParentOnly>(label.text_entity) == nullptr) (void)world.insert(label.text_entity, PreviewParentOnly{});
  const auto* gap = world.get<LineGap>(line);
  // The gap's t wins while there is a gap; the label's stored position is the fallback.
  const float t = gap != nullptr ? gap->t : label.position;
  const auto [point, angle] = label_utils::label_placement(world, line, t, label.horizontal);
  if (!point) return;
  if (!place_label_text(world, label.text_entity, *point, angle)) return;
  // The children's own transforms keep their values, but they are marked because the text above
  // them has moved. The walk goes through all levels, so nested children are included.
  for (const EntityId child : descendants(world, label.text_entity)) {
    if (world.get<Transform>(child) != nullptr) world.dirty.mark_component_changed<Transform>(child);
  }
}

// Takes either the labelled line or a child of it, such as the text, and works out the line from
// that. Anything else is ignored.
void cleanup_empty_line_label(VoskWorld& world, EntityId entity) {
  EntityId line = entity;
  if (world.get<LineLabel>(entity) == nullptr) {
    const auto* parent = world.get<Parent>(entity);
    if (parent == nullptr || world.get<LineLabel>(parent->entity) == nullptr) return;
    line = parent->entity;
  }
  const LineLabel label = *world.get<LineLabel>(line);
  const EntityId text = label.text_entity;
  if (const auto* box = world.get<TextBoxContent>(text)) {
    // A label still being edited may be blank for the moment, so its line is noted in the resource
    // and nothing is removed yet. The resource is created when the first such line needs it.
    if (is_being_edited(*box)) {
      if (auto* pending = world.resource_mut<PendingLineLabelCleanup>()) {
        pending->lines.insert(line);
      } else {
        world.insert_resource(PendingLineLabelCleanup{{line}});
      }
      return;
    }
    // Any character other than white space keeps the label. If the text has no TextBoxContent at
    // all, this check is skipped and the label is removed.
    if (!is_blank(box->content.to_plain_text())) return;
  }
  commit_waiting_edit(world, text);
  const Json label_json = label_factory::label_record(label);
  Json inverse = Json::array();
  // Taken while the text still exists. The spawn goes in ahead of the label command, because the
  // label names the text.
  if (const auto text_json = text_record(world, text)) inverse.push_back(spawn_command(text, *text_json, line));
  inverse.push_back(add_label_command(line, label_json));
  varkel_core::world_commit::append_world_commit_action(
      world, Json{{"forward", Json::array({remove_label_command(line), despawn_command(text)})}, {"inverse", std::move(inverse)}});
  (void)world.remove<LineLabel>(line);
  (void)world.remove<LineGap>(line);
  // The children go before the text, while their link to it can still be followed.
  varkel_core::entity_utils::despawn_children(world, text);
  (void)world.despawn(text);
  // The gap has gone from the line, so its geometry is marked as changed just as it was when the
  // label was created.
  mark_geometry_changed(world, line);
}

}  // namespace varkel_plugin_line::labels
