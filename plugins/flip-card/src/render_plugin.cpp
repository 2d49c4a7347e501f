/*
 * Draws flip cards by keeping a set of child entities in step with each card and by playing the
 * flip animation. Each update_world first retries text layouts that could not finish, then visits
 * all cards after a full change, or else the changed ones and those in mid-flip. A visit advances
 * the card's AnimationState and then either runs sync_visuals, which works out the layout and
 * updates the children, or scale_only, which just squeezes the standing ones. Both find children
 * through the index keyed by card and role, which therefore has to follow spawns and despawns.
 */
#include <varkel_plugin_flip_card/render_plugin.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_button/components.hpp>
#include <varkel_plugin_image_element/components.hpp>
#include <varkel_plugin_text/blocks_json.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>
#include <varkel_plugin_text_element/components.hpp>

#include "set_if_changed.hpp"
#include "text_rules.hpp"

namespace varkel_plugin_flip_card::renderer {
namespace {

using components::FlipCardFace;
using components::FlipCardImage;
using components::FlipCardOwned;
using components::FlipCardTextFace;
using components::ImageMode;
using varkel_base::json::Json;
using varkel_core::click_action::ClickAction;
using varkel_core::components::BoundingBox;
using varkel_core::components::ClipChildren;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::SkipTextScaleBake;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_button::components::ButtonMarker;
using varkel_plugin_image_element::components::ImagePreloadOnly;
using varkel_plugin_image_element::components::ImageSource;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_text::components::OwnerManagedTextBoxHeight;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;
using varkel_plugin_text::text_box::AutoFitMode;
using varkel_plugin_text::text_box::RichContent;
using varkel_plugin_text::text_box::TextAlignment;
using varkel_plugin_text::text_box::VerticalAlign;
using varkel_plugin_text_element::components::PreserveNonUniformTextScale;
namespace role = components::role;

// Stands in for a colour text that is not six hex digits.
constexpr ShapeColor kFallbackColor{0.95f, 0.97f, 0.85f, 1.0f};
constexpr ShapeColor kButtonFill{1.0f, 1.0f, 1.0f, 0.96f};
constexpr ShapeColor kButtonRing{0.78f, 0.81f, 0.87f, 1.0f};
constexpr ShapeColor kLabelColor{0.2f, 0.25f, 0.35f, 1.0f};
// Almost transparent, because the click target lies over the drawn button and must not cover it.
constexpr ShapeColor kTargetFill{1.0f, 1.0f, 1.0f, 0.001f};
// Text boxes are rewritten only past this much, so rounding never wakes a rebuild.
constexpr float kTextTolerance = 0.1f;

varkel_plugin_text::text_box::Rgba rgba(ShapeColor c) { return {c.r, c.g, c.b, c.a}; }

// Adds in 64 bits and caps the result, so a card at the highest z keeps its children there instead
// of wrapping to the bottom. Callers pass small positive offsets, so no lower limit is needed.
std::int32_t z_above(std::int32_t z, std::int32_t n) {
  const std::int64_t sum = static_cast<std::int64_t>(z) + n;
  return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

// Centred on the origin, as are the card and its children.
BoundingBox box_of(float width, float height) { return {{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}}; }

Transform placed(Vec2 position, Vec2 scale = {1.0f, 1.0f}, float rotation = 0.0f) {
  Transform transform;
  transform.position = position;
  transform.scale = scale;
  transform.rotation = rotation;
  return transform;
}

void set_parent(VoskWorld& world, EntityId child, EntityId parent) {
  // Writing the same parent again would count as a change, so it is skipped.
  if (const auto* current = world.get<Parent>(child); current != nullptr && current->entity == parent) return;
  world.put(child, Parent{parent});
}

// An existing component keeps its values; only a missing one is added with defaults.
template <class T>
void ensure(VoskWorld& world, EntityId entity) {
  if (world.get<T>(entity) == nullptr) world.put(entity, T{});
}

// The child of (card, role), made with its marks when the index has none.
EntityId get_child(VoskWorld& world, ChildIndex& index, EntityId card, std::uint8_t role) {
  if (const auto found = index.find({card, role}); found != index.end()) return found->second;
  const EntityId child = world.spawn(FlipCardOwned{card, role}, NonSelectable{});
  // The index knows the child from here on, so callers that need to tell a new child from a
  // standing one must ask the index before calling this.
  index.emplace(std::pair{card, role}, child);
  return child;
}

bool far(float a, float b) { return std::fabs(a - b) > kTextTolerance; }

Json blocks_of(const TextBoxContent& box) { return varkel_plugin_text::blocks_json::serialize_blocks(box.content.blocks); }

RichContent content_of(const Json& blocks) { return RichContent{varkel_plugin_text::blocks_json::parse_blocks(blocks)}; }

bool editing(const TextBoxContent& box) { return box.isEditing || box.jsEditing; }

// Whether the shown face has text: typed into the child now, or stored in the face.
bool face_has_text(const VoskWorld& world, const ChildIndex& index, EntityId card, const FlipCardFace& face, Side shown) {
  if (const auto found = index.find({card, role::kText}); found != index.end()) {
    const auto* tag = world.get<FlipCardTextFace>(found->second);
    const auto* box = world.get<TextBoxContent>(found->second);
    // An open edit counts even while the box is empty. Otherwise deleting the last letter would
    // switch the layout from split to full size under the caret.
    if (tag != nullptr && box != nullptr && tag->side == shown && editing(*box)) return true;
  }
  // Text of nothing but blanks counts as none.
  return !text_rules::trimmed(content_of(face.blocks).to_plain_text()).empty();
}

// The rounded card itself: the shown face's colour, a darker rim and a soft shadow. Its scale
// is the squeeze, which the button hanging under it follows.
void sync_body(VoskWorld& world, ChildIndex& index, EntityId card, const FlipCard& value, Side shown, Vec2 scale,
               std::int32_t z) {
  // Has to be asked before get_child, which adds the missing entry.
  const bool fresh = !index.contains({card, role::kBody});
  const EntityId body = get_child(world, index, card, role::kBody);
  // These three do not depend on the card's values and are written once, at creation.
  if (fresh) world.put(body, Parent{card}), world.put(body, LocalZ{0}), world.put(body, ClipChildren{});
  // Corner radius, rim and shadow follow the shorter side: for 300 x 420 m is 300, the radius 16.5
  // and the rim 1.8. The lower limit of 1 keeps the geometry from collapsing.
  const float w1 = std::max(value.width, 1.0f), h1 = std::max(value.height, 1.0f), m = std::min(w1, h1);
  const ShapeColor fill = parse_shape_color(value.face(shown).backgroundColor);
  // Each channel is darkened by 0.16 and stops at 0: 0.95 becomes 0.79, 0.1 becomes 0.
  const ShapeColor ring{std::max(fill.r - 0.16f, 0.0f), std::max(fill.g - 0.16f, 0.0f), std::max(fill.b - 0.16f, 0.0f), fill.a};
  set_if_changed(world, body, placed({0.0f, 0.0f}, scale));
  set_if_changed(world, body, Geometry::sized(ShapeKind::RoundedRect, w1, h1, 0.055f * m));
  set_if_changed(world, body, Fill::solid(fill));
  set_if_changed(world, body, Stroke{ring, std::max(0.006f * m, 1.0f)});
  set_if_changed(world, body, Shadow{{0.05f, 0.07f, 0.12f, 0.075f}, 0.0015f * m, 0.0035f * m, 0.01f * m, 0.96f, 1.0f});
  set_if_changed(world, body, box_of(value.width, value.height));
  set_if_changed(world, body, ZIndex{z});
}

void sync_image(VoskWorld& world, ChildIndex& index, EntityId card, const FlipCardFace& face, const FaceLayout& layout,
                Vec2 scale, std::int32_t z) {
  // Covers both a face that never had a picture and a flip to a face without one.
  if (!face.image || !layout.picture) {
    despawn_child(world, index, card, role::kImage);
    return;
  }
  const bool fresh = !index.contains({card, role::kImage});
  const EntityId image = get_child(world, index, card, role::kImage);
  if (fresh) world.put(image, LocalZ{1});
  const Area& shown = *layout.picture;
  if (face.image->mode == ImageMode::Cover) {
    // Under the body, so that its rounded fill cuts the picture's corners; the body's scale
    // squeezes it with the card.
    set_parent(world, image, index.at({card, role::kBody}));
    set_if_changed(world, image, placed(shown.centre));
  } else {
    // A split picture hangs under the card, which is not squeezed itself, so both its centre and
    // its scale need the factor. With a centre at x = -100 and a scale of 0.5 it moves to -50 at
    // half width, as if the whole card had narrowed.
    set_parent(world, image, card);
    set_if_changed(world, image, placed({shown.centre.x * scale.x, shown.centre.y * scale.y}, scale));
  }
  set_if_changed(world, image, box_of(shown.width, shown.height));
  set_if_changed(world, image, ZIndex{z_above(z, 1)});
  set_if_changed(world, image, ImageSource{face.image->url, face.image->objectKey, "", shown.width, shown.height,
                                           layout.picture_radius, face.image->mode == ImageMode::Cover});
}

bool same_picture(const FlipCardImage& a, const FlipCardImage& b) {
  // Equal object keys mean the same picture even if the urls differ. Empty keys prove nothing, and
  // then the url decides.
  return (!a.objectKey.empty() && a.objectKey == b.objectKey) || a.url == b.url;
}

// Keeps the hidden face's picture as a preload-only child, so that it can be loaded before the
// flip reveals it. No such child is needed when the hidden face has no picture or has the one
// already shown.
void sync_preload(VoskWorld& world, ChildIndex& index, EntityId card, const FlipCardFace& shown, const FlipCardFace& other) {
  if (!other.image || (shown.image && same_picture(*shown.image, *other.image))) {
    despawn_child(world, index, card, role::kPreload);
    return;
  }
  const bool fresh = !index.contains({card, role::kPreload});
  const EntityId preload = get_child(world, index, card, role::kPreload);
  if (fresh) world.put(preload, Parent{card});
  ensure<ImagePreloadOnly>(world, preload);
  set_if_changed(world, preload, placed({0.0f, 0.0f}));
  const FlipCardImage& image = *other.image;
  set_if_changed(world, preload, ImageSource{image.url, image.objectKey, image.filename, image.width, image.height, 0.0f});
}

// The range auto-fit sizes a face's text in: up to 4000 once the face holds text, so a word
// fills the face; an empty face keeps the card's own size, not a caret as tall as the card.
constexpr float kMinFitFontSize = 1.0f;
constexpr float kMaxFitFontSize = 4000.0f;

float max_fit_font_size(const TextBoxContent& box, float card_size) {
  return box.content.to_plain_text().empty() ? card_size : kMaxFitFontSize;
}

// Builds the text box of a new child in full. keep_face_box later holds the same fields to the
// same values, so a change to one function usually needs the other to follow, or the box is
// altered right after it is made.
TextBoxContent new_face_box(const FlipCard& value, const FlipCardFace& face, const Area& text) {
  TextBoxContent box(text.width);
  box.content = content_of(face.blocks);
  const float size = text_font_size(value.fontSize, text.height);
  box.fontSize = box.baseFontSize = size;
  box.fontId = value.fontId;
  box.color = rgba(parse_shape_color(value.textColor));
  box.height = text.height;
  // Four per cent of the shorter side, but at least 4: an area of 280 x 200 gets 8.
  box.padding = std::max(0.04f * std::min(text.width, text.height), 4.0f);
  box.reservedBottom = 0.0f;
  box.centered = true;
  box.overflowClip = true;
  box.alignment = TextAlignment::Center;
  box.verticalAlign = VerticalAlign::Center;
  if (value.autoFit) {
    box.autoFit = AutoFitMode::ShrinkToFit;
    box.minFontSize = kMinFitFontSize;
    // The upper limit depends on whether the box has text, so the content has to be in place by
    // now.
    box.maxFontSize = max_fit_font_size(box, size);
  }
  box.needsLayout = true;
  return box;
}

// The box's runtime editing state, as a box that never was edited has it.
void reset_editing(TextBoxContent& box) {
  box.isEditing = false;
  box.jsEditing = false;
  box.hostContentChanged = false;
  box.selection = {};
  box.pendingStyle = std::nullopt;
  box.selectionStyle = std::nullopt;
  box.pendingFontId.reset();
  box.scrollOffset = 0.0f;
}

// Whether anything of the box differed from the card.
bool keep_face_box(TextBoxContent& box, const FlipCard& value, const FlipCardFace& face, const Area& text, bool typing) {
  // Fields are written only where they differ, and the caller lays the text out again only if one
  // did.
  bool changed = false;
  // While the user types the box is ahead of the card, and copying the card's blocks back would
  // wipe out the latest keys.
  if (!typing && !varkel_base::json::strict_equal(blocks_of(box), face.blocks)) box.content = content_of(face.blocks), changed = true;
  if (far(box.width, text.width)) box.width = text.width, changed = true;
  if (!box.height || far(*box.height, text.height)) box.height = text.height, changed = true;
  const float size = text_font_size(value.fontSize, text.height);
  if (far(box.fontSize, size) || far(box.baseFontSize, size)) box.fontSize = box.baseFontSize = size, changed = true;
  const AutoFitMode fit = value.autoFit ? AutoFitMode::ShrinkToFit : AutoFitMode::None;
  // The stored wrap width belongs to the previous fitting mode and is dropped with it.
  if (box.autoFit != fit) box.autoFit = fit, box.autoFitWrapWidth.reset(), changed = true;
  // Worked out after the content is settled, because the first letter typed raises the limit from
  // the card's own size to 4000 and an emptied box brings it back.
  if (const float largest = max_fit_font_size(box, size);
      value.autoFit && (box.minFontSize != kMinFitFontSize || box.maxFontSize != largest)) {
    box.minFontSize = kMinFitFontSize, box.maxFontSize = largest, changed = true;
  }
  if (box.reservedBottom != 0.0f) box.reservedBottom = 0.0f, changed = true;
  if (box.fontId != value.fontId) box.fontId = value.fontId, changed = true;
  if (const auto colour = rgba(parse_shape_color(value.textColor)); box.color != colour) box.color = colour, changed = true;
  const float padding = std::max(0.04f * std::min(text.width, text.height), 4.0f);
  if (box.padding != padding) box.padding = padding, changed = true;
  if (!box.centered) box.centered = true, changed = true;
  if (!box.overflowClip) box.overflowClip = true, changed = true;
  if (box.alignment != TextAlignment::Center) box.alignment = TextAlignment::Center, changed = true;
  if (box.verticalAlign != VerticalAlign::Center) box.verticalAlign = VerticalAlign::Center, changed = true;
  return changed;
}

void lay_out(VoskWorld& world, EntityId entity, FontManager* fonts) {
  // Without fonts the box keeps needsLayout set and waits for a later pass.
  if (fonts == nullptr) return;
  const auto* box = world.get<TextBoxContent>(entity);
  // The result can be ignored here: a box that could not be finished is recognised by its
  // needsLayout flag in note_waiting_layouts.
  if (box != nullptr && box->needsLayout) (void)varkel_plugin_text::system::sync_textbox(entity, world, *fonts);
}

void sync_text(VoskWorld& world, ChildIndex& index, EntityId card, const FlipCard& value, const FaceLayout& layout,
               Side shown, Vec2 scale, std::int32_t z, FontManager* fonts) {
  // The layout has no text area for a cover picture, so the child goes and with it any editing
  // state.
  if (!layout.text) {
    despawn_child(world, index, card, role::kText);
    return;
  }
  const FlipCardFace& face = value.face(shown);
  const Area& text = *layout.text;
  const bool fresh = !index.contains({card, role::kText});
  const EntityId child = get_child(world, index, card, role::kText);
  if (fresh) {
    world.put(child, Parent{card});
    world.put(child, LocalZ{2});
    world.put(child, TextBoxLinks{});
    world.put(child, OwnerManagedTextBoxHeight{});
    world.put(child, SkipTextScaleBake{});
    world.put(child, new_face_box(value, face, text));
  }
  ensure<PreserveNonUniformTextScale>(world, child);
  // Brings a standing child back under the card if its parent has changed.
  set_parent(world, child, card);
  set_if_changed(world, child, placed(text.centre, scale));
  set_if_changed(world, child, box_of(text.width, text.height));
  set_if_changed(world, child, ZIndex{z_above(z, 2)});
  auto* box = world.get_mut<TextBoxContent>(child);
  const auto* tag = world.get<FlipCardTextFace>(child);
  // True right after the halfway swap, when the child still holds the text of the face that was
  // turned away.
  const bool other_face = tag != nullptr && tag->side != shown;
  if (!fresh) {
    // Selection, pending styles and scroll offset belong to the old face's text and would point
    // into the wrong content.
    if (other_face) reset_editing(*box);
    // Tested after the reset, so an edit of the old face cannot block loading the new face's text.
    const bool typing = tag != nullptr && tag->side == shown && editing(*box);
    // keep_face_box must stand first: with the operands swapped, the short circuit would skip it
    // on a face change and the old text would stay.
    if (keep_face_box(*box, value, face, text, typing) || other_face) {
      box->needsLayout = true;
      world.dirty.mark_component_changed<TextBoxContent>(child);
    }
  }
  // The tag follows the content, never runs ahead of it.
  if ((tag == nullptr || other_face) && varkel_base::json::strict_equal(blocks_of(*box), face.blocks)) {
    // From now on handover copies the child's text into this face.
    world.put(child, FlipCardTextFace{shown});
  }
  lay_out(world, child, fonts);
}

void sync_button(VoskWorld& world, ChildIndex& index, EntityId card, const FaceLayout& layout, std::int32_t z,
                 FontManager* fonts) {
  // at() throws if there is no body, so sync_body has to run before this. Button and label hang
  // under the body and are squeezed by its scale, so neither needs the factor itself.
  const EntityId body = index.at({card, role::kBody});
  const Area& b = layout.button;
  const bool fresh = !index.contains({card, role::kButton});
  const EntityId button = get_child(world, index, card, role::kButton);
  if (fresh) world.put(button, Parent{body}), world.put(button, LocalZ{3});
  set_if_changed(world, button, placed(b.centre));
  // The button's measures derive from its height: 43.5 gives a radius of 10.44 and, further down,
  // a label size of 16.53.
  set_if_changed(world, button, Geometry::sized(ShapeKind::RoundedRect, b.width, b.height, 0.24f * b.height));
  set_if_changed(world, button, Fill::solid(kButtonFill));
  set_if_changed(world, button, Stroke{kButtonRing, 0.028f * b.height});
  set_if_changed(world, button, Shadow{{0.05f, 0.07f, 0.12f, 0.08f}, 0.0f, 0.02f * b.height, 0.04f * b.height, 0.8f, 1.0f});
  set_if_changed(world, button, box_of(b.width, b.height));
  set_if_changed(world, button, ZIndex{z_above(z, 3)});

  const bool fresh_label = !index.contains({card, role::kButtonLabel});
  const EntityId label = get_child(world, index, card, role::kButtonLabel);
  if (fresh_label) world.put(label, Parent{body}), world.put(label, LocalZ{4});
  ensure<TextBoxLinks>(world, label);
  ensure<SkipTextScaleBake>(world, label);
  ensure<PreserveNonUniformTextScale>(world, label);
  set_if_changed(world, label, placed(b.centre));
  set_if_changed(world, label, box_of(b.width, b.height));
  set_if_changed(world, label, ZIndex{z_above(z, 4)});
  const float size = 0.38f * b.height;
  // A standing label is checked for its text and sizes only; colour and alignment are set when it
  // is created and do not depend on the card.
  if (auto* box = world.get_mut<TextBoxContent>(label)) {
    bool changed = false;
    if (box->content.to_plain_text() != kFlipLabel) box->set_text(kFlipLabel), changed = true;
    if (far(box->width, b.width)) box->width = b.width, changed = true;
    if (!box->height || far(*box->height, b.height)) box->height = b.height, changed = true;
    if (far(box->fontSize, size)) box->fontSize = box->baseFontSize = size, changed = true;
    if (changed) {
      box->needsLayout = true;
      world.dirty.mark_component_changed<TextBoxContent>(label);
    }
  } else {
    TextBoxContent fresh_box = TextBoxContent(b.width).with_text(kFlipLabel);
    fresh_box.height = b.height;
    fresh_box.fontSize = fresh_box.baseFontSize = size;
    fresh_box.color = rgba(kLabelColor);
    fresh_box.centered = true;
    fresh_box.alignment = TextAlignment::Center;
    fresh_box.verticalAlign = VerticalAlign::Center;
    fresh_box.needsLayout = true;
    world.put(label, std::move(fresh_box));
  }
  lay_out(world, label, fonts);
}

// The id the flip button names the card by: its synced id, its local one until it has that.
std::uint64_t card_id(const VoskWorld& world, EntityId card) {
  const auto synced = world.synced_of(card);
  return synced ? synced->value : card.to_bits();
}

// The data part, {"flip": true}, is the command that apply_command reads.
ClickAction flip_action(std::uint64_t id) {
  return ClickAction{{std::string(varkel_core::click_action::kind::kPluginSelectionUpdate),
                      Json{{"plugin", kPluginId}, {"entity_ids", Json::array({id})}, {"data", {{"flip", true}}}}}};
}

// Accepts only a payload with exactly one unsigned id equal to the card's. Any other form counts
// as stale, and the caller writes a fresh action.
bool names_card(const ClickAction& action, std::uint64_t id) {
  if (!action.event.payload) return false;
  const auto ids = action.event.payload->find("entity_ids");
  return ids != action.event.payload->end() && ids->is_array() && ids->size() == 1 && (*ids)[0].is_number_unsigned() &&
         (*ids)[0].get<std::uint64_t>() == id;
}

// In world coordinates with no parent, so that it keeps its size while the card squeezes.
void sync_click_target(VoskWorld& world, ChildIndex& index, EntityId card, const FaceLayout& layout, std::int32_t z) {
  const EntityId target = get_child(world, index, card, role::kClickTarget);
  ensure<ButtonMarker>(world, target);
  // A card made offline gets its synced id later: the stale local id would flip nothing.
  const std::uint64_t id = card_id(world, card);
  if (const auto* action = world.get<ClickAction>(target); action == nullptr || !names_card(*action, id)) {
    world.put(target, flip_action(id));
  }
  // An unresolvable card is treated as lying at the origin without rotation.
  const Transform at = varkel_core::world_transform::resolve_world_transform(world, card).value_or(Transform{});
  // The button is centred across the card, so its offset is (0, y) and turning it gives (-y * sin,
  // y * cos). For a card at (100, 100) turned by 90 degrees with y = 180, the target lies at (-80,
  // 100).
  const float y = layout.button.centre.y * at.scale.y;
  const float c = std::cos(at.rotation), s = std::sin(at.rotation);
  set_if_changed(world, target, placed({at.position.x - y * s, at.position.y + y * c}, at.scale, at.rotation));
  const Area& b = layout.button;
  set_if_changed(world, target, Geometry::sized(ShapeKind::RoundedRect, b.width, b.height, 0.24f * b.height));
  set_if_changed(world, target, Fill::solid(kTargetFill));
  set_if_changed(world, target, box_of(b.width, b.height));
  // Above the label, which is the highest of the drawn parts at 4.
  set_if_changed(world, target, ZIndex{z_above(z, 6)});
}

std::int32_t z_of(const VoskWorld& world, EntityId card) {
  const auto* z = world.get<ZIndex>(card);
  // The same default as for a record without a usable zIndex.
  return z != nullptr ? z->value : 1;
}

// Every card the dirty tracker names through its own data, z or transform, or through a
// child's text box or z.
std::vector<EntityId> changed_cards(const VoskWorld& world) {
  using varkel_core::component_type::key_of;
  std::vector<EntityId> cards;
  // A changed child stands for its card. The result may name a card twice; the caller gathers it
  // into a set.
  const auto take = [&](EntityId entity) {
    if (world.get<FlipCard>(entity) != nullptr) {
      cards.push_back(entity);
    } else if (const auto* owned = world.get<FlipCardOwned>(entity)) {
      cards.push_back(owned->card);
    }
  };
  for (const EntityId entity :
       world.dirty.entities_for_components({key_of<FlipCard>(), key_of<ZIndex>(), key_of<TextBoxContent>()})) {
    take(entity);
  }
  // Child transforms are left out on purpose: the animation writes them itself, and counting them
  // would turn each squeeze step into a full sync on the next update.
  for (const EntityId entity : world.dirty.entities_for_components({key_of<Transform>()})) {
    if (world.get<FlipCard>(entity) != nullptr) cards.push_back(entity);
  }
  return cards;
}

}  // namespace

float squeeze(double progress) {
  double s = 0.0;
  if (progress < 0.5) {
    const double a = 2.0 * progress;
    s = 1.0 - (3.0 - 2.0 * a) * a * a;
  } else {
    const double a = 2.0 * progress - 1.0;
    s = (3.0 - 2.0 * a) * a * a;
  }
  return static_cast<float>(std::max(s, 0.015));
}

// At most 42 per cent of the text height, but never under 8: a card size of 24 in a height of 40
// gives 16.8, and in a height of 10 it gives 8.
float text_font_size(float card_font_size, float text_height) {
  return std::max(std::min(card_font_size, 0.42f * text_height), 8.0f);
}

// Places a face's parts around the card's centre, with y growing downwards. For 300 x 420 the
// margin u is 19.5 and the button height b 43.5; the button is 174 wide and centred at y = 168.75.
// The content is 261 x 318, centred at y = -31.5, so it runs from -190.5 to 127.5 and leaves one
// margin above the button.
FaceLayout face_layout(const FlipCard& card, Side side, bool has_text) {
  const float w = card.width, h = card.height;
  const float w1 = std::max(w, 1.0f), h1 = std::max(h, 1.0f), m = std::min(w1, h1);
  FaceLayout layout;
  const float u = layout.margin = 0.065f * m;
  const float b = 0.145f * std::min(w, h);
  layout.button = {{0.0f, h1 / 2.0f - u - b / 2.0f}, 0.58f * w, b};
  // Three margins come off the height: above the content, between content and button, and below
  // the button.
  layout.content = {{0.0f, -(u + b) / 2.0f}, std::max(w1 - 2.0f * u, 1.0f), std::max(h1 - 3.0f * u - b, 1.0f)};
  const Area& content = layout.content;
  const auto& image = card.face(side).image;
  // Without a picture the text gets the whole content area.
  if (!image) {
    layout.text = content;
    return layout;
  }
  if (image->mode == components::ImageMode::Cover) {
    // The card's own box: the picture keeps its aspect within it (the image shows the part
    // that covers the box) and the body rounds its corners.
    layout.picture = Area{{0.0f, 0.0f}, w1, h1};
    // Returning without a text area is what makes sync_text remove the text child.
    return layout;
  }
  Area area = content;
  // With a split picture but no text, both get the full content area. The empty text child stays
  // over the picture, so there is still a box to type into.
  layout.text = content;
  if (has_text) {
    const float gap = 0.7f * u;
    const float left = content.centre.x - content.width / 2.0f, top = content.centre.y - content.height / 2.0f;
    if (card.orientation == Orientation::Horizontal) {
      // Horizontal cards put the picture on the left. For 440 x 300 the content is 401 wide:
      // 172.43 for the picture, a gap of 13.65 and 214.92 for the text.
      const float iw = std::max(0.43f * content.width, 1.0f);
      const float tw = std::max(content.width - iw - gap, 1.0f);
      area = {{left + iw / 2.0f, content.centre.y}, iw, content.height};
      layout.text = Area{{left + iw + gap + tw / 2.0f, content.centre.y}, tw, content.height};
    } else {
      // Vertical cards put the picture on top. For 300 x 420 the content is 318 high: 133.56 for
      // the picture, a gap of 13.65 and 170.79 for the text.
      const float ih = std::max(0.42f * content.height, 1.0f);
      const float th = std::max(content.height - ih - gap, 1.0f);
      area = {{content.centre.x, top + ih / 2.0f}, content.width, ih};
      layout.text = Area{{content.centre.x, top + ih + gap + th / 2.0f}, content.width, th};
    }
  }
  // The smaller ratio fits the whole picture into the area with its aspect kept. An 800 x 600
  // picture in 261 x 133.56 gets k = 0.2226 and is shown at 178.08 x 133.56. The inner limits of 1
  // rule out a division by zero.
  const float k = std::max(std::min(area.width / std::max(image->width, 1.0f), area.height / std::max(image->height, 1.0f)),
                           0.0001f);
  layout.picture = Area{area.centre, image->width * k, image->height * k};
  layout.picture_radius = 0.08f * std::min(area.width, area.height);
  return layout;
}

// Reads six hex digits in either case, after blanks and leading # signs are removed; alpha is
// always 1. "#FF8000" gives 1, about 0.502 and 0. The short form "#fff" has only three digits and
// gives the fallback colour.
ShapeColor parse_shape_color(std::string_view text) {
  text = text_rules::trimmed(text);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return kFallbackColor;
  float channels[3] = {};
  for (int i = 0; i < 3; ++i) {
    unsigned value = 0;
    for (int j = 0; j < 2; ++j) {
      const char c = text[static_cast<std::size_t>(2 * i + j)];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return kFallbackColor;
      // Two digits make one channel: "80" is 8 * 16 + 0 = 128.
      value = value * 16u + static_cast<unsigned>(digit);
    }
    channels[i] = static_cast<float>(value) / 255.0f;
  }
  return {channels[0], channels[1], channels[2], 1.0f};
}

// emplace keeps the first child met for a card and role, so a second one with the same pair does
// not enter the index.
ChildIndex build_child_index(const VoskWorld& world) {
  ChildIndex index;
  world.each<FlipCardOwned>([&](EntityId child, const FlipCardOwned& owned) { index.emplace(std::pair{owned.card, owned.role}, child); });
  return index;
}

void despawn_child(VoskWorld& world, ChildIndex& index, EntityId card, std::uint8_t role) {
  const auto found = index.find({card, role});
  if (found == index.end()) return;
  const EntityId child = found->second;
  // The entry goes first, so the index never names a child that is being despawned. The child may
  // be gone from the world already, for instance along with its parent.
  index.erase(found);
  if (world.contains(child)) varkel_core::entity_utils::despawn_with_children(world, child);
}

void sync_visuals(VoskWorld& world, ChildIndex& index, EntityId card, const FlipCard& value, Side shown, Vec2 scale,
                  FontManager* fonts) {
  // Children can exist without this index knowing them: ensure_text_child spawns them through a
  // temporary index of its own. Without this search the card would get a second set.
  if (!index.contains({card, role::kBody})) {
    world.each<FlipCardOwned>([&](EntityId child, const FlipCardOwned& owned) {
      if (owned.card == card) index.emplace(std::pair{card, owned.role}, child);
    });
  }
  const BoundingBox own = box_of(value.width, value.height);
  // Bounds follow the card's size but are touched only when they differ.
  if (auto* current = world.get_mut<BoundingBox>(card); current != nullptr && !(current->min == own.min && current->max == own.max)) {
    *current = own;
  }
  const std::int32_t z = z_of(world, card);
  const FlipCardFace& face = value.face(shown);
  // Whether there is text decides how a split face is divided, so it is settled before any child
  // is placed.
  const FaceLayout layout = face_layout(value, shown, face_has_text(world, index, card, face, shown));
  // The body comes first because a cover picture and the button look it up in the index as their
  // parent.
  sync_body(world, index, card, value, shown, scale, z);
  sync_image(world, index, card, face, layout, scale, z);
  sync_preload(world, index, card, face, value.face(components::other(shown)));
  sync_text(world, index, card, value, layout, shown, scale, z, fonts);
  sync_button(world, index, card, layout, z, fonts);
  sync_click_target(world, index, card, layout, z);
}

// Lets a caller get the text child without waiting for the next update_world. When it is missing,
// all visuals are built at rest for the active side. A cover face has no text area, so it returns
// before anything is spawned.
std::optional<EntityId> ensure_text_child(VoskWorld& world, EntityId card) {
  if (const auto child = handover::owned_child(world, card)) return child;
  const auto* value = world.get<FlipCard>(card);
  if (value == nullptr) return std::nullopt;
  const auto& image = value->face(value->activeSide).image;
  if (image && image->mode == ImageMode::Cover) return std::nullopt;
  ChildIndex index = build_child_index(world);
  // The card is passed as a copy because sync_visuals writes to the world that `value` points
  // into. Without fonts the text boxes stay marked for layout.
  sync_visuals(world, index, card, FlipCard(*value), value->activeSide, {1.0f, 1.0f}, nullptr);
  return handover::owned_child(world, card);
}

const AnimationState* FlipCardPlugin::animation(EntityId card) const {
  const auto found = animations_.find(card);
  return found == animations_.end() ? nullptr : &found->second;
}

bool FlipCardPlugin::transform_requires_full_render(const VoskWorld& world, EntityId entity) const {
  // A card that only moved does not qualify; its FlipCard component has to have changed.
  return world.get<FlipCard>(entity) != nullptr && world.dirty.is_component_changed<FlipCard>(entity);
}

void FlipCardPlugin::update_world(VoskWorld& world, std::span<const EntityId> /*entities*/, double now_ms) {
  FontManager* fonts = text_rules::font_manager(world);
  // Retried on every update, whether or not the card itself has changed, since a font can become
  // available at any time.
  if (fonts != nullptr) retry_layouts(world, *fonts);
  bool full = world.dirty.all_changed;
  if (!full && !world.dirty.despawned.empty()) {
    // A despawned card or child leaves index entries behind that name dead entities, so both cases
    // force a rebuild. The walk over the whole child index is made only when no known card is
    // among the despawned.
    for (const EntityId gone : world.dirty.despawned) {
      if (known_cards_.contains(gone)) full = true;
    }
    if (!full) {
      for (const auto& [key, child] : child_index_) {
        if (world.dirty.despawned.contains(child)) {
          full = true;
          break;
        }
      }
    }
  }
  // Kept as a member because visit consults it to choose between a full sync and mere scaling.
  to_sync_.clear();
  if (full) {
    // The new index holds only children that still exist, so a despawned one is missing from it
    // and is spawned again by get_child.
    child_index_ = build_child_index(world);
    known_cards_.clear();
    world.each<FlipCard>([&](EntityId card, const FlipCard&) { known_cards_.insert(card); });
    to_sync_ = known_cards_;
  } else {
    for (const EntityId card : changed_cards(world)) to_sync_.insert(card);
  }
  std::vector<EntityId> visits(to_sync_.begin(), to_sync_.end());
  // Cards in mid-flip need a step on each update even when nothing about them was marked changed.
  // Those in to_sync_ are skipped here so that no card is visited twice.
  for (const EntityId card : animating_cards_) {
    if (!to_sync_.contains(card)) visits.push_back(card);
  }
  // Gives a fixed order of visits that does not depend on the order of the sets.
  std::ranges::sort(visits);
  for (const EntityId card : visits) visit(world, card, now_ms, full, fonts);
  // Only safe to run after a full pass, when known_cards_ has just been rebuilt from the world.
  if (full) clean_up(world);
  card_count_ = static_cast<std::uint32_t>(known_cards_.size());
}

void FlipCardPlugin::visit(VoskWorld& world, EntityId card, double now_ms, bool full, FontManager* fonts) {
  const auto* value = world.get<FlipCard>(card);
  // The entity is gone or is no longer a flip card, so its animation is dropped.
  if (value == nullptr) {
    animations_.erase(card);
    animating_cards_.erase(card);
    return;
  }
  known_cards_.insert(card);
  auto [found, created] = animations_.try_emplace(card);
  AnimationState& state = found->second;
  if (created) {
    // A card seen for the first time shows its active side at once instead of playing a flip.
    state.shown = state.target = value->activeSide;
    state.orientation = value->orientation;
  }
  // Also catches a card turned back in mid-flip: the animation starts again at 0 with the face
  // shown at that moment.
  if (value->activeSide != state.target) {
    state.target = value->activeSide;
    state.animating = true;
    state.start_ms = now_ms;
    state.swapped = false;
    // Fixed for the length of the flip, so changing the orientation meanwhile does not switch the
    // squeezed axis.
    state.orientation = value->orientation;
    animating_cards_.insert(card);
  }
  Vec2 scale{1.0f, 1.0f};
  bool face_changed = false;
  if (state.animating) {
    const double p = std::clamp((now_ms - state.start_ms) / kFlipMs, 0.0, 1.0);
    // The face changes at the halfway point, where the card is narrowest. After a slow frame the
    // first progress seen may lie well past 0.5, and `swapped` makes sure the change still
    // happens, and only once.
    if (p >= 0.5 && !state.swapped) {
      state.shown = state.target;
      state.swapped = true;
      face_changed = true;
    }
    const float s = squeeze(p);
    // A vertical card turns about its upright axis and loses width; a horizontal one loses height.
    scale = state.orientation == Orientation::Vertical ? Vec2{s, 1.0f} : Vec2{1.0f, s};
    if (p >= 1.0) {
      state.animating = false;
      state.shown = state.target;
      animating_cards_.erase(card);
      scale = {1.0f, 1.0f};
    }
  } else {
    state.shown = state.target = value->activeSide;
    state.orientation = value->orientation;
  }
  // A new face needs other content and another layout, so scaling alone would not do even if the
  // card was not marked changed.
  if (full || face_changed || to_sync_.contains(card)) {
    sync_visuals(world, child_index_, card, FlipCard(*value), state.shown, scale, fonts);
    // A box whose font was still on its way is laid out on a later frame.
    if (fonts != nullptr) note_waiting_layouts(world, card);
  } else {
    scale_only(world, card, scale);
  }
}

void FlipCardPlugin::scale_only(VoskWorld& world, EntityId card, Vec2 scale) {
  const auto body = child_index_.find({card, role::kBody});
  Vec2 old{1.0f, 1.0f};
  if (body != child_index_.end()) {
    if (const auto* transform = world.get<Transform>(body->second)) {
      // The body's scale is the squeeze of the last step and has to be read before it is
      // overwritten. The lower limit protects the division further down.
      old = {std::max(transform->scale.x, 1e-4f), std::max(transform->scale.y, 1e-4f)};
    }
    set_if_changed(world, body->second, placed({0.0f, 0.0f}, scale));
  }
  if (const auto image = child_index_.find({card, role::kImage}); image != child_index_.end()) {
    const auto* parent = world.get<Parent>(image->second);
    const auto* transform = world.get<Transform>(image->second);
    // A cover picture hangs under the body and is squeezed by it.
    if (transform != nullptr && parent != nullptr && parent->entity == card) {
      // Undoes the last squeeze before applying the new one: an offset of -50 at 0.5 stands for
      // -100 at rest and becomes -25 at 0.25. Scaling the stored position directly would shrink it
      // further with every step.
      const Vec2 at{transform->position.x / old.x * scale.x, transform->position.y / old.y * scale.y};
      set_if_changed(world, image->second, placed(at, scale));
    }
  }
  if (const auto text = child_index_.find({card, role::kText}); text != child_index_.end()) {
    if (const auto* transform = world.get<Transform>(text->second)) {
      set_if_changed(world, text->second, placed(transform->position, scale, transform->rotation));
    }
  }
}

void FlipCardPlugin::retry_layouts(VoskWorld& world, FontManager& fonts) {
  boost::unordered::erase_if(waiting_layouts_, [&](EntityId child) {
    auto* box = world.get_mut<TextBoxContent>(child);
    if (box == nullptr) return true;
    // Set again so that the box counts as not yet laid out. The entry stays in the set until
    // sync_textbox reports success or the box is gone.
    box->needsLayout = true;
    return varkel_plugin_text::system::sync_textbox(child, world, fonts);
  });
}

void FlipCardPlugin::note_waiting_layouts(const VoskWorld& world, EntityId card) {
  // Face text and button label are the two children with a text box. The set holds a child once,
  // however often it is noted.
  for (const std::uint8_t r : {role::kText, role::kButtonLabel}) {
    const auto found = child_index_.find({card, r});
    if (found == child_index_.end()) continue;
    const auto* box = world.get<TextBoxContent>(found->second);
    if (box != nullptr && box->needsLayout) waiting_layouts_.insert(found->second);
  }
}

void FlipCardPlugin::clean_up(VoskWorld& world) {
  boost::unordered::erase_if(animations_, [&](const auto& entry) { return !known_cards_.contains(entry.first); });
  boost::unordered::erase_if(animating_cards_, [&](EntityId card) { return !known_cards_.contains(card); });
  // Collected first, because despawning inside the walk would change what is being walked.
  std::vector<EntityId> orphans;
  world.each<FlipCardOwned>([&](EntityId child, const FlipCardOwned& owned) {
    if (!known_cards_.contains(owned.card)) orphans.push_back(child);
  });
  for (const EntityId child : orphans) {
    // Despawning one orphan takes its children along, so a label further down the list may have
    // gone with its body.
    if (world.contains(child)) varkel_core::entity_utils::despawn_with_children(world, child);
  }
  // Comes last, to drop the entries of the orphans just despawned as well.
  boost::unordered::erase_if(child_index_, [&](const auto& entry) { return !world.contains(entry.second); });
}

}  // namespace varkel_plugin_flip_card::renderer
