/*
 * Converts between JSON note records and the components that make up a note. Adding and setting
 * run the same code, so it handles both a fresh entity and a live one: position, fitted text size,
 * editing state and links already on the entity survive, while fill, geometry, text content and
 * reactions are taken from the record again. Writing back draws on the live components and uses
 * keys the reader understands. A text change from outside takes a separate path that discards the
 * cached layout and the reaction entities.
 */
#include <varkel_plugin_sticker/factory.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <varkel_base/try.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/colors.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_plugin_text/blocks_json.hpp>
#include <varkel_plugin_text/color.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/ui_json.hpp>

#include "inserts.hpp"
#include "note_size.hpp"
#include "trim.hpp"
#include "reaction_entities.hpp"

namespace varkel_plugin_sticker::factory {
namespace {

using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::Connectable;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::NoRotation;
using varkel_core::components::SkipTextScaleBake;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;
using varkel_core::tagged_json::number_or;
using varkel_core::ui_event::EntityOwner;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::GradientKind;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;
using varkel_plugin_text::text_box::AutoFitMode;
using varkel_plugin_text::text_box::RichContent;
using varkel_plugin_text::text_box::TextAlignment;
using varkel_plugin_text::text_box::VerticalAlign;
using namespace components;
using namespace inserts;

// Used when a record gives no size, and again when writing a note whose geometry isn't a
// rectangle.
constexpr float kDefaultWidth = 160.0f;
constexpr float kDefaultHeight = 180.0f;
constexpr float kDefaultFontSize = 16.0f;
constexpr float kMinFontSize = 1.0f;
constexpr float kMaxFontSize = 4000.0f;

// The view points into the record's own string, so it must not outlive the record. A missing key
// and a value of another type both read as empty.
std::string_view text_or_empty(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_string() ? std::string_view(value->get_ref<const std::string&>()) : "";
}

TextAlignment read_alignment(const Json& record) {
  const std::string_view name = text_or_empty(record, "alignment");
  if (name == "left") return TextAlignment::Left;
  if (name == "right") return TextAlignment::Right;
  // Centre is the answer for a missing or unknown name as well as for "center".
  return TextAlignment::Center;
}

VerticalAlign read_vertical_align(const Json& record) {
  const std::string_view name = text_or_empty(record, "verticalAlign");
  if (name == "top") return VerticalAlign::Top;
  if (name == "bottom") return VerticalAlign::Bottom;
  return VerticalAlign::Center;
}

// A "fillType" that names neither gradient is a solid fill, as a missing one is: a record of
// another writer still shows its note rather than leaving the entity without one.
Fill read_fill(const Json& record) {
  const ShapeColor color = colors::parse_sticker_color(member(record, "color"));
  const std::string_view type = text_or_empty(record, "fillType");
  if (type != "linear" && type != "radial") return Fill::solid(color);
  // A gradient without an end colour ends in the default sticker colour, and one without an angle
  // uses 0.
  return Fill{color, colors::parse_sticker_color(member(record, "fillColorEnd")), number_or(record, "fillAngle", 0.0f),
              type == "linear" ? GradientKind::Linear : GradientKind::Radial};
}

RichContent read_content(const Json& record) {
  // An array of blocks takes precedence over plain "text", even when the array is empty.
  if (const Json* blocks = member(record, "blocks"); blocks != nullptr && blocks->is_array()) {
    return RichContent{varkel_plugin_text::blocks_json::parse_blocks(*blocks)};
  }
  return RichContent::from_plain(text_or_empty(record, "text"));
}

// Builds the text box for a note of the given outer size. Pass the box already on the entity as
// previous to carry its runtime state over, or null for a new note.
TextBoxContent read_text_box(const Json& record, float width, float height, const TextBoxContent* previous) {
  const float read_padding = number_or(record, "padding", 0.0f);
  // Padding of 0.1 or less counts as unset and is worked out from the note's size. The writer
  // below stores 0, so a note it saved takes this path when read back.
  const float padding = read_padding > 0.1f ? read_padding : note_size::note_padding(width, height);
  // The padding comes off both sides here: 160 by 180 with padding 10 leaves 140 by 160. That is
  // why the box's own padding is set to 0 further down; keeping it there too would count it twice.
  // The floor of 1 keeps the box usable when the padding eats the whole note.
  const float inner_width = std::fmax(width - 2.0f * padding, 1.0f);
  const float inner_height = std::fmax(height - 2.0f * padding, 1.0f);
  TextBoxContent box(inner_width);
  box.height = inner_height;
  box.fontSize = box.baseFontSize = number_or(record, "fontSize", kDefaultFontSize);
  box.fontId = varkel_plugin_text::components::kDefaultFontId;
  box.color = colors::parse_text_color(member(record, "textColor"));
  box.padding = 0.0f;
  box.minFontSize = kMinFontSize;
  box.maxFontSize = kMaxFontSize;
  box.autoFit = AutoFitMode::ShrinkToFit;
  box.centered = true;
  box.narrowWrap = true;
  // The content may differ from what was last measured, so layout is requested even for a live
  // note.
  box.needsLayout = true;
  box.alignment = read_alignment(record);
  box.verticalAlign = read_vertical_align(record);
  box.content = read_content(record);
  if (previous != nullptr) {
    // Re-reading a live note keeps its fitted size, the room kept for its reactions and
    // author, and the edit in progress.
    box.fontSize = previous->fontSize;
    box.baseFontSize = previous->baseFontSize;
    box.reservedBottom = previous->reservedBottom;
    box.preserve_runtime_editing_state_from(*previous);
  } else if (trim::trimmed(box.content.to_plain_text()).empty()) {
    // An empty note starts with a large caret.
    box.baseFontSize = std::clamp(0.7f * inner_height, kMinFontSize, kMaxFontSize);
  }
  return box;
}

std::vector<ReactionEntry> read_reactions(const Json* reactions) {
  std::vector<ReactionEntry> entries;
  if (reactions == nullptr || !reactions->is_array()) return entries;
  for (const Json& reaction : *reactions) {
    ReactionEntry entry{std::string(text_or_empty(reaction, "emoji")), std::string(text_or_empty(reaction, "userId")), {}};
    // An entry without an emoji is dropped, as there would be nothing to show or count.
    if (entry.emoji.empty()) continue;
    const Json* name = member(reaction, "displayName");
    // The user id stands in for a missing name, so the entry still says who reacted.
    entry.displayName = name != nullptr && name->is_string() ? name->get<std::string>() : entry.userId;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Adds to a pending preload request instead of replacing it, so atlases asked for by others stay
// in the list. The duplicate check keeps the list from growing with each note.
void request_atlases(VoskWorld& world, bool with_emoji) {
  std::vector<std::string> wanted{std::string(kIconsAtlas)};
  if (with_emoji) wanted.emplace_back(kEmojiAtlas);
  auto* request = world.resource_mut<varkel_plugin_svg::AtlasPreloadRequest>();
  if (request == nullptr) {
    world.insert_resource(varkel_plugin_svg::AtlasPreloadRequest{std::move(wanted)});
    return;
  }
  for (std::string& url : wanted) {
    if (std::ranges::find(request->urls, url) == request->urls.end()) request->urls.push_back(std::move(url));
  }
}

}  // namespace

// Used for new notes and, through set_on_entity, for re-reading live ones. Steps that look at what
// the entity already has are there for the second case.
ComponentResult StickerFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const float width = number_or(record, "width", kDefaultWidth);
  const float height = number_or(record, "height", kDefaultHeight);
  const Fill fill = read_fill(record);
  // The shadow's colour is fixed at black with 0.15 alpha; the record can change only its offsets,
  // blur and widths.
  const Shadow shadow{{0.0f, 0.0f, 0.0f, 0.15f},
                      number_or(record, "shadowOffsetX", -4.0f),
                      number_or(record, "shadowOffsetY", 2.0f),
                      number_or(record, "shadowBlur", 24.0f),
                      number_or(record, "shadowTopWidth", 0.8f),
                      number_or(record, "shadowBottomWidth", 1.3f)};
  const ZIndex z{varkel_core::tagged_json::record_z(record), varkel_core::components::z_index::kNormalLayer};
  StickerAuthor author{std::string(text_or_empty(record, "authorUserId")), trim::trimmed(text_or_empty(record, "authorDisplayName"))};
  const Json* reactions = member(record, "reactions");
  // The emoji atlas is requested only for a non-empty reaction list; the icon atlas is requested
  // for each note.
  const bool wants_emoji = reactions != nullptr && reactions->is_array() && !reactions->empty();

  // The record's position is used only when the entity has no transform yet, so re-reading a
  // record here doesn't move a live note.
  if (world.get<Transform>(entity) == nullptr) {
    Transform placed;
    placed.position = {number_or(record, "x", 0.0f), number_or(record, "y", 0.0f)};
    VARKEL_TRY(insert_or(world, entity, placed, "Failed to insert transform: {}"));
  }
  insert_quietly(world, entity, Connectable{});
  VARKEL_TRY(insert_or(world, entity, Geometry::sized(ShapeKind::Rect, width, height), "Failed to insert geometry: {}"));
  VARKEL_TRY(insert_or(world, entity, fill, "Failed to insert fill: {}"));
  VARKEL_TRY(insert_or(world, entity, shadow, "Failed to insert shadow: {}"));
  // The box is centred on the note's origin, as the position marks its middle: 160 by 180 spans
  // (-80, -90) to (80, 90).
  VARKEL_TRY(insert_or(world, entity, BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}},
                       "Failed to insert bounds: {}"));
  VARKEL_TRY(insert_or(world, entity, NoRotation{}, "Failed to insert NoRotation: {}"));
  VARKEL_TRY(insert_or(world, entity, z, "Failed to insert z-index: {}"));
  VARKEL_TRY(insert_or(world, entity, StickerMarker{}, "Failed to insert sticker marker: {}"));
  insert_quietly(world, entity, SkipTextScaleBake{});
  insert_when_missing(world, entity, ElementMarker{});
  insert_quietly(world, entity, EntityType{std::string(kStickerType)});
  // The live text box is handed to the reader before the insert replaces it; this is how the
  // fitted size and the edit in progress carry over.
  VARKEL_TRY(insert_or(world, entity, read_text_box(record, width, height, world.get<TextBoxContent>(entity)),
                       "Failed to insert text content: {}"));
  // Existing links are kept, since a fresh TextBoxLinks would lose what they refer to.
  if (world.get<TextBoxLinks>(entity) == nullptr) {
    VARKEL_TRY(insert_or(world, entity, TextBoxLinks{}, "Failed to insert textbox links: {}"));
  }
  // The id is copied out first because the author is moved into the world on the next line.
  // Without an author id no EntityOwner is inserted, and one already present stays.
  std::string owner = author.user_id;
  insert_quietly(world, entity, std::move(author));
  if (!owner.empty()) insert_quietly(world, entity, EntityOwner{std::move(owner)});
  // Both links are inserted only when missing, so a re-read keeps the ones a live note has. The
  // reaction list, in contrast, is replaced by the record's, and a record without reactions clears
  // it.
  insert_when_missing(world, entity, StickerAuthorLink{});
  insert_when_missing(world, entity, StickerReactionLink{});
  insert_quietly(world, entity, StickerReactions{read_reactions(reactions)});
  request_atlases(world, wants_emoji);
  return {};
}

