/*
 * Answers the questions a plugin is asked about mind-map nodes: which entities belong to it, what
 * options, bounds and handles they have, and when a selection needs a refresh. Almost every answer
 * starts with a lookup of MindMapNode, and an entity without it is skipped or gets an empty
 * result. Options go out as Json through get_options and come back as a partial Json through
 * update_selection, which writes the component, marks it dirty and recomputes the bounds. Text
 * edits arrive separately through reconcile_after_selection_update. The refresh checks read the
 * dirty sets that such changes fill.
 */
#include <varkel_plugin_mind_map/descriptor.hpp>

#include <algorithm>
#include <memory>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_plugin_mind_map/bounds.hpp>
#include <varkel_plugin_mind_map/components.hpp>
#include <varkel_plugin_mind_map/factory.hpp>
#include <varkel_plugin_mind_map/layout.hpp>
#include <varkel_plugin_mind_map/node_upkeep.hpp>
#include <varkel_plugin_mind_map/render_plugin.hpp>
#include <varkel_plugin_mind_map/sizing.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/ui_json.hpp>

namespace varkel_plugin_mind_map {
namespace {

using components::MindMapNode;
using varkel_base::json::from_f32;
using varkel_core::component_type::key_of;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_text::components::TextBoxContent;

Json point(float x, float y) { return Json{{"x", from_f32(x)}, {"y", from_f32(y)}}; }

// Adds mind-map details to the Json that the text plugin builds for a label. Every fixed length is
// multiplied by the map scale s, derived from the node's font size, so that the editor's box grows
// with the node.
Json text_options(const VoskWorld& world, EntityId entity, const MindMapNode& node, const TextBoxContent& label) {
  const float s = layout::map_scale(node.font_size);
  const auto* fonts = sizing::font_manager(world);
  Json text = varkel_plugin_text::ui_json::build_text_ui_json(label, fonts);
  // The anchor is the text edge that stays put while the box grows, on the side facing the parent:
  // a Left node holds its end and a Right node its start. Up, Down and a node with no side grow
  // from the centre.
  const std::string_view anchor = node.side == components::Side::Left    ? "end"
                                  : node.side == components::Side::Right ? "start"
                                                                         : "center";
  // The width limit leaves out both horizontal insets: 44 is twice the insetX of 22, so at s = 1
  // the text may take 360 - 44 = 316 units. Change these three numbers together.
  text["editingLayout"] = Json{
      {"nativeCaret", true},
      {"autoGrow", Json{{"maxBoxWidth", from_f32(360.0f * s - 44.0f * s)},
                        {"anchor", anchor},
                        {"wrapAtMax", true},
                        {"hugWrappedLines", true},
                        {"speculativeWidth", false},
                        {"speculativeHeight", false}}},
      {"chrome", Json{{"kind", "tinted-shape"},
                      {"shape", components::as_str(node.shape)},
                      {"accent", node.branch_color},
                      {"insetX", from_f32(22.0f * s)},
                      {"insetY", from_f32(10.0f * s)},
                      {"cornerRadius", from_f32(18.0f * s)},
                      {"stroke", Json{{"relativeToMinSize", 0.045}, {"min", from_f32(2.0f * s)},
                                      {"max", from_f32(4.0f * s)}}}}}};
  // Switches off these text controls for a node's label.
  text["controls"] = Json{{"fontSize", false},      {"alignment", false},       {"verticalAlign", false},
                          {"lineHeight", false},    {"textDirection", false},   {"backgroundColor", false},
                          {"boxFill", false}};
  // The world box needs a Transform, and the key is left out without one. Offset and size are both
  // scaled, then moved: offset 10, scale 2, position 100 and width 50 give a centre of 120 and a
  // range from 70 to 170. Rotation is not applied. A label without a height counts as one font
  // size high.
  if (const auto* transform = world.get<Transform>(entity)) {
    const float cx = label.contentOffset.first * transform->scale.x + transform->position.x;
    const float cy = label.contentOffset.second * transform->scale.y + transform->position.y;
    const float hw = label.width / 2.0f * transform->scale.x;
    const float hh = label.height.value_or(label.fontSize) / 2.0f * transform->scale.y;
    text["textWorldBounds"] = Json{{"min", point(cx - hw, cy - hh)}, {"max", point(cx + hw, cy + hh)}};
  }
  return text;
}

// Reads an enum option by handing its string to the given parse function. A missing key and a
// value that is not a string both give nullopt, which update_selection takes as "leave this field
// alone".
template <class E>
std::optional<E> parsed(const Json& update, std::string_view key, std::optional<E> (*parse)(std::string_view)) {
  const auto found = update.find(key);
  if (found == update.end() || !found->is_string()) return std::nullopt;
  return parse(found->get_ref<const std::string&>());
}

// True when at least one listed entity is a mind-map node and had one of the given component types
// change. Changes on other entities in the list do not count.
bool any_changed(const VoskWorld& world, std::span<const EntityId> entities,
                 std::initializer_list<varkel_core::component_type::Key> types) {
  const auto changed = world.dirty.entities_for_components(types);
  return std::ranges::any_of(entities, [&](EntityId e) {
    return world.get<MindMapNode>(e) != nullptr && changed.contains(e);
  });
}

}  // namespace

// Picks the resize handles for a selection. An empty one, or one holding anything but mind-map
// nodes, gives nullopt, which differs from kNoHandles: the latter is a definite answer for several
// nodes that do not form one whole map.
std::optional<HandleMode> handle_mode_for(const VoskWorld& world, std::span<const EntityId> selection) {
  if (selection.empty()) return std::nullopt;
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> roots;
  for (const EntityId entity : selection) {
    const auto* node = world.get<MindMapNode>(entity);
    if (node == nullptr) return std::nullopt;
    roots.insert(node->root);
  }
  if (selection.size() == 1) return kCornerHandles;
  // Several nodes get all handles just when they cover their entire map. With a map of five nodes,
  // selecting all five gives kAllHandles and selecting four gives kNoHandles, as does a selection
  // spread over two maps.
  if (roots.size() == 1) {
    const EntityId root = *roots.begin();
    boost::unordered_flat_set<EntityId, std::hash<EntityId>> chosen(selection.begin(), selection.end());
    bool whole = true;
    world.each<MindMapNode>([&](EntityId entity, const MindMapNode& node) {
      if (node.root == root && !chosen.contains(entity)) whole = false;
    });
    if (whole) return kAllHandles;
  }
  return kNoHandles;
}

std::string_view MindMapPluginDescriptor::id() const { return renderer::kPluginId; }

bool MindMapPluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<MindMapNode>(entity) != nullptr;
}

