/*
 * Draws an embed card as child entities around a card that holds an IframeSource, and gives the
 * card a click action when its addresses may be opened. update_world reads the dirty marks and
 * picks the cards to rebuild and those that only moved; sync_card lays out the parts from
 * card_measures, and build_click_action writes the payload. children_ finds a part by owner and
 * slot, child_ids_ holds the same parts by id, and known_ holds the cards already drawn; the three
 * must change together. After a despawn of a known entity or a world-wide change they are rebuilt
 * from the world before any card is synced.
 */
#include <varkel_plugin_iframe_element/render_plugin.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_base/log.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_image_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>
#include <varkel_utils/net/request_rules.hpp>

namespace varkel_plugin_iframe_element::renderer {
namespace {

using components::IframeKind;
using components::IframeOwned;
using components::IframeSource;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::click_action::ClickAction;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::z_index::kNormalLayer;
using varkel_plugin_image_element::components::ImageSource;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;
using varkel_plugin_text_element::font_manager::FontManager;
namespace text_box = varkel_plugin_text::text_box;

// Slot numbers tell a card's parts apart and, with the owner, form the key in children_. They run
// without a gap from kBody to kDot, which the loop in remove_owner_children depends on. The number
// is also stored in IframeOwned and LocalZ on the child.
constexpr std::uint8_t kBody = 0, kPanel = 1, kPicture = 2, kTitle = 3, kDetail = 4, kDisc = 5, kIcon = 6,
                       kFavicon = 7, kDot = 8;
// The surface's width is fixed and its height follows the panel's proportions: for the 480 by 340
// card 258.4 * 1280 / 463 gives 714.37.
constexpr float kViewportWidth = 1280.0f;

// Inserted only when absent or different: an unchanged card marks nothing.
template <class T>
void put(VoskWorld& world, EntityId entity, T value) {
  const T* current = world.get<T>(entity);
  if (current == nullptr || !(*current == value)) world.put(entity, std::move(value));
}

// Needed where a slot changes its look but keeps its entity: a component of the former look would
// otherwise stay on it.
template <class T>
void drop(VoskWorld& world, EntityId entity) {
  if (world.get<T>(entity) != nullptr) (void)world.remove<T>(entity);
}

Transform at(float x, float y, Vec2 scale = {1.0f, 1.0f}, float rotation = 0.0f) {
  Transform transform;
  transform.position = {x, y};
  transform.scale = scale;
  transform.rotation = rotation;
  return transform;
}

// The box is centred on the entity's origin: 480 by 340 spans -240 to 240 and -170 to 170.
// Positions inside a card are therefore measured from its centre.
BoundingBox box(float width, float height) { return {{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}}; }

ZIndex z_of(std::int32_t z) { return {z, kNormalLayer}; }

// A text cut to what its box can show: the layout never sees a long record text.
std::string_view fitted(std::string_view text, float width, float font_size) {
  // Takes 0.3 of the font size as the narrowest advance per character and adds one to spare. A
  // width of 446 at size 14.212 gives 446 / 4.2636 = 104.6, rounded up to 105, so 106 characters
  // are kept.
  const float limit = std::ceil(width / (0.3f * font_size)) + 1.0f;
  // A zero font size gives an infinite or NaN limit, which ends here as an empty text.
  if (!std::isfinite(limit) || limit <= 0.0f) return text.substr(0, 0);
  // The cap keeps the float within the range of size_t before the cast.
  const auto n = static_cast<std::size_t>(std::min(limit, 1.0e6f));
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. The cut thus falls just
    // before a lead byte and does not split a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == n) return text.substr(0, i);
    ++seen;
  }
  // The result is a view into the caller's text, so that text must outlive it.
  return text;
}

// Recognises what label_content builds for a bold label. The size checks come first because the
// indexing after them needs an element to exist.
bool single_bold_span(const text_box::RichContent& content) {
  return content.blocks.size() == 1 && content.blocks[0].spans.size() == 1 && content.blocks[0].spans[0].style.bold;
}

// Shifts of up to 0.1 count as equal, so a tiny resize does not cause a new text layout. The
// negated test makes a NaN on either side count as different.
bool differs(float a, float b) { return !(std::fabs(a - b) <= 0.1f); }

// The card's action written when it changed, taken away when the card may not open.
void put_action(VoskWorld& world, EntityId card, std::optional<ClickAction> action) {
  const auto* current = world.get<ClickAction>(card);
  if (!action) {
    if (current != nullptr) (void)world.remove<ClickAction>(card);
    return;
  }
  // Name and payload are compared by value, so rebuilding an identical action leaves the component
  // untouched.
  if (current == nullptr || current->event.name != action->event.name || current->event.payload != action->event.payload) {
    world.put(card, std::move(*action));
  }
}

}  // namespace