ComponentResult StickerFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  // Adding already copes with a live entity, so an update needs no code of its own.
  return add_to_entity(world, entity, record);
}

ComponentResult StickerFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  // The reaction entities go first, while the note still carries its reaction link and list.
  reaction_entities::despawn_reaction_entities(world, entity);
  remove_if_present<StickerReactionLink>(world, entity);
  remove_if_present<StickerReactions>(world, entity);
  remove_if_present<StickerMarker>(world, entity);
  remove_if_present<ElementMarker>(world, entity);
  remove_if_present<Geometry>(world, entity);
  remove_if_present<Fill>(world, entity);
  remove_if_present<Shadow>(world, entity);
  remove_if_present<TextBoxContent>(world, entity);
  remove_if_present<TextBoxLinks>(world, entity);
  remove_if_present<BoundingBox>(world, entity);
  remove_if_present<NoRotation>(world, entity);
  remove_if_present<ZIndex>(world, entity);
  remove_if_present<Transform>(world, entity);
  return {};
}

// Gives nothing unless the marker, transform, geometry, fill and text box are all present, so an
// incomplete note is never written as a partial record.
std::optional<Json> StickerFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* transform = world.get<Transform>(entity);
  const auto* geometry = world.get<Geometry>(entity);
  const auto* fill = world.get<Fill>(entity);
  const auto* box = world.get<TextBoxContent>(entity);
  if (world.get<StickerMarker>(entity) == nullptr || transform == nullptr || geometry == nullptr || fill == nullptr ||
      box == nullptr) {
    return std::nullopt;
  }
  // For a rectangle, a and b are width and height. These are the unscaled sizes; the transform's
  // scale isn't applied.
  const bool rect = geometry->kind == ShapeKind::Rect;
  // Padding is written as 0, which makes the reader derive it from the note's size again. Content
  // goes out as "blocks" and never as plain "text".
  Json out{{"type", kStickerType},
           {"x", from_f32(transform->position.x)},
           {"y", from_f32(transform->position.y)},
           {"width", from_f32(rect ? geometry->a : kDefaultWidth)},
           {"height", from_f32(rect ? geometry->b : kDefaultHeight)},
           {"color", colors::write_sticker_color(fill->color)},
           {"fontSize", from_f32(box->fontSize)},
           {"padding", 0},
           {"textColor", varkel_plugin_text::color::write_hex(box->color)},
           {"alignment", varkel_plugin_text::ui_json::alignment_name(box->alignment)},
           {"verticalAlign", varkel_plugin_text::ui_json::vertical_align_name(box->verticalAlign)}};
  if (!box->content.blocks.empty()) out["blocks"] = varkel_plugin_text::blocks_json::serialize_blocks(box->content.blocks);
  if (const auto* z = world.get<ZIndex>(entity)) out["zIndex"] = z->value;
  if (const auto* author = world.get<StickerAuthor>(entity)) {
    // Empty ids and names are left out; the reader treats a missing key as empty, so nothing is
    // lost.
    if (!author->user_id.empty()) out["authorUserId"] = author->user_id;
    if (!author->display_name.empty()) out["authorDisplayName"] = author->display_name;
  }
  if (const auto* reactions = world.get<StickerReactions>(entity); reactions != nullptr && !reactions->entries.empty()) {
    Json list = Json::array();
    for (const ReactionEntry& entry : reactions->entries) {
      list.push_back(Json{{"emoji", entry.emoji}, {"userId", entry.userId}, {"displayName", entry.displayName}});
    }
    out["reactions"] = std::move(list);
  }
  // The gradient keys are written only for gradients. Their absence is what makes read_fill
  // produce a solid fill.
  if (fill->gradient != GradientKind::None) {
    out["fillType"] = fill->gradient == GradientKind::Radial ? "radial" : "linear";
    out["fillColorEnd"] = colors::write_sticker_color(fill->end_color);
    out["fillAngle"] = from_f32(fill->angle);
  }
  return out;
}

// Forces a fresh layout after the note's text was changed from outside. When the text still
// matches the last layout nothing is touched, which spares the reaction entities a needless
// rebuild.
void StickerFactory::on_external_update(VoskWorld& world, EntityId entity) const {
  if (varkel_plugin_text::components::text_unchanged_since_layout(world, entity)) return;
  reaction_entities::despawn_reaction_entities(world, entity);
  if (auto* box = world.get_mut<TextBoxContent>(entity)) {
    // The flag asks for a new layout, and dropping the cache keeps results measured for the old
    // text from being reused.
    box->needsLayout = true;
    box->layoutCache.reset();
  }
  world.dirty.mark_components_changed<TextBoxContent, StickerMarker>(entity);
}

}  // namespace varkel_plugin_sticker::factory
