/*
 * Derives from a node's MindMapNode record the components that show it: the text box with its
 * label, the rectangle with fill and stroke, the bounds, and the link that makes it follow its
 * parent. The label gets its measures from the node's size and font size, while the body reads
 * width, height, shape and branch colour. Body and follower components are put only when they
 * differ, so running the upkeep again on an unchanged node adds no change marks for them. Sizes
 * must be settled before the body is synced, because the body copies them as they stand.
 */
#include <varkel_plugin_mind_map/node_upkeep.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <boost/container_hash/hash.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_plugin_mind_map/layout.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_mind_map::node_upkeep {
namespace {

using components::MindMapInitialHeightValidation;
using components::MindMapLabelContentSignature;
using components::MindMapNode;
using components::NodeShape;
using varkel_core::components::BoundingBox;
using varkel_core::components::Follower;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_text::components::OwnerManagedTextBoxHeight;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;
using varkel_plugin_text::text_box::SpanStyle;
using varkel_plugin_text::text_box::TextAlignment;
using varkel_plugin_text::text_box::TextSpan;
using varkel_plugin_text::text_box::VerticalAlign;

constexpr std::array<float, 3> kFallbackRgb{0.49f, 0.36f, 1.0f};
// Differences up to this size count as equal, so rounding in the scaled sizes does not ask for a
// new text layout on every pass.
constexpr float kFieldTolerance = 0.01f;

// Takes both letter cases, so 'f' and 'F' give 5 + 10 = 15. Any other character gives nullopt,
// which parse_rgb turns into the fallback colour.
std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Inserts (and so marks) only what differs.
template <class T>
void set_if_changed(VoskWorld& world, EntityId entity, const T& value) {
  const T* current = world.get<T>(entity);
  if (current != nullptr && *current == value) return;
  world.put(entity, value);
}

// Clears the sizes set on single spans, which would otherwise compete with the size derived from
// the node. The result tells sync_label whether the text has to be laid out again.
bool drop_font_sizes(std::vector<TextSpan>& spans) {
  bool dropped = false;
  for (TextSpan& span : spans) {
    if (span.style.fontSize) span.style.fontSize.reset(), dropped = true;
  }
  return dropped;
}

// Reports whether it wrote. A NaN on either side fails the comparison, so it is written and
// counted as a change.
bool set_close(float& field, float value) {
  if (std::fabs(field - value) <= kFieldTolerance) return false;
  field = value;
  return true;
}

struct LabelBox {
  float font_size;
  float width;
  float height;
  float padding;
};

// Insets shrink and grow with the font size: the side inset is taken off twice, the extra height
// once as a total. Results never fall below 1, so a tiny node still has a usable box; padding at
// font size 36 is 2.88, while at 10 the 0.8 is raised to 1.
std::optional<LabelBox> label_box(const VoskWorld& world, EntityId node) {
  const auto* value = world.get<MindMapNode>(node);
  if (value == nullptr) return std::nullopt;
  const float f = layout::node_font_size(world, node);
  const float s = f / components::kBaseFontSize;
  return LabelBox{f, std::fmax(1.0f, value->width - 2.0f * kLabelInset * s),
                  std::fmax(1.0f, value->height - kExtraHeight * s), std::fmax(1.0f, 0.08f * f)};
}

}  // namespace

// Accepts three or six hex digits, with white space around them and any number of leading hashes.
// Every other input, including an empty one, gives the fallback colour as a whole, never a mix of
// parsed and fallback channels.
std::array<float, 3> parse_rgb(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string_view::npos) return kFallbackRgb;
  // The search from the end cannot fail here, since a character that is not white space was
  // already found.
  text = text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  std::string pairs;
  if (text.size() == 3) {
    // The short form doubles each digit, so "1af" becomes "11aaff".
    for (const char c : text) pairs += {c, c};
  } else if (text.size() == 6) {
    pairs = text;
  } else {
    return kFallbackRgb;
  }
  std::array<float, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto high = hex_digit(pairs[2 * i]);
    const auto low = hex_digit(pairs[2 * i + 1]);
    if (!high || !low) return kFallbackRgb;
    // "7C" gives 7 * 16 + 12 = 124, and 124 / 255 is about 0.486.
    out[i] = static_cast<float>(*high * 16 + *low) / 255.0f;
  }
  return out;
}