// Builds the options from the node component and adds "text" when the entity has a label. A node
// without a side reports null, so the key is present either way.
std::optional<Json> MindMapPluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  const auto* node = world.get<MindMapNode>(entity);
  if (node == nullptr) return std::nullopt;
  Json out{{"mindmap", Json{{"shape", components::as_str(node->shape)},
                            {"branchColor", node->branch_color},
                            {"side", node->side ? Json(components::as_str(*node->side)) : Json(nullptr)},
                            {"isRoot", node->is_root()},
                            {"direction", components::as_str(node->direction)},
                            {"auto", node->auto_layout},
                            {"connectorStyle", components::as_str(node->connector_style)}}}};
  if (const auto* label = world.get<TextBoxContent>(entity)) out["text"] = text_options(world, entity, *node, *label);
  return out;
}

Capabilities MindMapPluginDescriptor::get_capabilities(VoskWorld& world, EntityId entity) const {
  if (world.get<MindMapNode>(entity) == nullptr) return {};
  return {Capability::Text};
}

void MindMapPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::MindMapNodeFactory>());
}

// The matcher applies the same test as owns_entity, so the bounds provider is consulted for
// exactly the entities this plugin owns. The provider is built with the descriptor's clock_.
void MindMapPluginDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  bounds.register_matcher(
      [](const VoskWorld& world, EntityId entity) { return world.get<MindMapNode>(entity) != nullptr; },
      std::make_shared<const bounds::MindMapNodeBoundsProvider>(clock_));
}

