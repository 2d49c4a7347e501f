/*
 * Converts mind-map nodes between Json records and entity components, and repairs the links
 * between nodes when part of a map is pasted. read_node replaces or clamps unusable fields, so
 * add_to_entity can spread plain values over the node, Transform, BoundingBox and ZIndex. to_value
 * gathers them again through write_node, whose keys must therefore match those read_node looks
 * for. In a paste, adjust_pasted_records has to run before remap_pasted_refs, because it compares
 * parents by their copied ids.
 */
#include <varkel_plugin_mind_map/factory.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <fmt/format.h>

#include <varkel_base/try.hpp>
#include <varkel_core/component_refs.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_mind_map::factory {
namespace {

using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::NoRotation;
using varkel_core::components::SkipTextScaleBake;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;
using namespace components;

// The returned view points into the record's own string, so it is valid only while that record
// lives unchanged. read_node copies it into the node at once.
std::optional<std::string_view> text_of(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_ref<const std::string&>());
}

// Accepts just an unsigned JSON number, so a negative number, a fraction or a string reads as no
// id.
std::optional<EntityId> id_of(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  return EntityId::from_bits(value->get<std::uint64_t>());
}

// Any JSON integer, its low 32 bits taken as a signed value.
std::int32_t int32_or_zero(const Json& record, std::string_view key) {
  // Unsigned numbers are read as such, because values above the int64 range would not fit
  // otherwise. Wrapping keeps the low bits: 4294967295 becomes -1 and 4294967296 becomes 0.
  // Fractions and missing keys give 0.
  const Json* value = member(record, key);
  if (value == nullptr || !value->is_number_integer()) return 0;
  const auto bits = value->is_number_unsigned() ? value->get<std::uint64_t>()
                                                : static_cast<std::uint64_t>(value->get<std::int64_t>());
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

// A non-finite size reads as the default, a size below 1 as 1: an inverted or infinite box
// would break hit tests and the layout.
float size_or(const Json& record, std::string_view key, float fallback) {
  const float value = varkel_core::tagged_json::number_or(record, key, fallback);
  if (!std::isfinite(value)) return fallback;
  return std::fmax(value, 1.0f);
}

// Zero, negative and non-finite sizes fall back to the base size, while a usable size outside the
// allowed range is clamped to its nearer end. Writing the test as !(value > 0) also catches NaN.
float font_size_of(const Json& record) {
  const float value = varkel_core::tagged_json::number_or(record, "fontSize", kBaseFontSize);
  if (!(value > 0.0f) || !std::isfinite(value)) return kBaseFontSize;
  return std::clamp(value, kMinFontSize, kMaxFontSize);
}

// An array that is too short or holds something other than a number gives 0 for that element.
float element_or_zero(const Json& array, std::size_t i) {
  return i < array.size() && array[i].is_number() ? static_cast<float>(array[i].get<double>()) : 0.0f;
}

// Inserts a component and turns a refusal into a ComponentError that names the component through
// `what`.
template <class T>
ComponentResult insert_or(VoskWorld& world, EntityId entity, T value, std::string_view what) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) {
    return std::unexpected(ComponentError::parse_error(
        fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(inserted.error()))));
  }
  return {};
}

// Checks first, so that removing a component the entity does not have is not attempted.
template <class T>
void remove_if_present(VoskWorld& world, EntityId entity) {
  if (world.get<T>(entity) != nullptr) (void)world.remove<T>(entity);
}

}  // namespace