// Brings an existing label in line with the node, or creates one. Layout is requested only after a
// real change, as an unconditional request would repeat the text layout on each visit.
void sync_label(VoskWorld& world, EntityId node) {
  const auto box = label_box(world, node);
  if (!box) return;
  // A copy, so nothing below relies on the record staying in place while components are put on the
  // node.
  const std::string title = world.get<MindMapNode>(node)->title;
  if (world.get<OwnerManagedTextBoxHeight>(node) == nullptr) world.put(node, OwnerManagedTextBoxHeight{});

  if (auto* label = world.get_mut<TextBoxContent>(node)) {
    bool changed = false;
    for (auto& block : label->content.blocks) {
      // The call stands before the || so that it runs for every block; the other way round, the
      // first change would skip the remaining spans.
      changed = drop_font_sizes(block.spans) || changed;
      for (auto& item : block.items) changed = drop_font_sizes(item.spans) || changed;
    }
    // These optional styles can carry a size of their own too. It is cleared on a copy that is
    // then put back, which keeps their other fields.
    for (auto* style : {&label->pendingStyle, &label->selectionStyle}) {
      if (*style && (*style)->fontSize) {
        SpanStyle without = **style;
        without.fontSize.reset();
        *style = std::move(without);
        changed = true;
      }
    }
    if (label->verticalAlign != VerticalAlign::Center) label->verticalAlign = VerticalAlign::Center, changed = true;
    if (label->alignment != TextAlignment::Center) label->alignment = TextAlignment::Center, changed = true;
    if (!label->centered) label->centered = true, changed = true;
    changed = set_close(label->fontSize, box->font_size) || changed;
    changed = set_close(label->baseFontSize, box->font_size) || changed;
    changed = set_close(label->padding, box->padding) || changed;
    changed = set_close(label->width, box->width) || changed;
    // The height is optional, so set_close does not fit: an unset height counts as a difference as
    // well.
    if (!label->height || std::fabs(*label->height - box->height) > kFieldTolerance) {
      label->height = box->height;
      changed = true;
    }
    // During editing the label may be ahead of the title and must not be overwritten. Comparing
    // plain text leaves formatting alone as long as the words agree.
    if (!label->isEditing && label->content.to_plain_text() != title) {
      label->set_text(title);
      label->needsLayout = true;
      return;
    }
    if (changed) label->needsLayout = true;
    return;
  }

  TextBoxContent label = TextBoxContent(box->width).with_text(title);
  label.height = box->height;
  label.fontSize = label.baseFontSize = box->font_size;
  label.padding = box->padding;
  label.alignment = TextAlignment::Center;
  label.verticalAlign = VerticalAlign::Center;
  label.centered = true;
  label.color = kLabelColor;
  label.needsLayout = true;
  world.put(node, std::move(label));
  // Only a newly created label gets this marker, which lets the render pass compare the node's
  // height with the first real layout.
  world.put(node, MindMapInitialHeightValidation{});
}

// Hashes the formatted text, font and line height, and stores the result. The first signature
// returns false, so a node that has just appeared keeps its stored size; only a later difference
// reports a change. Width and font size are left out, since the upkeep sets those itself.
bool label_content_changed(VoskWorld& world, EntityId node) {
  const auto* label = world.get<TextBoxContent>(node);
  if (label == nullptr) return false;
  std::size_t hash = 0;
  boost::hash_combine(hash, label->content.to_html());
  boost::hash_combine(hash, label->fontId);
  boost::hash_combine(hash, std::bit_cast<std::uint32_t>(label->lineHeight));
  const MindMapLabelContentSignature signature{static_cast<std::uint64_t>(hash)};
  const auto* previous = world.get<MindMapLabelContentSignature>(node);
  if (previous != nullptr && *previous == signature) return false;
  // Read before the put, which replaces the value that previous points to.
  const bool had = previous != nullptr;
  world.put(node, signature);
  return had;
}