CardMeasures card_measures(const IframeSource& source) {
  CardMeasures c;
  // Sizes below 1, zero and negative ones included, become 1, so the later divisions by w and h do
  // not meet a zero.
  c.w = std::max(source.width, 1.0f);
  c.h = std::max(source.height, 1.0f);
  c.m = std::min(c.w, c.h);
  if (std::isnan(c.m)) c.m = c.w;
  c.r = 0.025f * c.m;
  // The padding equals c.r until the shorter side drops below 160, where 0.025 of it would be less
  // than 4.
  c.pad = std::max(c.r, 4.0f);
  // Below 168.75 high the band's two bounds cross; the upper one wins, so that the
  // preview keeps two thirds of the card.
  c.header = std::min(std::max(0.19f * c.h, 54.0f), 0.32f * c.h);
  // On a very small card the padding alone can exceed the side; the floor of 1 keeps the panel's
  // size positive and pw usable as a divisor.
  c.pw = std::max(c.w - 2.0f * c.pad, 1.0f);
  c.ph = std::max(c.h - c.header - 2.0f * c.pad, 1.0f);
  c.cy = c.pad - c.h / 2.0f + c.ph / 2.0f;
  // Header contents start two paddings in from the card's edge: 17 - 240 = -223 on the default
  // width.
  c.left = 2.0f * c.pad - c.w / 2.0f;
  c.fs = std::min(std::max(0.18f * c.header, 14.0f), 24.0f);
  c.b = std::min(std::max(0.15f * c.m, 38.0f), 78.0f);
  return c;
}

// Builds one paragraph with one span. single_bold_span tests for this very shape, so a change to
// one needs a change to the other.
text_box::RichContent label_content(std::string_view text, bool bold) {
  text_box::SpanStyle style;
  style.bold = bold;
  return text_box::RichContent{
      {text_box::ContentBlock::paragraph_of({text_box::TextSpan::with_style(std::string(text), std::move(style))})}};
}

// Gives the scale that cancels a stretch: multiplied by the card's own scale, both axes come out
// as n, the smaller magnitude. A card scaled (2, 1) gets (0.5, 1). The division keeps the sign, so
// a mirrored (-2, 2) gives (-1, 1) and the mirroring is undone too.
Vec2 uniform_visual_scale(const VoskWorld& world, EntityId entity) {
  const auto transform = varkel_core::world_transform::resolve_world_transform(world, entity);
  const Vec2 scale = transform ? transform->scale : Vec2{1.0f, 1.0f};
  // An axis squeezed to almost nothing would make the division blow up, so such a card gets no
  // correction.
  if (std::fabs(scale.x) < 0.0001f || std::fabs(scale.y) < 0.0001f) return {1.0f, 1.0f};
  const float n = std::min(std::fabs(scale.x), std::fabs(scale.y));
  return {n / scale.x, n / scale.y};
}

// Outer white space is trimmed on the local view alone; the caller's string stays as it is. An
// address passes when check_url accepts it and it has an origin with a host.
bool openable(std::string_view url) {
  while (!url.empty() && std::isspace(static_cast<unsigned char>(url.front())) != 0) url.remove_prefix(1);
  while (!url.empty() && std::isspace(static_cast<unsigned char>(url.back())) != 0) url.remove_suffix(1);
  namespace rules = varkel_utils::net::request_rules;
  const auto origin = rules::origin_of(url);
  return rules::check_url(url).has_value() && origin && !origin->host.empty();
}