// Builds a complete node from whatever the record holds. It has no failure path: each unusable
// field gets a default instead.
ReadNode read_node(const Json& record, EntityId self) {
  ReadNode out;
  MindMapNode& node = out.node;
  node.title = std::string(text_of(record, "title").value_or(""));
  node.parent = id_of(record, "parent");
  // A record without a root makes the node the root of its own map, which is why the entity's id
  // is passed in.
  node.root = id_of(record, "root").value_or(self);
  if (const auto side = text_of(record, "side")) node.side = side_from_str(*side);
  node.width = size_or(record, "width", kDefaultWidth);
  node.height = size_or(record, "height", kDefaultHeight);
  node.font_size = font_size_of(record);
  node.order = int32_or_zero(record, "order");
  const Json* collapsed = member(record, "collapsed");
  node.collapsed = collapsed != nullptr && collapsed->is_boolean() && collapsed->get<bool>();
  if (const auto colour = text_of(record, "branchColor"); colour && !colour->empty()) node.branch_color = *colour;
  if (const auto shape = text_of(record, "shape")) node.shape = shape_from_str(*shape).value_or(NodeShape::Rounded);
  if (const auto direction = text_of(record, "direction")) {
    node.direction = direction_from_str(*direction).value_or(LayoutDirection::Horizontal);
  }
  const Json* automatic = member(record, "auto");
  // Automatic layout is on unless the record holds a plain false, whereas `collapsed` above needs
  // a plain true.
  node.auto_layout = automatic == nullptr || !automatic->is_boolean() || automatic->get<bool>();
  if (const auto style = text_of(record, "connectorStyle")) {
    node.connector_style = connector_style_from_str(*style).value_or(ConnectorStyle::Curved);
  }
  // An array under "position" wins over "x" and "y", even when it is short: [10] reads as x = 10,
  // y = 0 and the separate keys are not consulted.
  if (const Json* position = member(record, "position"); position != nullptr && position->is_array()) {
    out.x = element_or_zero(*position, 0);
    out.y = element_or_zero(*position, 1);
  } else {
    out.x = varkel_core::tagged_json::number_or(record, "x", 0.0f);
    out.y = varkel_core::tagged_json::number_or(record, "y", 0.0f);
  }
  out.z = int32_or_zero(record, "zIndex");
  return out;
}

// Writes the record that read_node understands. Parent, side and a zero zIndex are left out, since
// a missing key reads back as none or 0.
Json write_node(const MindMapNode& node, float x, float y, std::int32_t z) {
  Json out{{"type", kNodeType},
           {"title", node.title},
           {"root", node.root.to_bits()},
           {"order", node.order},
           {"collapsed", node.collapsed},
           {"branchColor", node.branch_color},
           {"shape", as_str(node.shape)},
           {"width", from_f32(node.width)},
           {"height", from_f32(node.height)},
           {"fontSize", from_f32(node.font_size)},
           {"x", from_f32(x)},
           {"y", from_f32(y)},
           {"direction", as_str(node.direction)},
           {"auto", node.auto_layout},
           {"connectorStyle", as_str(node.connector_style)}};
  if (node.parent) out["parent"] = node.parent->to_bits();
  if (node.side) out["side"] = as_str(*node.side);
  if (z != 0) out["zIndex"] = z;
  return out;
}

// Sets up every component a node needs, for a new entity and, through set_on_entity, for an
// existing one.
ComponentResult MindMapNodeFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  ReadNode read = read_node(record, entity);
  // An entity that already has a Transform keeps it, so the x and y of the record count just for
  // one without a position.
  if (world.get<Transform>(entity) == nullptr) {
    Transform placed;
    placed.position = {read.x, read.y};
    VARKEL_TRY(insert_or(world, entity, placed, "transform"));
  }
  // Size and parent are taken before the node is moved into the world, because read.node must not
  // be read after that.
  const float w = read.node.width;
  const float h = read.node.height;
  const bool child = read.node.parent.has_value();
  VARKEL_TRY(insert_or(world, entity, std::move(read.node), "mind-map node"));
  // The box is centred on the entity's origin, so the Transform's position is the centre of the
  // node: 200 by 60 gives (-100, -30) to (100, 30).
  VARKEL_TRY(insert_or(world, entity, BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}}, "bounds"));
  VARKEL_TRY(insert_or(world, entity, ZIndex{read.z, varkel_core::components::z_index::kNormalLayer}, "zIndex"));
  // Only a root carries the ElementMarker. Removing it here matters when an existing root is given
  // a parent, and should_auto_mark_element follows the same rule.
  if (child) {
    remove_if_present<ElementMarker>(world, entity);
  } else if (world.get<ElementMarker>(entity) == nullptr) {
    world.put(entity, ElementMarker{});
  }
  if (const auto* type = world.get<EntityType>(entity); type == nullptr || type->kind != kEntityKind) {
    world.put(entity, EntityType{std::string(kEntityKind)});
  }
  world.put(entity, SkipTextScaleBake{});
  world.put(entity, NoRotation{});
  return {};
}

