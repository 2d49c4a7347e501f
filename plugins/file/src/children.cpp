// The card's children: their rectangles and how each is made.
#include <algorithm>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_file/factory.hpp>
#include <varkel_plugin_file/plugin.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "children.hpp"

namespace varkel_plugin_file {
namespace {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::NoRotation;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::z_index::kNormalLayer;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;
using varkel_plugin_text::text_box::ContentBlock;
using varkel_plugin_text::text_box::RichContent;
using varkel_plugin_text::text_box::SpanStyle;
using varkel_plugin_text::text_box::TextAlignment;
using varkel_plugin_text::text_box::TextSpan;
using varkel_plugin_text::text_box::VerticalAlign;

}  // namespace

namespace children {

// A child's position is the middle of its rectangle, so half the size is added to the left and top
// edges. The strip {-125, -32.5, 150, 25} gives the position (-50, -20).
Transform centred_on(const factory::Rect& rect) {
  Transform transform;
  transform.position = {rect.left + rect.width / 2.0f, rect.top + rect.height / 2.0f};
  return transform;
}

// The box is symmetric about the child's own origin and holds no offset; the place comes from
// centred_on alone. Both have to be taken from the same rectangle, or the box no longer covers it.
BoundingBox box_of(const factory::Rect& rect) {
  return BoundingBox{{-rect.width / 2.0f, -rect.height / 2.0f}, {rect.width / 2.0f, rect.height / 2.0f}};
}

TextBoxContent text_box(const factory::Rect& rect, float font_size, const components::Rgba& color,
                        RichContent content) {
  TextBoxContent box(rect.width);
  box.height = rect.height;
  box.padding = 0.0f;
  box.fontSize = font_size;
  box.baseFontSize = font_size;
  box.fontId = std::string(varkel_plugin_text::components::kDefaultFontId);
  box.color = color;
  box.alignment = TextAlignment::Center;
  box.verticalAlign = VerticalAlign::Center;
  box.centered = true;
  box.content = std::move(content);
  box.isEditing = false;
  box.needsLayout = true;
  return box;
}

TextBoxContent label_text_box(const factory::Rect& rect, const components::Rgba& color, std::string_view label) {
  TextBoxContent box = text_box(rect, factory::label_font_size(rect), color, factory::label_rich_content(label));
  box.singleLine = true;
  box.overflowClip = true;
  return box;
}

// The whole TextBoxContent is replaced, so isEditing goes back to false and a new layout is
// requested on each call. A component the child lacks is not added here; insert_if_missing is
// there for that.
void rewrite_text(VoskWorld& world, EntityId text, const factory::Rect& rect, TextBoxContent box) {
  if (auto* transform = world.get_mut<Transform>(text)) transform->position = centred_on(rect).position;
  world.dirty.mark_component_changed<Transform>(text);
  if (auto* bounds = world.get_mut<BoundingBox>(text)) *bounds = box_of(rect);
  world.dirty.mark_component_changed<BoundingBox>(text);
  if (auto* content = world.get_mut<TextBoxContent>(text)) *content = std::move(box);
  world.dirty.mark_component_changed<TextBoxContent>(text);
}

}  // namespace children

namespace factory {

// The rectangle is relative to the card's centre, with top as the smaller y. A 200 by 100 card has
// a = 100 and b = 50, so the strip is 150 by 25 with its left edge at -125 and its top at -32.5.
// It therefore reaches 25 past the card's left edge at -100.
Rect label_layout(float width, float height) {
  const float a = width * 0.5f, b = height * 0.5f;
  const float lw = 1.5f * a, lh = 0.5f * b;
  return {lw * -0.5f + a * -0.5f, -0.5f * lh + b * -0.4f, lw, lh};
}

// Both rectangles lie under the card, 2 below its lower edge, and are twice its width. For a 200
// by 100 card fa is 18 and fb 13.5, so the name takes {-200, 52, 400, 36} and the size follows at
// y = 88, 13.5 high. The name's height of 2 * fa matches the two lines' worth of characters that
// name_text allows.
InfoLayout info_layout(float width, float height) {
  const float fa = std::clamp(0.18f * height, 16.0f, 26.0f);
  const float fb = std::clamp(0.75f * fa, 12.0f, 20.0f);
  const float top = height / 2.0f + 2.0f;
  return {{-width, top, 2.0f * width, 2.0f * fa}, {-width, top + 2.0f * fa, 2.0f * width, fb}, fa, fb};
}

// A strip 25 high gives 15; one 12.5 high would give 7.5 and is raised to 10.
float label_font_size(const Rect& label) { return std::clamp(0.6f * label.height, 10.0f, 40.0f); }

RichContent label_rich_content(std::string_view text) {
  SpanStyle bold;
  bold.bold = true;
  return RichContent{{ContentBlock::paragraph_of({TextSpan::with_style(std::string(text), std::move(bold))})}};
}

RichContent info_rich_content(std::string_view text) {
  return RichContent{{ContentBlock::paragraph_of({TextSpan::plain(std::string(text))})}};
}

// The corner argument, a fifth of the strip's height, has to agree with lay_out_background, which
// rebuilds the same geometry on every sync. LocalZ 1 and ZIndex 2 put the background one step
// under the label text, which has 2 and 3.
EntityId create_label_background(VoskWorld& world, EntityId card, const Rect& label,
                                 const components::Rgba& fill_color) {
  // spawn registers the entity as created and not yet indexed.
  return world.spawn(children::centred_on(label), children::box_of(label),
                     Geometry::sized(ShapeKind::RoundedRect, label.width, label.height, label.height * 0.2f),
                     Fill::solid({fill_color[0], fill_color[1], fill_color[2], fill_color[3]}), Parent{card},
                     NoRotation{}, NonSelectable{}, LocalZ{1}, ZIndex{2, kNormalLayer});
}

// The pair is text first, background second. Both are plain entity ids, so a swapped order would
// still compile while ensure_label stored each id in the other's link.
std::pair<EntityId, EntityId> create_label(VoskWorld& world, EntityId card, float width, float height,
                                           std::string_view label, const components::Rgba& text_color,
                                           const components::Rgba& fill_color) {
  const Rect rect = label_layout(width, height);
  auto box = children::label_text_box(rect, text_color, label);
  const EntityId background = create_label_background(world, card, rect, fill_color);
  const EntityId text = world.spawn_empty();
  world.put(text, children::centred_on(rect));
  world.put(text, children::box_of(rect));
  world.put(text, std::move(box));
  world.put(text, TextBoxLinks{});
  world.put(text, Parent{card});
  world.put(text, NoRotation{});
  world.put(text, NonSelectable{});
  world.put(text, LocalZ{2});
  world.put(text, ZIndex{3, kNormalLayer});
  return {text, background};
}

}  // namespace factory

namespace plugin {

// Reuses the linked child when it still has a text box, and otherwise makes a new one. The caller
// has to store the returned id in the card, or the next sync finds no link and spawns another
// child.
EntityId ensure_info_text(VoskWorld& world, EntityId card, std::optional<EntityId> link, const factory::Rect& rect,
                          float font_size, std::string_view text, const components::Rgba& color) {
  auto box = children::text_box(rect, font_size, color, factory::info_rich_content(text));
  if (link && world.get<TextBoxContent>(*link) != nullptr) {
    children::rewrite_text(world, *link, rect, std::move(box));
    children::insert_if_missing(world, *link, Parent{card});
    children::insert_if_missing(world, *link, NoRotation{});
    children::insert_if_missing(world, *link, NonSelectable{});
    children::insert_if_missing(world, *link, TextBoxLinks{});
    children::insert_if_missing(world, *link, ZIndex{2, kNormalLayer});
    return *link;
  }
  // A link whose entity has lost its text box is despawned before the replacement is made, so no
  // remnant stays behind under the card.
  if (link) (void)world.despawn(*link);
  return world.spawn(children::centred_on(rect), children::box_of(rect), std::move(box), TextBoxLinks{},
                     Parent{card}, NoRotation{}, NonSelectable{}, ZIndex{2, kNormalLayer});
}

}  // namespace plugin
}  // namespace varkel_plugin_file