// Returns no action unless both the page address and the embedded one pass openable, which makes
// put_action take an older action off the card. The payload describes the card in world terms and
// the panel as fractions of the card, so it has to be rebuilt when the transform changes.
std::optional<ClickAction> build_click_action(const VoskWorld& world, EntityId entity, const IframeSource& source) {
  if (!openable(source.url) || !openable(source.embed_url)) {
    static const auto logger = varkel_base::log::logger("varkel_plugin_iframe_element::renderer");
    // Logs the address that failed, in redacted form; when both fail it is the page address.
    logger->warn("embed {}: not an http(s) address, not opened",
                 varkel_utils::net::request_rules::redact(openable(source.url) ? source.embed_url : source.url));
    return std::nullopt;
  }
  const CardMeasures c = card_measures(source);
  const auto transform = varkel_core::world_transform::resolve_world_transform(world, entity);
  const Vec2 centre = transform ? transform->position : Vec2{0.0f, 0.0f};
  const Vec2 scale = transform ? transform->scale : Vec2{1.0f, 1.0f};
  const float rotation = transform ? transform->rotation : 0.0f;
  const auto synced = world.synced_of(entity);
  // The synced id is preferred; an entity without one is named by its local bits.
  const std::uint64_t id = synced ? synced->value : entity.to_bits();
  Json payload{{"entity", id},
               {"url", source.url},
               {"embed_url", source.embed_url},
               {"external_url", source.url},
               {"kind", components::to_string(source.kind)},
               {"title", source.title},
               {"provider", source.provider},
               {"has_preview", !source.preview_url.empty()},
               {"centerX", from_f32(centre.x)},
               {"centerY", from_f32(centre.y)},
               {"width", from_f32(source.width * std::fabs(scale.x))},
               {"height", from_f32(source.height * std::fabs(scale.y))},
               {"scaleX", from_f32(scale.x)},
               {"scaleY", from_f32(scale.y)},
               {"rotation", from_f32(rotation)},
               {"surface_rect",
                {{"x", from_f32(c.pad / c.w)},
                 {"y", from_f32(c.pad / c.h)},
                 {"width", from_f32(c.pw / c.w)},
                 {"height", from_f32(c.ph / c.h)}}},
               {"surface_viewport",
                {{"width", from_f32(kViewportWidth)}, {"height", from_f32(c.ph * kViewportWidth / c.pw)}}}};
  return ClickAction{{std::string(components::kIframeActivate), std::move(payload)}};
}

// Position, scale and rotation go into the payload and the parts are stacked from the card's
// ZIndex, hence the two components beside the source itself.
std::vector<varkel_core::component_type::Key> IframePlugin::deps() const {
  static const std::vector<varkel_core::component_type::Key> kDeps{varkel_core::component_type::key_of<IframeSource>(),
                                                                    varkel_core::component_type::key_of<Transform>(),
                                                                    varkel_core::component_type::key_of<ZIndex>()};
  return kDeps;
}

std::optional<EntityId> IframePlugin::child_of(EntityId owner, std::uint8_t slot) const {
  const auto it = children_.find(SlotKey{owner, slot});
  return it != children_.end() ? std::optional<EntityId>(it->second) : std::nullopt;
}

// Finds the part or spawns it. IframeOwned records owner and slot on the entity itself, from which
// a full pass can refill the maps. The new id goes into both children_ and child_ids_.
EntityId IframePlugin::child(VoskWorld& world, EntityId owner, std::uint8_t slot) {
  if (const auto it = children_.find(SlotKey{owner, slot}); it != children_.end()) return it->second;
  const EntityId made = world.spawn(IframeOwned{owner, slot}, NonSelectable{}, LocalZ{slot}, Parent{owner});
  children_.emplace(SlotKey{owner, slot}, made);
  child_ids_.insert(made);
  return made;
}

