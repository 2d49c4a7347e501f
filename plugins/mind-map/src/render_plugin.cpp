/*
 * Keeps all mind maps of the world up to date, doing as little per update as the change marks
 * allow. An update is skipped when nothing relevant changed, handles just the changed nodes when
 * the trees kept their shape, and otherwise goes through every node. In both kinds of pass the
 * nodes are visited first, which settles labels, sizes and bodies; then the affected maps are laid
 * out, and connectors and badges come last because they depend on the final positions. The hidden
 * set, the tree structure and the obstacle boxes stay in the plugin between updates, and a partial
 * pass relies on them.
 */
#include <varkel_plugin_mind_map/render_plugin.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_plugin_mind_map/components.hpp>
#include <varkel_plugin_mind_map/connectors.hpp>
#include <varkel_plugin_mind_map/hover.hpp>
#include <varkel_plugin_mind_map/layout.hpp>
#include <varkel_plugin_mind_map/node_upkeep.hpp>
#include <varkel_plugin_mind_map/sizing.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>

namespace varkel_plugin_mind_map::renderer {
namespace {

using components::MindMapHidden;
using components::MindMapInitialHeightValidation;
using components::MindMapNode;
using varkel_core::component_type::key_of;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::ZOrder;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;
using varkel_plugin_text::components::TextLayoutSignature;
using varkel_plugin_text_element::font_manager::FontManager;

// Collected up front, so callers can add and remove components without changing the world in the
// middle of an iteration.
std::vector<EntityId> node_entities(VoskWorld& world) {
  std::vector<EntityId> nodes;
  world.each<MindMapNode>([&](EntityId entity, const MindMapNode&) { nodes.push_back(entity); });
  return nodes;
}

// Nodes whose parent no longer exists go with everything parented to them. Their own
// children are found at a later pass.
void cleanup_orphans(VoskWorld& world) {
  // Despawning waits until the iteration is over. Nodes without a parent are roots and are never
  // orphans.
  std::vector<EntityId> orphans;
  world.each<MindMapNode>([&](EntityId entity, const MindMapNode& node) {
    if (node.parent && !world.contains(*node.parent)) orphans.push_back(entity);
  });
  for (const EntityId orphan : orphans) varkel_core::entity_utils::despawn_with_children(world, orphan);
}

// Has to be asked before sync_label, which copies the title into the label and so removes the
// difference. A label being edited never counts, since its text may be ahead of the title.
bool title_differs(const VoskWorld& world, EntityId node) {
  const auto* value = world.get<MindMapNode>(node);
  const auto* label = world.get<TextBoxContent>(node);
  return value != nullptr && label != nullptr && !label->isEditing && label->content.to_plain_text() != value->title;
}

// Once per label, after fonts have loaded: a first layout taller than the stored height
// grows the node.
void initial_height_check(VoskWorld& world, EntityId node, FontManager& fonts) {
  const float s = layout::node_scale(world, node);
  const float f = components::kBaseFontSize * s;
  const auto* label = world.get<TextBoxContent>(node);
  const float c = label != nullptr && label->layoutCache ? label->layoutCache->content_height : 0.0f;
  const float p = label != nullptr ? label->padding : std::fmax(1.0f, 0.08f * f);
  // The text counts as at least one line: at font size 18 the padding is 1.44, so the minimum is
  // 18 + 2.88 = 20.88 before the extra height is added.
  const float h = std::fmax(c, f + 2.0f * p) + node_upkeep::kExtraHeight * s;
  auto* value = world.get_mut<MindMapNode>(node);
  // The node only grows here, and only past a slack: more than 1 at scale 1, and never less than
  // 0.5 at small scales.
  if (value != nullptr && h > value->height + std::fmax(s, 0.5f)) {
    value->height = h;
    if (auto* editable = world.get_mut<TextBoxContent>(node)) {
      // The reverse of the sum above: the label gets the node's height without the extra part.
      editable->height = std::fmax(1.0f, h - node_upkeep::kExtraHeight * s);
      editable->needsLayout = true;
      (void)varkel_plugin_text::system::sync_textbox(node, world, fonts);
    }
  }
  (void)world.remove<MindMapInitialHeightValidation>(node);
}

// True while a node with a visible title has no usable text layout yet, for instance because its
// font is still loading. Such a node keeps settled_ false, and with it the next updates on the
// full pass. A blank title never counts, or an empty node would keep the map from ever settling.
bool pending(const VoskWorld& world, EntityId node) {
  const auto* value = world.get<MindMapNode>(node);
  if (value == nullptr) return false;
  const auto first = value->title.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return false;
  const auto* label = world.get<TextBoxContent>(node);
  return label == nullptr || !label->layoutCache || label->layoutCache->content_height < 1.0f;
}

// The roots of the nodes' maps.
layout::EntitySet roots_of(const VoskWorld& world, const std::vector<EntityId>& nodes) {
  // A set, so a map with several changed nodes is laid out once.
  layout::EntitySet roots;
  for (const EntityId node : nodes) {
    if (const auto* value = world.get<MindMapNode>(node)) roots.insert(value->root);
  }
  return roots;
}

}  // namespace

// Tells whether the whole update can be skipped. The cheap look at the change marks comes first;
// the walk over all nodes is reached only when no node was marked.
bool MindMapPlugin::quiet(VoskWorld& world, bool loading, bool was_loading) {
  if (world.dirty.all_changed || !world.dirty.despawned.empty()) return false;
  const auto changed = world.dirty.entities_for_components({key_of<Transform>(), key_of<MindMapNode>(),
                                                            key_of<TextBoxContent>()});
  // The same components also sit on entities outside mind maps, and their changes do not matter
  // here.
  if (std::ranges::any_of(changed, [&](EntityId e) { return world.get<MindMapNode>(e) != nullptr; })) return false;
  // The update right after loading ends still has to run, as labels can then be laid out with
  // their real fonts.
  if (loading || was_loading || !settled_) return false;
  // Nothing was recorded since every node was last seen drawn or hidden: they still are.
  if (drawn_at_marks_ == world.dirty.marks()) return true;
  bool all_drawn = true;
  world.each<MindMapNode>([&](EntityId entity, const MindMapNode&) {
    // A node with neither geometry nor the hidden marker has not been through visit yet.
    if (all_drawn && world.get<varkel_plugin_shape_element::components::Geometry>(entity) == nullptr &&
        world.get<MindMapHidden>(entity) == nullptr) {
      all_drawn = false;
    }
  });
  // Remembered so that the next quiet update can answer without walking the nodes.
  if (all_drawn) drawn_at_marks_ = world.dirty.marks();
  return all_drawn;
}

// Returns the changed nodes, or nullopt when only a full pass will do. An empty list is a valid
// answer and still leads to a partial pass.
std::optional<std::vector<EntityId>> MindMapPlugin::changed_only(VoskWorld& world, bool loading,
                                                                 bool was_loading) const {
  // Before the first full pass structure_ is empty, and after an unsettled one there are labels
  // that need a visit without having been marked.
  if (!known_ || !settled_ || loading || was_loading || world.dirty.all_changed || !world.dirty.despawned.empty()) {
    return std::nullopt;
  }
  std::vector<EntityId> nodes;
  for (const EntityId entity : world.dirty.entities_for_components(
           {key_of<Transform>(), key_of<MindMapNode>(), key_of<TextBoxContent>()})) {
    const auto* node = world.get<MindMapNode>(entity);
    if (node == nullptr) continue;
    const auto known = structure_.find(entity);
    // An unknown node is new. A different parent, root or collapsed flag can change which nodes
    // are hidden and which connectors exist, and a partial pass does not work those out again.
    if (known == structure_.end() || known->second != Structure{node->parent, node->root, node->collapsed}) {
      return std::nullopt;
    }
    nodes.push_back(entity);
  }
  // Gives a fixed order of visits, whatever order the change marks come in.
  std::ranges::sort(nodes);
  return nodes;
}

void MindMapPlugin::update_world(VoskWorld& world, std::span<const EntityId> /*entities*/, double /*now_ms*/) {
  FontManager* fonts = sizing::font_manager(world);
  const bool loading = fonts != nullptr && fonts->is_any_loading();
  const bool was_loading = fonts_were_loading_;
  // Stored before the early return, so a skipped update also counts as the previous one.
  fonts_were_loading_ = loading;
  if (quiet(world, loading, was_loading)) return;
  // The passes below write to the world, so the remembered marks no longer describe a checked
  // state.
  drawn_at_marks_.reset();
  if (auto changed = changed_only(world, loading, was_loading)) {
    partial_pass(world, *changed, loading);
  } else {
    full_pass(world, loading);
  }
}

// Brings one node up to date and returns whether its text is still pending. Hidden nodes return
// false, so they never delay settling. visibility_changed is only ever set, never cleared, so one
// flag can gather the result of many visits.
bool MindMapPlugin::visit(VoskWorld& world, EntityId node, bool loading, bool& visibility_changed) const {
  if (hidden_.contains(node)) {
    // sync_node_body puts the bounds back once the node is visible again.
    if (world.get<BoundingBox>(node) != nullptr) (void)world.remove<BoundingBox>(node);
    if (world.get<MindMapHidden>(node) == nullptr) {
      world.put(node, MindMapHidden{});
      visibility_changed = true;
    }
    node_upkeep::hide_node_text(world, node);
    return false;
  }
  if (world.get<MindMapHidden>(node) != nullptr) {
    (void)world.remove<MindMapHidden>(node);
    visibility_changed = true;
    // The text pieces were despawned when the node was hidden. Dropping the signature and asking
    // for a layout gets them built again.
    if (world.get<TextBoxLinks>(node) != nullptr) {
      if (world.get<TextLayoutSignature>(node) != nullptr) (void)world.remove<TextLayoutSignature>(node);
      if (auto* label = world.get_mut<TextBoxContent>(node)) label->needsLayout = true;
      world.dirty.mark_component_changed<TextBoxContent>(node);
    }
  }
  FontManager* fonts = sizing::font_manager(world);
  const bool differs = title_differs(world, node);
  node_upkeep::sync_label(world, node);
  // Called on every visit to a visible node, also when the title differs, so the stored signature
  // stays current and the same change is not reported again at the next visit.
  const bool changed = node_upkeep::label_content_changed(world, node);
  const auto drop_validation = [&] {
    if (world.get<MindMapInitialHeightValidation>(node) != nullptr) {
      (void)world.remove<MindMapInitialHeightValidation>(node);
    }
  };
  if (differs) {
    if (fonts != nullptr) {
      sizing::recompute_size(world, node, *fonts);
      drop_validation();
    } else {
      // Without fonts no line can be measured, so the width stays and only the height is derived.
      sizing::recompute_height(world, node);
    }
  } else if (fonts != nullptr) {
    if (changed) {
      // Reached when the text changed but the title gave no reason, as during editing or after a
      // change of formatting.
      sizing::recompute_size(world, node, *fonts);
      drop_validation();
    } else {
      (void)varkel_plugin_text::system::sync_textbox(node, world, *fonts);
      // Compared with the first real layout: a label not laid out yet (its font still on its
      // way) keeps the check for a later frame.
      const auto* label = world.get<TextBoxContent>(node);
      if (!loading && world.get<MindMapInitialHeightValidation>(node) != nullptr && label != nullptr &&
          label->layoutCache) {
        initial_height_check(world, node, *fonts);
      }
    }
  } else if (changed) {
    sizing::recompute_height(world, node);
  }
  // Must follow the sizing above, because the body is built from the node's width and height.
  node_upkeep::sync_node_body(world, node);
  node_upkeep::sync_follower(world, node);
  return pending(world, node);
}

// Visits every node and rebuilds what later partial passes rely on. Orphans go first, so that
// neither the node list nor the hidden set contains them.
void MindMapPlugin::full_pass(VoskWorld& world, bool loading) {
  cleanup_orphans(world);
  const std::vector<EntityId> nodes = node_entities(world);
  hidden_ = layout::compute_hidden(world);
  // Taken before the visits, whose own writes to hidden nodes would otherwise count as changes.
  const bool changed_hidden =
      std::ranges::any_of(world.dirty.changed, [&](EntityId e) { return hidden_.contains(e); });
  bool visibility_changed = false;
  bool any_pending = false;
  structure_.clear();
  for (const EntityId node : nodes) {
    // visit stands before the || so that no node is skipped once one is pending.
    any_pending = visit(world, node, loading, visibility_changed) || any_pending;
    if (const auto* value = world.get<MindMapNode>(node)) {
      structure_.emplace(node, Structure{value->parent, value->root, value->collapsed});
    }
  }
  settled_ = !any_pending;
  known_ = true;
  if (visibility_changed || changed_hidden) world.dirty.all_changed = true;
  // Layout needs the sizes from the visits, and the connectors need the positions from the layout,
  // so this order matters.
  layout::run_layout_of(world, roots_of(world, nodes), hidden_);
  update_connectors(world, true);
}

// Relies on changed_only having found the parent, root and collapsed flag of each node unchanged,
// so hidden_ and structure_ from the last full pass still hold.
void MindMapPlugin::partial_pass(VoskWorld& world, const std::vector<EntityId>& nodes, bool loading) {
  const bool changed_hidden =
      std::ranges::any_of(world.dirty.changed, [&](EntityId e) { return hidden_.contains(e); });
  bool visibility_changed = false;
  bool any_pending = false;
  for (const EntityId node : nodes) any_pending = visit(world, node, loading, visibility_changed) || any_pending;
  // Looking at the visited nodes is enough: this pass runs only if settled_ was true, so the
  // others had nothing pending.
  settled_ = !any_pending;
  if (visibility_changed || changed_hidden) world.dirty.all_changed = true;
  layout::run_layout_of(world, roots_of(world, nodes), hidden_);
  update_connectors(world, visibility_changed || changed_hidden);
}

void MindMapPlugin::update_connectors(VoskWorld& world, bool everything) {
  if (everything) {
    connectors::reconcile_connectors(world);
    hover::reconcile_collapse_badges(world);
    connectors::sync_connector_geometry(world, nullptr);
    // Rebuilt from nothing, so boxes of despawned nodes do not linger as obstacles.
    obstacle_boxes_.clear();
    world.each<MindMapNode>([&](EntityId node, const MindMapNode&) {
      obstacle_boxes_.insert_or_assign(node, connectors::node_obstacle_box(world, nullptr, node));
    });
  } else {
    // The tree kept its shape, so no connector or badge comes or goes; what moved, resized or
    // changed its colour (the layout's moves included) reshapes the connectors around it.
    layout::EntitySet changed;
    // Holds both the old and the new box of each changed node, since connectors near the place it
    // left can need a new path as much as those near its new one.
    std::vector<varkel_core::components::BoundingBox> areas;
    bool collapsed_changed = false;
    for (const EntityId entity : world.dirty.entities_for_components(
             {key_of<Transform>(), key_of<MindMapNode>(), key_of<BoundingBox>()})) {
      const auto* node = world.get<MindMapNode>(entity);
      if (node == nullptr) continue;
      changed.insert(entity);
      // True when a changed node is collapsed, not when its flag was toggled; a toggled flag leads
      // to a full pass.
      collapsed_changed = collapsed_changed || node->collapsed;
      const auto box = connectors::node_obstacle_box(world, nullptr, entity);
      if (const auto before = obstacle_boxes_.find(entity); before != obstacle_boxes_.end()) {
        areas.push_back(before->second);
      }
      areas.push_back(box);
      obstacle_boxes_.insert_or_assign(entity, box);
    }
    if (collapsed_changed) hover::reconcile_collapse_badges(world);
    // Comes after the loop, so that it gets the obstacle boxes with all moves already entered.
    connectors::sync_connectors_near(world, changed, areas, obstacle_boxes_);
  }
  hover::sync_collapse_badge_positions(world, nullptr);
}

// Moving a node concerns more than the node itself, as connectors and badges are placed by its
// position.
bool MindMapPlugin::transform_requires_full_render(const VoskWorld& world, EntityId entity) const {
  return world.get<MindMapNode>(entity) != nullptr;
}

// Built once and shared by later calls. The two depth components are listed here although quiet
// does not look at them.
std::vector<varkel_core::component_type::Key> MindMapPlugin::deps() const {
  static const std::vector<varkel_core::component_type::Key> kDeps{
      key_of<Transform>(), key_of<MindMapNode>(), key_of<TextBoxContent>(), key_of<ZIndex>(), key_of<ZOrder>()};
  return kDeps;
}

// Adds no render items: nodes are shown through the components that visit puts on them. Only the
// node count is refreshed.
void MindMapPlugin::prepare(const VoskWorld& world, std::span<const EntityId> /*entities*/,
                            varkel_renderer::runtime::PrepareContext& /*context*/,
                            std::vector<varkel_renderer::runtime::RenderItem>& /*out*/) {
  std::uint32_t count = 0;
  world.each<MindMapNode>([&](EntityId, const MindMapNode&) { ++count; });
  node_count_ = count;
}

}  // namespace varkel_plugin_mind_map::renderer
