/*
 * Connects mind-map nodes to the editor's transform gestures and to inline label editing. When a
 * gesture finishes, a resize is folded into the node's font and box size, and any other gesture
 * may carry a subtree over to the other side of its root. Label edits flow from the text box into
 * the node's title, after which label, body and layout are brought up to date.
 */
#include <varkel_plugin_mind_map/bounds.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_mind_map/components.hpp>
#include <varkel_plugin_mind_map/layout.hpp>
#include <varkel_plugin_mind_map/node_upkeep.hpp>
#include <varkel_plugin_mind_map/sizing.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>

namespace varkel_plugin_mind_map::bounds {
namespace {

using components::LayoutDirection;
using components::MindMapNode;
using components::Side;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_text::components::TextBoxContent;

// Keeps the folded factor above zero when an axis has been squeezed to nothing.
constexpr float kMinFoldScale = 0.01f;
// A node whose centre is this close to the root's along the map's axis keeps the side it has.
constexpr float kFlipThreshold = 1.0f;

// Turns the scale into real size and resets it to 1. The factor is the geometric mean of both
// axes, so a scale of 2 by 0.5 changes nothing, while 2 by 2 turns a font of 16 into 32 if the
// limits allow. Width and height grow by g / f, the change the font really made after clamping,
// which keeps text and box in proportion.
void fold_scale(VoskWorld& world, EntityId entity) {
  auto* transform = world.get_mut<Transform>(entity);
  const float c = transform != nullptr
                      ? std::fmax(std::sqrt(std::fabs(transform->scale.x * transform->scale.y)), kMinFoldScale)
                      : 1.0f;
  if (transform != nullptr) transform->scale = {1.0f, 1.0f};
  if (auto* node = world.get_mut<MindMapNode>(entity)) {
    const float f = std::clamp(node->font_size, components::kMinFontSize, components::kMaxFontSize);
    const float g = std::clamp(c * f, components::kMinFontSize, components::kMaxFontSize);
    node->font_size = g;
    node->width = std::fmax(1.0f, node->width * g / f);
    node->height = std::fmax(1.0f, node->height * g / f);
  }
  world.dirty.mark_components_changed<MindMapNode, Transform>(entity);
  // The new size travels outwards: label, text box, body, and the layout last, so that it places
  // nodes by their final sizes.
  node_upkeep::sync_label(world, entity);
  if (auto* fonts = sizing::font_manager(world)) (void)varkel_plugin_text::system::sync_textbox(entity, world, *fonts);
  node_upkeep::sync_node_body(world, entity);
  world.dirty.mark_component_changed<BoundingBox>(entity);
  layout::run_layout(world);
}

// A dragged node of a manual map that ended on the other side of its root takes its subtree
// there, mirrored about itself so that it opens away from the root.
void flip_side(VoskWorld& world, EntityId entity) {
  const auto* node = world.get<MindMapNode>(entity);
  if (node == nullptr || !node->side || !node->parent || node->root == entity) return;
  const EntityId root = node->root;
  const auto* root_node = world.get<MindMapNode>(root);
  if (root_node == nullptr || root_node->auto_layout) return;
  const auto* root_transform = world.get<Transform>(root);
  const auto* transform = world.get<Transform>(entity);
  if (root_transform == nullptr || transform == nullptr) return;
  const bool vertical = root_node->direction == LayoutDirection::Vertical;
  const float d = vertical ? transform->position.y - root_transform->position.y
                           : transform->position.x - root_transform->position.x;
  if (std::fabs(d) <= kFlipThreshold) return;
  // A node already marked for the half it lies in needs no change. With the root at x 0, a Right
  // node dropped at x -50 passes this test and becomes Left.
  if ((d < 0.0f) == components::is_negative(*node->side)) return;
  const Side side = vertical ? (d < 0.0f ? Side::Up : Side::Down) : (d < 0.0f ? Side::Left : Side::Right);
  // A copy, so the mirror line does not depend on component storage while the patches below run.
  const Vec2 pivot = transform->position;

  std::vector<std::pair<EntityId, std::optional<EntityId>>> members;
  world.each<MindMapNode>([&](EntityId id, const MindMapNode& member) {
    if (member.root == root) members.emplace_back(id, member.parent);
  });
  // The list grows while it is walked, hence the index. Testing for ids already present ends the
  // walk even if parent links form a loop.
  std::vector<EntityId> subtree{entity};
  for (std::size_t next = 0; next < subtree.size(); ++next) {
    for (const auto& [id, parent] : members) {
      if (parent == subtree[next] && std::ranges::find(subtree, id) == subtree.end()) subtree.push_back(id);
    }
  }
  for (const EntityId id : subtree) {
    (void)world.patch<MindMapNode>(id, [&](MindMapNode& member) { member.side = side; });
    // The dragged node lies on the mirror line itself, so only its side changes.
    if (id == entity) continue;
    (void)world.patch<Transform>(id, [&](Transform& t) {
      // Only the map's axis is mirrored. With the pivot at x -50, a child at x 30 moves to -130:
      // 80 to the right becomes 80 to the left.
      if (vertical) {
        t.position.y = 2.0f * pivot.y - t.position.y;
      } else {
        t.position.x = 2.0f * pivot.x - t.position.x;
      }
    });
  }
}

}  // namespace

// The text box is the source here: its plain text replaces the title when the two differ, and
// nothing happens if either component is missing.
void sync_title_into_node(VoskWorld& world, EntityId node) {
  const auto* label = world.get<TextBoxContent>(node);
  auto* value = world.get_mut<MindMapNode>(node);
  if (label == nullptr || value == nullptr) return;
  std::string text = label->content.to_plain_text();
  if (text != value->title) value->title = std::move(text);
}

// Roots, and entities that are no nodes, may be moved. Any other node may move only while its root
// exists and has automatic layout off.
bool MindMapNodeBoundsProvider::allow_translate(const VoskWorld& world, EntityId entity) const {
  const auto* node = world.get<MindMapNode>(entity);
  if (node == nullptr || node->is_root()) return true;
  const auto* root = world.get<MindMapNode>(node->root);
  return root != nullptr && !root->auto_layout;
}

std::optional<ComponentTypes> MindMapNodeBoundsProvider::transform_snapshot_components(
    TransformGesture /*gesture*/) const {
  // Both ways of finishing a gesture write to the node component, so it belongs in the snapshot
  // whatever the gesture is.
  return ComponentTypes{std::string(components::kNodeType)};
}

void MindMapNodeBoundsProvider::finish_transform(VoskWorld& world, EntityId entity, TransformGesture gesture) const {
  if (gesture == TransformGesture::Resize) {
    fold_scale(world, entity);
  } else {
    flip_side(world, entity);
  }
}

// The label is synced before the text editor opens on it, and the body after the editor has
// changed the entity's state.
void LabelText::enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const {
  node_upkeep::sync_label(world, entity);
  TextBoxInlineText::enter_interactive(world, entity, local);
  node_upkeep::sync_node_body(world, entity);
}

// The title must be taken from the text box before sync_label runs, which would otherwise work
// from the node's previous title.
void LabelText::exit_interactive(VoskWorld& world, EntityId entity) const {
  TextBoxInlineText::exit_interactive(world, entity);
  sync_title_into_node(world, entity);
  node_upkeep::sync_label(world, entity);
  node_upkeep::sync_node_body(world, entity);
  layout::run_layout(world);
}

// Title and bounds follow each key the editor uses, but the layout waits for exit_interactive, so
// other nodes are not rearranged by this method during typing.
bool LabelText::handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const {
  const bool used = TextBoxInlineText::handle_key_input(world, entity, key);
  if (used) {
    sync_title_into_node(world, entity);
    sizing::recompute_bounds(world, entity);
  }
  return used;
}

}  // namespace varkel_plugin_mind_map::bounds