void IframePlugin::despawn(VoskWorld& world, EntityId owner, std::uint8_t slot) {
  const auto it = children_.find(SlotKey{owner, slot});
  if (it == children_.end()) return;
  // The id is copied before the erase, which invalidates the iterator.
  const EntityId gone = it->second;
  children_.erase(it);
  // With the id forgotten here, this removal does not trigger a full pass if it turns up among the
  // despawned entities of a later update.
  child_ids_.erase(gone);
  varkel_core::entity_utils::despawn_with_children(world, gone);
}

// Slots that were not filled are skipped by despawn. A new slot must stay between kBody and kDot
// or widen this loop.
void IframePlugin::remove_owner_children(VoskWorld& world, EntityId owner) {
  for (std::uint8_t slot = kBody; slot <= kDot; ++slot) despawn(world, owner, slot);
}

// Removes parts whose owner is missing from known_, so known_ must be complete when this runs. The
// keys are gathered first because despawn erases from children_, which would break the loop over
// it.
void IframePlugin::cleanup_orphans(VoskWorld& world) {
  std::vector<SlotKey> orphans;
  for (const auto& [key, child] : children_) {
    if (!known_.contains(key.owner)) orphans.push_back(key);
  }
  for (const SlotKey& key : orphans) despawn(world, key.owner, key.slot);
}

// Creates the text box on first use and later changes only what differs. Layout is costly, so the
// box is written back with needsLayout set only when some value really changed.
void IframePlugin::sync_label(VoskWorld& world, EntityId owner, std::uint8_t slot, std::string_view text, Vec2 centre,
                              Vec2 size, float font_size, const std::array<float, 4>& colour, std::int32_t z,
                              bool bold, FontManager* fonts) {
  const EntityId label = child(world, owner, slot);
  if (world.get<TextBoxLinks>(label) == nullptr) world.put(label, TextBoxLinks{});
  put(world, label, at(centre.x, centre.y));
  put(world, label, box(size.x, size.y));
  put(world, label, z_of(z));
  const TextBoxContent* current = world.get<TextBoxContent>(label);
  if (current == nullptr) {
    TextBoxContent made(size.x);
    made.fontSize = font_size;
    made.baseFontSize = font_size;
    made.height = size.y;
    made.color = colour;
    made.padding = 0.0f;
    made.alignment = text_box::TextAlignment::Left;
    made.verticalAlign = text_box::VerticalAlign::Center;
    made.centered = true;
    made.singleLine = true;
    made.overflowClip = true;
    made.content = label_content(text, bold);
    made.needsLayout = true;
    world.put(label, std::move(made));
  } else {
    // The edits go to a copy; the stored component is replaced at the end, and only if something
    // changed.
    TextBoxContent next = *current;
    bool changed = false;
    // Text and weight are tested together because label_content replaces both. Content split into
    // several spans does not count as bold and is rebuilt for a bold label.
    if (next.content.to_plain_text() != text || single_bold_span(next.content) != bold) {
      next.content = label_content(text, bold);
      changed = true;
    }
    if (differs(next.width, size.x)) next.width = size.x, changed = true;
    // Height is optional, and a box without one counts as changed.
    if (!next.height || differs(*next.height, size.y)) next.height = size.y, changed = true;
    if (differs(next.fontSize, font_size)) next.fontSize = font_size, next.baseFontSize = font_size, changed = true;
    if (next.color != colour) next.color = colour, changed = true;
    if (next.padding != 0.0f) next.padding = 0.0f, changed = true;
    if (next.alignment != text_box::TextAlignment::Left) next.alignment = text_box::TextAlignment::Left, changed = true;
    if (next.verticalAlign != text_box::VerticalAlign::Center) {
      next.verticalAlign = text_box::VerticalAlign::Center;
      changed = true;
    }
    if (!next.centered) next.centered = true, changed = true;
    // Read before the two flags are forced on, so that a box with either of them off is written
    // even if all else matches.
    const bool switches_off = !next.singleLine || !next.overflowClip;
    next.singleLine = true;
    next.overflowClip = true;
    if (changed || switches_off) {
      next.needsLayout = true;
      world.put(label, std::move(next));
    }
  }
  // Without a font manager needsLayout stays set here, and a later sync that has one lays the text
  // out even if nothing else changed.
  if (fonts != nullptr) {
    if (const auto* laid = world.get<TextBoxContent>(label); laid != nullptr && laid->needsLayout) {
      (void)varkel_plugin_text::system::sync_textbox(label, world, *fonts);
    }
  }
}

