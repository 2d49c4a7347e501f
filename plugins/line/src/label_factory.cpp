/*
 * Reads, writes and removes the label component that ties a text entity to a spot along a
 * connector. Reading a record also sets up what goes with the label: a LineGap on the line, a
 * PreviewParentOnly mark on the text and, if the text is loaded, its position and rotation. Label
 * and gap share the text id and the parameter, so they are updated together and removed together.
 * The remaining methods decide what happens to the text when its line is despawned or pasted.
 */
#include <varkel_plugin_line/label_factory.hpp>

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_line/label_utils.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_line::label_factory {
namespace {

using components::LineLabel;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::Parent;
using varkel_core::components::PreviewParentOnly;
using varkel_core::components::Transform;
using varkel_core::tagged_json::member;
using varkel_core::tagged_json::number_or;
using varkel_plugin_line_element::components::LineGap;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;

// A label's gap before the label gap system has measured its text.
constexpr float kInitialGapHalfSize = 10.0f;

// "textEntity" names an entity only as an unsigned number.
const Json* entity_id(const Json* value) { return value != nullptr && value->is_number_unsigned() ? value : nullptr; }

// The members a label reads, found in one walk over the record: its keys come in byte
// order, and "textEntity" is the last of them.
struct LabelMembers {
  // These pointers look into the record and stay null for absent keys, so the record must outlive
  // them unchanged.
  const Json* horizontal = nullptr;
  const Json* offset = nullptr;
  const Json* position = nullptr;
  const Json* text_entity = nullptr;
};

LabelMembers label_members(const Json& record) {
  LabelMembers out;
  if (!record.is_object()) return out;
  for (const auto& [name, value] : record.get_ref<const Json::object_t&>()) {
    const std::string_view key = name;
    if (key == "horizontal") {
      out.horizontal = &value;
    } else if (key == "offset") {
      out.offset = &value;
    } else if (key == "positionT") {
      out.position = &value;
    } else if (key == "textEntity") {
      out.text_entity = &value;
      break;
    }
  }
  return out;
}

}  // namespace

Json label_record(const LineLabel& label) {
  return Json{{"type", components::kLineLabelType},
              {"textEntity", label.text_entity.to_bits()},
              {"positionT", varkel_base::json::from_f32(label.position)},
              {"offset", varkel_base::json::from_f32(label.offset)},
              {"horizontal", label.horizontal}};
}

ComponentResult LineLabelFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const LabelMembers members = label_members(record);
  const Json* id = entity_id(members.text_entity);
  // Both id checks come before the first change to the world, so a refused id leaves the entity as
  // it was.
  if (id == nullptr) return std::unexpected(ComponentError::parse_error("Missing textEntity"));
  const auto text = EntityId::from_bits(id->get<std::uint64_t>());
  if (!text) return std::unexpected(ComponentError::parse_error("Invalid textEntity"));
  // A missing position means the middle of the line, and one outside the range is pulled in: 1.4
  // becomes 1.0. The offset is taken without limits, and horizontal stays true unless the record
  // holds a real boolean.
  LineLabel label{*text, std::clamp(number_or(members.position, 0.5f), 0.0f, 1.0f), number_or(members.offset, 0.0f),
                  true};
  if (const Json* horizontal = members.horizontal; horizontal != nullptr && horizontal->is_boolean()) {
    label.horizontal = horizontal->get<bool>();
  }
  // A new label comes with its gap in one step: connectors are read by the thousand.
  auto* gap = world.get_mut<LineGap>(entity);
  const bool new_gap = gap == nullptr;
  const auto inserted =
      new_gap ? world.insert_all(entity, LineLabel{label},
                                 LineGap{kInitialGapHalfSize, kInitialGapHalfSize, *text, label.position, 0.0f})
              : world.insert(entity, LineLabel{label});
  if (!inserted) {
    return std::unexpected(ComponentError::parse_error(
        fmt::format("Failed to insert line label: {}", varkel_core::world::to_string(inserted.error()))));
  }
  // The text the record names may not be loaded yet; the label's upkeep marks it when it is.
  (void)world.insert(*text, PreviewParentOnly{});
  if (new_gap) {
    // A new gap changes how the line is drawn. Both geometry types are marked, so the line's kind
    // need not be asked.
    world.dirty.mark_components_changed<LineGeometry, PolylineGeometry>(entity);
  } else if (gap = world.get_mut<LineGap>(entity); gap != nullptr) {
    gap->label = *text;
    gap->t = label.position;
  }
  const auto [point, angle] = label_utils::label_placement(world, entity, label.position, label.horizontal);
  // If no point comes back or the text has no Transform yet, the text is left alone, but the gap
  // below still takes the angle.
  if (auto* transform = world.get_mut<Transform>(*text); point && transform != nullptr) {
    transform->position = *point;
    transform->rotation = angle;
    world.dirty.mark_component_changed<Transform>(*text);
  }
  if (gap = world.get_mut<LineGap>(entity); gap != nullptr) gap->rotation = angle;
  return {};
}

ComponentResult LineLabelFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  (void)world.remove<LineLabel>(entity);
  (void)world.remove<LineGap>(entity);
  // Without its gap the line is drawn whole again, so it is marked as changed under either
  // geometry type.
  world.dirty.mark_component_changed<LineGeometry>(entity);
  world.dirty.mark_component_changed<PolylineGeometry>(entity);
  return {};
}

std::optional<Json> LineLabelFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* label = world.get<LineLabel>(entity);
  if (label == nullptr) return std::nullopt;
  return label_record(*label);
}

std::vector<EntityId> LineLabelFactory::linked_entities_on_despawn(VoskWorld& world, EntityId entity) const {
  const auto* label = world.get<LineLabel>(entity);
  if (label == nullptr) return {};
  const auto* parent = world.get<Parent>(label->text_entity);
  // The text goes down with the line only when it is a text box whose Parent is this very line. An
  // entity that the label merely names survives.
  if (parent == nullptr || parent->entity != entity ||
      world.get<varkel_plugin_text::components::TextBoxContent>(label->text_entity) == nullptr) {
    return {};
  }
  return {label->text_entity};
}

// With a map entry from 7 to 12, a record naming 7 comes out naming 12. False means the text was
// not pasted along with the line; a record without a usable id is passed unchanged.
bool LineLabelFactory::remap_pasted_refs(Json& record, const PasteIdMap& paste_ids) const {
  const Json* id = entity_id(member(record, "textEntity"));
  if (id == nullptr) return true;
  const auto found = paste_ids.find(id->get<std::uint64_t>());
  if (found == paste_ids.end()) return false;
  record["textEntity"] = found->second.to_bits();
  return true;
}

}  // namespace varkel_plugin_line::label_factory