ComponentResult MindMapNodeFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  return add_to_entity(world, entity, record);
}

ComponentResult MindMapNodeFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  remove_if_present<MindMapNode>(world, entity);
  remove_if_present<Transform>(world, entity);
  remove_if_present<BoundingBox>(world, entity);
  remove_if_present<ZIndex>(world, entity);
  remove_if_present<ElementMarker>(world, entity);
  return {};
}

// Needs both node and Transform, otherwise there is no record. A label's current plain text
// replaces the stored title in the output, while the node component itself is not changed.
std::optional<Json> MindMapNodeFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* node = world.get<MindMapNode>(entity);
  const auto* transform = world.get<Transform>(entity);
  if (node == nullptr || transform == nullptr) return std::nullopt;
  const auto* z = world.get<ZIndex>(entity);
  Json out = write_node(*node, transform->position.x, transform->position.y, z != nullptr ? z->value : 0);
  if (const auto* label = world.get<varkel_plugin_text::components::TextBoxContent>(entity)) {
    out["title"] = label->content.to_plain_text();
  }
  return out;
}

// Lists the direct children only. Deeper descendants turn up when the same question is asked of
// each child.
std::vector<EntityId> MindMapNodeFactory::linked_entities_on_despawn(VoskWorld& world, EntityId entity) const {
  std::vector<EntityId> children;
  world.each<MindMapNode>([&](EntityId id, const MindMapNode& node) {
    if (node.parent == entity) children.push_back(id);
  });
  return children;
}

bool MindMapNodeFactory::should_auto_mark_element(VoskWorld& world, EntityId entity) const {
  const auto* node = world.get<MindMapNode>(entity);
  return node != nullptr && node->is_root();
}

// Makes each pasted fragment a map that stands by itself. Suppose 5 hangs under 2, 7 under 5 and 9
// under 7, and 5, 7 and 9 are copied: 5 loses its parent and side, and all three get 5 as root.
void MindMapNodeFactory::adjust_pasted_records(
    std::span<const varkel_core::component_registry::PastedEntity> paste) const {
  // The copied nodes by the id they were copied from, with the parent each names.
  struct Copied {
    Json* record;
    std::optional<std::uint64_t> parent;
  };
  boost::unordered_flat_map<std::uint64_t, Copied> copied;
  for (const auto& entity : paste) {
    if (!entity.source || entity.records == nullptr) continue;
    for (Json& record : *entity.records) {
      if (varkel_core::tagged_json::record_type(record) != kNodeType) continue;
      const Json* parent = member(record, "parent");
      // emplace keeps the first node record met for a source id. The parent is stored separately,
      // so erasing it from a record below does not disturb later walks up the chain.
      copied.emplace(*entity.source,
                     Copied{&record, parent != nullptr && parent->is_number_unsigned()
                                         ? std::optional(parent->get<std::uint64_t>())
                                         : std::nullopt});
    }
  }
  // Climbs from a copied node to the highest ancestor that was copied too. copied.at cannot fail
  // here: the walk starts at a key of the map and moves on only to ids the map contains.
  const auto top_of = [&](std::uint64_t source) -> std::optional<std::uint64_t> {
    boost::unordered_flat_set<std::uint64_t> seen;
    std::uint64_t at = source;
    for (;;) {
      if (!seen.insert(at).second) return std::nullopt;  // a looping chain: left as it is
      const auto& parent = copied.at(at).parent;
      if (!parent || !copied.contains(*parent)) return at;
      at = *parent;
    }
  };
  for (auto& [source, node] : copied) {
    const auto top = top_of(source);
    if (!top) continue;
    // The top node's parent was not copied, so the link would lead out of the paste. The side goes
    // with it, as it describes the place relative to that parent.
    if (*top == source && node.parent) {
      node.record->erase("parent");
      node.record->erase("side");
    }
    // Still the copied id: remap_pasted_refs turns it into the pasted entity's.
    (*node.record)["root"] = *top;
  }
}

bool MindMapNodeFactory::remap_pasted_refs(Json& record, const PasteIdMap& paste_ids) const {
  const auto fields = ref_fields();
  varkel_core::component_refs::translate_component_refs(record, fields,
                                                        varkel_core::component_refs::paste_mapping(paste_ids));
  return true;
}

}  // namespace varkel_plugin_mind_map::factory