// Brings every part of a card in line with its source. Parts go through put, so a repeated call
// with the same source writes nothing new, and optional parts are despawned when their reason is
// gone. Stacking runs from z for the body to z + 5 for the dot; picture and text share z + 2,
// favicon and disc z + 3.
void IframePlugin::sync_card(VoskWorld& world, EntityId card, const IframeSource& source, FontManager* fonts) {
  const CardMeasures c = card_measures(source);
  const auto* card_z = world.get<ZIndex>(card);
  const std::int32_t z = card_z != nullptr ? card_z->value : 1;
  put(world, card, box(c.w, c.h));

  const EntityId body = child(world, card, kBody);
  put(world, body, at(0.0f, 0.0f));
  put(world, body, box(c.w, c.h));
  put(world, body, Geometry::sized(ShapeKind::RoundedRect, c.w, c.h, c.r));
  put(world, body, Fill::solid({1.0f, 1.0f, 1.0f, 1.0f}));
  // The border grows with the card, 1.02 at a shorter side of 340, but is not drawn thinner than
  // 1.
  put(world, body, Stroke{{0.82f, 0.84f, 0.87f, 1.0f}, std::max(0.003f * c.m, 1.0f)});
  put(world, body, Shadow{{0.05f, 0.07f, 0.12f, 0.10f}, 0.0f, 0.008f * c.m, 0.018f * c.m, 0.8f, 1.0f});
  put(world, body, z_of(z));

  const float panel_radius = 0.016f * c.m;
  const EntityId panel = child(world, card, kPanel);
  put(world, panel, at(0.0f, c.cy));
  put(world, panel, box(c.pw, c.ph));
  put(world, panel, Geometry::sized(ShapeKind::RoundedRect, c.pw, c.ph, panel_radius));
  put(world, panel, Fill::solid({0.94f, 0.95f, 0.97f, 1.0f}));
  put(world, panel, z_of(z + 1));

  // A preview fills the panel. With a favicon alone, the same slot shows it as a centred square of
  // 0.36 times the shorter panel side, 93.02 on the default card. With neither, the slot is
  // removed.
  if (!source.preview_url.empty() || !source.favicon_url.empty()) {
    const EntityId picture = child(world, card, kPicture);
    ImageSource image;
    float side_w = c.pw, side_h = c.ph;
    if (!source.preview_url.empty()) {
      image = {source.preview_url, source.preview_object_key, "", c.pw, c.ph, panel_radius};
    } else {
      float s = 0.36f * std::min(c.pw, c.ph);
      if (std::isnan(s)) s = 0.36f * c.pw;
      image = {source.favicon_url, "", "", s, s, 0.16f * s};
      side_w = side_h = s;
    }
    put(world, picture, at(0.0f, c.cy));
    put(world, picture, box(side_w, side_h));
    put(world, picture, std::move(image));
    put(world, picture, z_of(z + 2));
  } else {
    despawn(world, card, kPicture);
  }

  const bool favicon = !source.favicon_url.empty();
  if (favicon) {
    const EntityId icon = child(world, card, kFavicon);
    // This height, h/2 - 0.3 * header, is the centre line of the detail text below, since -header
    // + 0.7 * header comes to the same.
    put(world, icon, at(c.left + c.fs / 2.0f, c.h / 2.0f - 0.3f * c.header));
    put(world, icon, box(c.fs, c.fs));
    put(world, icon, ImageSource{source.favicon_url, "", "", c.fs, c.fs, 0.16f * c.fs});
    put(world, icon, z_of(z + 3));
  } else {
    despawn(world, card, kFavicon);
  }

  const float lw = std::max(c.w - 4.0f * c.pad, 1.0f);
  const float title_font = 0.22f * c.header;
  // The view points into source, which has to stay alive until sync_label has copied the text. An
  // empty title falls back to the address.
  const std::string_view title = source.title.empty() ? std::string_view(source.url) : std::string_view(source.title);
  sync_label(world, card, kTitle, fitted(title, lw, title_font),
             {c.left + lw / 2.0f, c.h / 2.0f - c.header + 0.27f * c.header}, {lw, 0.34f * c.header}, title_font,
             {0.16f, 0.16f, 0.18f, 1.0f}, z + 2, true, fonts);
  // The favicon pushes the detail text right by its width and one padding: from -223 to -200.5 on
  // the default card. The width is measured from there to the title's right edge, 423.5 instead of
  // 446.
  const float start = c.left + (favicon ? c.pad + c.fs : 0.0f);
  const float dw = std::max(c.w / 2.0f - 2.0f * c.pad - start, 1.0f);
  const float detail_font = 0.16f * c.header;
  const std::string_view detail =
      source.provider.empty() ? std::string_view(source.url) : std::string_view(source.provider);
  sync_label(world, card, kDetail, fitted(detail, dw, detail_font),
             {start + dw / 2.0f, c.h / 2.0f - c.header + 0.7f * c.header}, {dw, 0.27f * c.header}, detail_font,
             {0.42f, 0.44f, 0.48f, 1.0f}, z + 2, false, fonts);

  // The three badge parts share this scale, so disc, icon and dot keep their proportions to one
  // another on a stretched card.
  const Vec2 badge_scale = uniform_visual_scale(world, card);
  const EntityId disc = child(world, card, kDisc);
  put(world, disc, at(0.0f, c.cy, badge_scale));
  put(world, disc, box(c.b, c.b));
  put(world, disc, Geometry::circle(c.b / 2.0f));
  put(world, disc, Fill::solid({1.0f, 1.0f, 1.0f, 0.88f}));
  put(world, disc, Shadow{{0.0f, 0.0f, 0.0f, 0.14f}, 0.0f, 0.04f * c.b, 0.1f * c.b, 0.8f, 1.0f});
  put(world, disc, z_of(z + 3));

  const EntityId icon = child(world, card, kIcon);
  // An earlier layout of the card may have left a text box on this slot.
  if (world.get<TextBoxContent>(icon) != nullptr || world.get<TextBoxLinks>(icon) != nullptr) {
    // The slot's entity stays and is reused as a shape; just the text parts and their children go.
    varkel_core::entity_utils::despawn_children(world, icon);
    drop<TextBoxContent>(world, icon);
    drop<TextBoxLinks>(world, icon);
  }
  if (source.kind == IframeKind::Video) {
    // The ellipse branch puts a Stroke on this same entity, which would otherwise outline the
    // triangle after a switch to video.
    drop<Stroke>(world, icon);
    const float t = 0.34f * c.b;
    // The angle is a quarter turn, pi / 2.
    put(world, icon, at(0.0f, c.cy, badge_scale, 1.5707964f));
    put(world, icon, box(t, t));
    put(world, icon, Geometry::sized(ShapeKind::Triangle, t, t));
    put(world, icon, Fill::solid({0.05f, 0.05f, 0.06f, 1.0f}));
  } else {
    put(world, icon, at(0.0f, c.cy, badge_scale));
    put(world, icon, box(0.42f * c.b, 0.25f * c.b));
    // The radii are half the box: 0.21 and 0.125 against 0.42 and 0.25. The fill has zero alpha,
    // so the outline alone shows.
    put(world, icon, Geometry::ellipse(0.21f * c.b, 0.125f * c.b));
    put(world, icon, Fill::solid({1.0f, 1.0f, 1.0f, 0.0f}));
    put(world, icon, Stroke{{0.12f, 0.14f, 0.18f, 1.0f}, std::max(0.035f * c.b, 1.0f)});
  }
  put(world, icon, z_of(z + 4));

  // The dot completes the ellipse for a site and is removed for other kinds.
  if (source.kind == IframeKind::Site) {
    const EntityId dot = child(world, card, kDot);
    drop<Stroke>(world, dot);
    put(world, dot, at(0.0f, c.cy, badge_scale));
    put(world, dot, box(0.12f * c.b, 0.12f * c.b));
    put(world, dot, Geometry::circle(0.06f * c.b));
    put(world, dot, Fill::solid({0.12f, 0.14f, 0.18f, 1.0f}));
    put(world, dot, z_of(z + 5));
  } else {
    despawn(world, card, kDot);
  }

  put_action(world, card, build_click_action(world, card, source));
  // Remembering the card lets update_world notice later that its IframeSource was taken away.
  known_.insert(card);
}