void sync_node_body(VoskWorld& world, EntityId node) {
  const auto* value = world.get<MindMapNode>(node);
  if (value == nullptr) return;
  const float w = value->width;
  const float h = value->height;
  const NodeShape shape = value->shape;
  const std::array<float, 3> rgb = parse_rgb(value->branch_color);
  const float s = layout::node_scale(world, node);
  float radius = 0.0f;
  switch (shape) {
    // A node without a shape still gets geometry. MindMapPlugin::quiet takes missing geometry on a
    // visible node as a sign that it has not been drawn.
    case NodeShape::None:
    case NodeShape::Rounded: {
      // At scale 1 a height of 42 gives 18, and a height of 30 gives 15, half the height.
      radius = std::fmin(h / 2.0f, 18.0f * s);
      if (std::isnan(radius)) radius = h / 2.0f;
      break;
    }
    case NodeShape::Rect:
      radius = std::fmin(w, h) * 0.14f;
      break;
    case NodeShape::Square:
      radius = 2.0f * s;
      break;
  }
  set_if_changed(world, node, Geometry::sized(ShapeKind::RoundedRect, w, h, radius));
  // Centred on the origin, so the node's position is the middle of its box, not a corner.
  const BoundingBox bounds{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
  const auto* label = world.get<TextBoxContent>(node);
  // While jsEditing is set, or without a shape, the body keeps its geometry and bounds but takes
  // the default colour and a stroke of zero width.
  if ((label != nullptr && label->jsEditing) || shape == NodeShape::None) {
    set_if_changed(world, node, Fill::solid(ShapeColor{}));
    set_if_changed(world, node, Stroke{ShapeColor{}, 0.0f});
  } else {
    // A pale tint of the branch colour: a channel of 0 becomes 0.84 and a channel of 1 stays 1.
    set_if_changed(world, node,
                   Fill::solid({0.84f + 0.16f * rgb[0], 0.84f + 0.16f * rgb[1], 0.84f + 0.16f * rgb[2], 1.0f}));
    // At scale 1, a shorter side of 42 gives 1.89, raised to 2; a side of 100 gives 4.5, lowered
    // to 4.
    set_if_changed(world, node,
                   Stroke{{rgb[0], rgb[1], rgb[2], 1.0f}, std::clamp(std::fmin(w, h) * 0.045f, 2.0f * s, 4.0f * s)});
  }
  set_if_changed(world, node, bounds);
}

// Despawns the entities that draw the label and leaves empty links behind. MindMapPlugin::visit
// finds those links when the node is shown again and asks for a new layout.
void hide_node_text(VoskWorld& world, EntityId node) {
  const auto* links = world.get<TextBoxLinks>(node);
  if (links == nullptr) return;
  // Gathered first, because despawning changes the world that links points into.
  std::vector<EntityId> pieces;
  for (const auto* list : {&links->textRuns, &links->decorations, &links->emojis, &links->selectionRects,
                           &links->backgroundRects}) {
    pieces.insert(pieces.end(), list->begin(), list->end());
  }
  if (links->caretLine) pieces.push_back(*links->caretLine);
  if (links->fillRect) pieces.push_back(*links->fillRect);
  // Without this return a node that stays hidden would get new links, and so a change mark, on
  // each visit.
  if (pieces.empty()) return;
  for (const EntityId piece : pieces) (void)world.despawn(piece);
  world.put(node, TextBoxLinks{});
}

// A node with a parent follows it, unless it is its own root; a root loses any follower left from
// an earlier place in a tree. Nothing is put when the leader is already right.
void sync_follower(VoskWorld& world, EntityId node) {
  const auto* value = world.get<MindMapNode>(node);
  if (value == nullptr) return;
  if (value->parent && value->root != node) {
    const EntityId parent = *value->parent;
    const auto* follower = world.get<Follower>(node);
    if (follower == nullptr || follower->leader != parent) world.put(node, Follower{parent});
    return;
  }
  if (world.get<Follower>(node) != nullptr) (void)world.remove<Follower>(node);
}

}  // namespace varkel_plugin_mind_map::node_upkeep
