/*
 * Derives a node's width and height from its laid-out text. Sizing by width lays the label out
 * twice: first at the greatest width to measure the lines, then at the chosen width to learn the
 * height after wrapping. Without a font manager nothing can be measured, so only the height is
 * worked out, from the layout that already exists or from a single line. Lengths scale with the
 * node's font size.
 */
#include <varkel_plugin_mind_map/sizing.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_mind_map/layout.hpp>
#include <varkel_plugin_mind_map/node_upkeep.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace varkel_plugin_mind_map::sizing {
namespace {

using components::MindMapNode;
using varkel_core::components::Transform;
using varkel_plugin_text::components::TextBoxContent;

float content_height(const TextBoxContent* label) {
  return label != nullptr && label->layoutCache ? label->layoutCache->content_height : 0.0f;
}

float widest_line(const TextBoxContent* label) {
  float widest = 0.0f;
  if (label == nullptr || !label->layoutCache) return widest;
  for (const auto& line : label->layoutCache->lines) widest = std::fmax(widest, line.full_width);
  return widest;
}

// -1 for the negative sides, +1 for the positive ones, 0 without a side.
float side_sign(const MindMapNode& node) {
  if (!node.side) return 0.0f;
  return components::is_negative(*node.side) ? -1.0f : 1.0f;
}

}  // namespace

// Returns null when the world has no such resource. The pointer does not own the manager.
FontManager* font_manager(const VoskWorld& world) {
  const auto* resource = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
  return resource != nullptr ? resource->manager.get() : nullptr;
}

// Uses the present layout and leaves the width alone. A label without a layout counts as one line,
// so at font size 18 with padding 1.44 the text part is at least 20.88.
void recompute_height(VoskWorld& world, EntityId node) {
  const float s = layout::node_scale(world, node);
  const float f = components::kBaseFontSize * s;
  const auto* label = world.get<TextBoxContent>(node);
  const float c = content_height(label);
  const float p = label != nullptr ? label->padding : std::fmax(1.0f, f * 0.08f);
  const float h = node_upkeep::kExtraHeight * s + std::fmax(c, f + 2.0f * p);
  auto* value = world.get_mut<MindMapNode>(node);
  // Tiny differences are not written, so rounding does not keep changing the node.
  if (value != nullptr && std::fabs(value->height - h) > kWriteTolerance) value->height = h;
}

void recompute_size(VoskWorld& world, EntityId node, FontManager& fonts) {
  const float s = layout::node_scale(world, node);
  const float f = components::kBaseFontSize * s;
  const float p = std::fmax(1.0f, f * 0.08f);
  const float inset = 2.0f * node_upkeep::kLabelInset * s;
  bool editing = false;
  if (auto* label = world.get_mut<TextBoxContent>(node)) {
    label->fontSize = label->baseFontSize = f;
    label->padding = p;
    // The widest box allowed, so that lines wrap only where even the largest node would wrap them.
    label->width = std::fmax(1.0f, kMaxWidth * s - inset);
    // No fixed height while measuring; it is set again at the end from the node's final height.
    label->height.reset();
    label->needsLayout = true;
    editing = label->isEditing;
    (void)varkel_plugin_text::system::sync_textbox(node, world, fonts);
  }
  const float wanted = std::clamp(widest_line(world.get<TextBoxContent>(node)) + 2.0f * p + inset + kExtraWidth * s,
                                  kMinWidth * s, kMaxWidth * s);
  float width = wanted;
  if (auto* value = world.get_mut<MindMapNode>(node)) {
    const float current = value->width;
    // While typing, a slightly too wide node keeps its width instead of twitching. With 103
    // present and 100 wanted, it stays at 103 if the slack is at least 3.
    if (editing && current > wanted && current - wanted <= kEditShrinkSlack) width = current;
    if (std::fabs(width - current) > kWriteTolerance) {
      value->width = width;
      const auto* root = world.get<MindMapNode>(value->root);
      const float k = side_sign(*value);
      if (editing && root != nullptr && root->direction == components::LayoutDirection::Horizontal) {
        (void)world.patch<Transform>(node, [&](Transform& t) { t.position.x += (width - current) * k / 2.0f; });
      }
    } else {
      // Nothing was stored, so the label below must use the width the node really has.
      width = current;
    }
  }
  if (auto* label = world.get_mut<TextBoxContent>(node)) {
    label->width = std::fmax(1.0f, width - inset);
    label->needsLayout = true;
    (void)varkel_plugin_text::system::sync_textbox(node, world, fonts);
  }
  // Must follow the second layout, whose wrapped lines decide the height.
  recompute_height(world, node);
  const auto* value = world.get<MindMapNode>(node);
  if (auto* label = world.get_mut<TextBoxContent>(node); label != nullptr && value != nullptr) {
    label->height = std::fmax(1.0f, value->height - node_upkeep::kExtraHeight * s);
  }
}

// Syncs the body right after sizing, so geometry and bounds match the new size without waiting for
// the next render pass.
void recompute_bounds(VoskWorld& world, EntityId node) {
  if (FontManager* fonts = font_manager(world)) {
    recompute_size(world, node, *fonts);
  } else {
    recompute_height(world, node);
  }
  node_upkeep::sync_node_body(world, node);
}

}  // namespace varkel_plugin_mind_map::sizing