// Picks between a full pass over the world and a pass over the dirty entities. Cards with a
// changed source or z are rebuilt; a changed transform refreshes the click action alone.
void IframePlugin::update_world(VoskWorld& world, std::span<const EntityId> /*entities*/, double /*now_ms*/) {
  const auto& dirty = world.dirty;
  bool full = dirty.all_changed;
  for (const EntityId gone : dirty.despawned) {
    if (full) break;
    // A lost child needs a full pass as much as a lost card: children_ would still hold the dead
    // id and child would hand it out.
    full = known_.contains(gone) || child_ids_.contains(gone);
  }
  std::vector<EntityId> sources, moved;
  if (full) {
    children_.clear();
    child_ids_.clear();
    // The maps are refilled from the IframeOwned marks, so existing parts are found again and not
    // spawned twice.
    world.each<IframeOwned>([&](EntityId child, IframeOwned& owned) {
      children_[SlotKey{owned.owner, owned.slot}] = child;
      child_ids_.insert(child);
    });
    known_.clear();
    world.each<IframeSource>([&](EntityId card, IframeSource&) {
      known_.insert(card);
      sources.push_back(card);
    });
  } else {
    for (const EntityId entity : dirty.entities_for_components(
             {varkel_core::component_type::key_of<IframeSource>(), varkel_core::component_type::key_of<ZIndex>()})) {
      // A known card without a source is kept so that its parts can be removed below. Entities
      // that are neither, such as the children whose own ZIndex was just written, are left out.
      if (world.get<IframeSource>(entity) != nullptr || known_.contains(entity)) sources.push_back(entity);
    }
    for (const EntityId entity : dirty.entities_for_components({varkel_core::component_type::key_of<Transform>()})) {
      if (world.get<IframeSource>(entity) != nullptr) moved.push_back(entity);
    }
    // Ids order the work, so that children are made in the same order on every run.
    std::ranges::sort(sources, {}, &EntityId::to_bits);
    std::ranges::sort(moved, {}, &EntityId::to_bits);
  }
  // A full pass goes on even with no cards left, because cleanup_orphans may still have parts to
  // remove.
  if (!full && sources.empty() && moved.empty()) return;
  const auto* resource = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
  FontManager* fonts = resource != nullptr ? resource->manager.get() : nullptr;
  for (const EntityId card : sources) {
    const auto* source = world.get<IframeSource>(card);
    if (source == nullptr) {
      remove_owner_children(world, card);
      drop<ClickAction>(world, card);
      known_.erase(card);
      continue;
    }
    // The copy does not depend on the world's storage while sync_card spawns entities and writes
    // components.
    const IframeSource copy = *source;
    sync_card(world, card, copy, fonts);
  }
  for (const EntityId card : moved) {
    const auto* source = world.get<IframeSource>(card);
    if (source == nullptr) continue;
    // A card that is also in sources gets its action built twice; put_action finds the second
    // equal and does not write it.
    put_action(world, card, build_click_action(world, card, *source));
  }
  if (full) cleanup_orphans(world);
}

}  // namespace varkel_plugin_iframe_element::renderer