// Applies a partial update: keys that are absent or of the wrong type leave their field as it was,
// and an update that is not an object does nothing. One update may cover a mixed selection, as
// other entities are skipped.
void MindMapPluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& update) const {
  if (!update.is_object()) return;
  const auto title = update.find("title");
  const auto colour = update.find("branchColor");
  const auto automatic = update.find("auto");
  // The enum options are parsed once, before the loop, since they are the same for every entity.
  const auto shape = parsed(update, "shape", &components::shape_from_str);
  const auto direction = parsed(update, "direction", &components::direction_from_str);
  const auto style = parsed(update, "connectorStyle", &components::connector_style_from_str);
  for (const EntityId entity : entities) {
    auto* node = world.get_mut<MindMapNode>(entity);
    if (node == nullptr) continue;
    bool applied = false;
    if (title != update.end() && title->is_string()) node->title = title->get<std::string>(), applied = true;
    if (shape) node->shape = *shape, applied = true;
    // An empty colour is ignored, so a node keeps the one it has.
    if (colour != update.end() && colour->is_string() && !colour->get_ref<const std::string&>().empty()) {
      node->branch_color = colour->get<std::string>();
      applied = true;
    }
    // Direction, automatic layout and connector style belong to the whole map and are kept on its
    // root. On a child these keys change nothing, and if they are the only keys sent the child is
    // not marked dirty.
    if (node->is_root()) {
      if (direction) node->direction = *direction, applied = true;
      if (automatic != update.end() && automatic->is_boolean()) node->auto_layout = automatic->get<bool>(), applied = true;
      if (style) node->connector_style = *style, applied = true;
    }
    // Without a real write there is no dirty mark, which spares the systems that react to one
    // needless work.
    if (!applied) continue;
    world.dirty.mark_component_changed<MindMapNode>(entity);
    sizing::recompute_bounds(world, entity);
  }
}

void MindMapPluginDescriptor::reconcile_after_selection_update(VoskWorld& world, Entities entities,
                                                               std::string_view key) const {
  if (key != "text") return;
  for (const EntityId entity : entities) {
    // Nodes whose label content did not change are passed over, so a text update on a large
    // selection touches just the edited ones.
    if (world.get<MindMapNode>(entity) == nullptr || !node_upkeep::label_content_changed(world, entity)) continue;
    node_upkeep::sync_label(world, entity);
    sizing::recompute_bounds(world, entity);
    if (world.get<components::MindMapInitialHeightValidation>(entity) != nullptr) {
      (void)world.remove<components::MindMapInitialHeightValidation>(entity);
    }
    (void)node_upkeep::label_content_changed(world, entity);
    node_upkeep::sync_follower(world, entity);
  }
}

bool MindMapPluginDescriptor::select_selection_needs_refresh(varkel_core::tools::ToolContext& ctx,
                                                             Entities entities) const {
  return any_changed(ctx.world, entities, {key_of<Transform>(), key_of<BoundingBox>(), key_of<MindMapNode>()});
}

std::optional<HandleMode> MindMapPluginDescriptor::select_selection_handle_mode(varkel_core::tools::ToolContext& ctx,
                                                                                Entities entities) const {
  return handle_mode_for(ctx.world, entities);
}

// Returns false only if each mind-map node in the list has a label that is being edited and
// nothing relevant changed. A node that is merely selected asks for a refresh on each call. A list
// without mind-map nodes gives false.
bool MindMapPluginDescriptor::host_selection_needs_frame_refresh(VoskWorld& world, Entities entities) const {
  const auto changed = world.dirty.entities_for_components(
      {key_of<Transform>(), key_of<BoundingBox>(), key_of<MindMapNode>(), key_of<TextBoxContent>()});
  for (const EntityId entity : entities) {
    if (world.get<MindMapNode>(entity) == nullptr) continue;
    const auto* label = world.get<TextBoxContent>(entity);
    if (label == nullptr || !label->isEditing || changed.contains(entity)) return true;
    if (world.dirty.all_changed) return true;
  }
  return false;
}

}  // namespace varkel_plugin_mind_map
