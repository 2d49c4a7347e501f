/*
 * Turns JSON records into text box entities and back. Reading builds a box with defaults for
 * absent or mistyped fields, and storing puts it on the entity along with the components it still
 * lacks. Setting a record on an existing entity goes further: it carries the editing state over
 * and rewrites position, bounds and z unless the entity is a shape or a preview child. Writing
 * leaves out several fields that hold their default, so those defaults must agree with the ones
 * used for reading. The laid-out children belong to one version of the content and are despawned
 * before another takes its place.
 */
#include <varkel_plugin_text/factory.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <varkel_base/try.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/blocks_json.hpp>
#include <varkel_plugin_text/color.hpp>

#include "numeric.hpp"

namespace varkel_plugin_text::factory {
namespace {

using components::TextBoxContent;
using components::TextBoxLinks;
using text_box::AutoFitMode;
using text_box::RichContent;
using text_box::TextAlignment;
using text_box::TextResizeMode;
using text_box::VerticalAlign;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Parent;
using varkel_core::components::PreviewParentOnly;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_shape_element::components::Geometry;

// Used when the record gives no z, both on first storing and on setting.
constexpr std::int32_t kDefaultZ = 2;

using varkel_core::tagged_json::member;

// A missing key and a value of another type both give the fallback, so a malformed field does not
// reject the record.
float number_or(const Json& record, std::string_view key, float fallback) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_number() ? numeric::narrow(value->get<double>()) : fallback;
}

bool is_true(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

bool string_is(const Json& record, std::string_view key, std::string_view text) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

// The first usable form wins: blocks, then spans, then plain text. An empty blocks array still
// counts and gives content without blocks, while a blocks value that is not an array is passed
// over.
RichContent content_of(const Json& record) {
  if (const Json* blocks = member(record, "blocks"); blocks != nullptr && blocks->is_array()) {
    return RichContent{blocks_json::parse_blocks(*blocks)};
  }
  if (const Json* spans = member(record, "spans"); spans != nullptr && spans->is_array()) {
    RichContent content;
    auto parsed = blocks_json::parse_spans(*spans);
    // Empty spans add no paragraph, so the content then has no blocks.
    if (!parsed.empty()) content.add_rich_paragraph(std::move(parsed));
    return content;
  }
  const Json* text = member(record, "text");
  return RichContent::from_plain(text != nullptr && text->is_string() ? text->get_ref<const std::string&>() : "");
}

TextBoxContent read_box(const Json& record) {
  const Json* font = member(record, "fontId");
  TextBoxContent box = TextBoxContent(number_or(record, "width", 200.0f))
                           .with_font(font != nullptr && font->is_string() ? font->get<std::string>()
                                                                           : std::string(components::kDefaultFontId));
  box.fontSize = number_or(record, "fontSize", 16.0f);
  box.baseFontSize = box.fontSize;
  box.padding = number_or(record, "padding", 8.0f);
  // Without a numeric height the box keeps none, and callers fall back on estimated_height.
  if (const Json* height = member(record, "height"); height != nullptr && height->is_number()) {
    box.height = numeric::narrow(height->get<double>());
  }
  // An absent or unknown word selects the last choice here, and likewise for the two alignments
  // below.
  box.resizeMode = string_is(record, "resizeMode", "fixedFont") ? TextResizeMode::FixedFont : TextResizeMode::ScaleFont;
  box.alignment = string_is(record, "alignment", "center")  ? TextAlignment::Center
                  : string_is(record, "alignment", "right") ? TextAlignment::Right
                                                            : TextAlignment::Left;
  box.verticalAlign = string_is(record, "verticalAlign", "center")   ? VerticalAlign::Center
                      : string_is(record, "verticalAlign", "bottom") ? VerticalAlign::Bottom
                                                                     : VerticalAlign::Top;
  box.lineHeight = number_or(record, "lineHeight", 1.2f);
  box.textRotation = number_or(record, "textRotation", 0.0f);
  if (const Json* c = member(record, "color")) box.color = blocks_json::parse_color(*c);
  // An explicit null means no fill, the same as leaving the key out.
  if (const Json* fill = member(record, "fillColor"); fill != nullptr && !fill->is_null()) {
    box.fillColor = blocks_json::parse_color(*fill);
  }
  box.centered = is_true(record, "centered");
  // The size limits are read only with autoFit on; otherwise the box keeps its own initial limits.
  if (is_true(record, "autoFit")) {
    box.autoFit = AutoFitMode::ShrinkToFit;
    box.minFontSize = number_or(record, "minFontSize", 8.0f);
    box.maxFontSize = number_or(record, "maxFontSize", 500.0f);
  }
  box.content = content_of(record);
  box.needsLayout = true;
  return box;
}

// Padding, one line per line feed of the projection plus one, at the box's line height.
float estimated_height(const TextBoxContent& box) {
  // Wrapped lines are not counted, so this is only a first guess. Two lines at size 16, line
  // height 1.2 and padding 8 give 16 + 2 * 19.2 = 54.4.
  const std::string text = box.content.to_plain_text();
  const auto lines = static_cast<float>(std::ranges::count(text, '\n') + 1);
  return 2.0f * box.padding + lines * box.fontSize * box.lineHeight;
}

ComponentResult failed(const varkel_core::world::WorldError& error) {
  return std::unexpected(ComponentError::parse_error(varkel_core::world::to_string(error)));
}

template <class T>
ComponentResult insert(VoskWorld& world, EntityId entity, T value) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) return failed(inserted.error());
  return {};
}

Json rgba_array(const text_box::Rgba& c) { return Json::array({from_f32(c[0]), from_f32(c[1]), from_f32(c[2]), from_f32(c[3])}); }

// Written as a negated comparison so that NaN counts as different and is not left out as a
// default.
bool differs(float value, float from) { return !(std::fabs(value - from) <= 0.001f); }

void offset_number(Json& value, float delta) {
  if (value.is_number()) value = from_f32(numeric::narrow(value.get<double>()) + delta);
}

}  // namespace

std::expected<TextBoxRead, ComponentError> TextBoxContentFactory::read(const Json& record) const {
  TextBoxContent box = read_box(record);
  // Width and height are taken before the box is moved into the result.
  const float record_width = box.width;
  const float height = box.height ? *box.height : estimated_height(box);
  return TextBoxRead{std::move(box), record_width, height, number_or(record, "x", 0.0f), number_or(record, "y", 0.0f),
                     varkel_core::tagged_json::record_z(record, kDefaultZ)};
}

ComponentResult TextBoxContentFactory::store(VoskWorld& world, EntityId entity, TextBoxRead&& read) const {
  TextBoxContent& box = read.box;
  // A centred box is sized by the element that centres it.
  if (const auto* old = world.get<TextBoxContent>(entity); old != nullptr && old->centered) {
    box.centered = true;
    box.overflowClip = old->overflowClip;
    box.resizeMode = old->resizeMode;
    box.width = old->width;
    box.height = old->height;
    box.contentOffset = old->contentOffset;
  }
  // The old layout's children go before the new content is laid out.
  if (world.get<TextBoxLinks>(entity) != nullptr) varkel_core::entity_utils::despawn_children(world, entity);
  VARKEL_TRY(insert(world, entity, std::move(box)));
  // An existing transform is kept here, so storing again does not move the entity; set_on_entity
  // writes the position itself. The checks below likewise only fill in what is absent.
  if (world.get<Transform>(entity) == nullptr) {
    Transform transform;
    transform.position = {read.x, read.y};
    VARKEL_TRY(insert(world, entity, transform));
  }
  if (world.get<ZIndex>(entity) == nullptr) {
    world.put(entity, ZIndex{read.z, varkel_core::components::z_index::kNormalLayer});
  }
  // Text with a parent is part of another element and does not become an element of its own.
  if (world.get<ElementMarker>(entity) == nullptr && world.get<Parent>(entity) == nullptr) {
    world.put(entity, ElementMarker{});
  }
  if (world.get<EntityType>(entity) == nullptr) world.put(entity, EntityType{"text"});
  if (world.get<BoundingBox>(entity) == nullptr) {
    VARKEL_TRY(insert(world, entity, BoundingBox{{0.0f, 0.0f}, {read.record_width, read.height}}));
  }
  // Fresh links replace the old ones, whose children were despawned above.
  return insert(world, entity, TextBoxLinks{});
}

// Always fails and leaves the entity untouched.
ComponentResult TextBoxContentFactory::remove_from_entity(VoskWorld&, EntityId) const {
  return std::unexpected(ComponentError::parse_error("remove not supported"));
}

ComponentResult TextBoxContentFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  std::optional<TextBoxContent> previous;
  // Copied by value, since adding the record below replaces the component this pointer refers to.
  if (const auto* old = world.get<TextBoxContent>(entity)) previous = *old;
  VARKEL_TRY(add_to_entity(world, entity, record));
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (previous && box != nullptr) {
    box->preserve_runtime_editing_state_from(*previous);
    // The carried-over state belongs to the old layout, so both the text and its overlay are
    // marked for rebuilding.
    box->needsLayout = true;
    box->overlayDirty = true;
  }
  // A shape that carries text, or a preview child, keeps its own position, bounds and z; the
  // record's values for them are ignored.
  if (world.get<Geometry>(entity) != nullptr || world.get<PreviewParentOnly>(entity) != nullptr) return {};
  Transform transform;
  // Starting from the current transform keeps its other fields, as only the position is replaced.
  // A record without x or y moves the entity to 0 on that axis.
  if (const auto* current = world.get<Transform>(entity)) transform = *current;
  transform.position = {number_or(record, "x", 0.0f), number_or(record, "y", 0.0f)};
  VARKEL_TRY(insert(world, entity, transform));
  // Fetched again because the insert above may have moved the world's component storage.
  box = world.get_mut<TextBoxContent>(entity);
  if (box != nullptr) {
    // Uses the stored box and not the record, so a centred box gets bounds from the size it kept.
    const float height = box->height ? *box->height : estimated_height(*box);
    VARKEL_TRY(insert(world, entity, BoundingBox{{0.0f, 0.0f}, {box->width, height}}));
  }
  world.put(entity, ZIndex{varkel_core::tagged_json::record_z(record, kDefaultZ), varkel_core::components::z_index::kNormalLayer});
  return {};
}

std::optional<Json> TextBoxContentFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* box = world.get<TextBoxContent>(entity);
  const auto* transform = world.get<Transform>(entity);
  // Without a transform there is no position to write, so no record is produced.
  if (box == nullptr || transform == nullptr) return std::nullopt;
  Json out{{"type", components::kTextContentType},
           {"x", from_f32(transform->position.x)},
           {"y", from_f32(transform->position.y)},
           {"width", from_f32(box->width)},
           {"fontSize", from_f32(box->fontSize)},
           {"fontId", box->fontId},
           {"color", color::write_hex(box->color)},
           {"padding", from_f32(box->padding)}};
  // Left out when unset, so that a reader estimates the height again and does not take a guess as
  // fixed.
  if (box->height) out["height"] = from_f32(*box->height);
  if (box->fillColor) out["fillColor"] = rgba_array(*box->fillColor);
  if (box->alignment == TextAlignment::Center) out["alignment"] = "center";
  if (box->alignment == TextAlignment::Right) out["alignment"] = "right";
  if (box->verticalAlign == VerticalAlign::Center) out["verticalAlign"] = "center";
  if (box->verticalAlign == VerticalAlign::Bottom) out["verticalAlign"] = "bottom";
  if (std::fabs(box->textRotation) > 0.001f) out["textRotation"] = from_f32(box->textRotation);
  if (box->autoFit == AutoFitMode::ShrinkToFit) {
    out["autoFit"] = true;
    // The values compared here and for lineHeight are read_box's fallbacks; changing one side
    // alone would alter boxes that are saved and read back.
    if (differs(box->minFontSize, 8.0f)) out["minFontSize"] = from_f32(box->minFontSize);
    if (differs(box->maxFontSize, 500.0f)) out["maxFontSize"] = from_f32(box->maxFontSize);
  }
  if (differs(box->lineHeight, 1.2f)) out["lineHeight"] = from_f32(box->lineHeight);
  if (box->resizeMode == TextResizeMode::FixedFont) out["resizeMode"] = "fixedFont";
  if (box->centered) out["centered"] = true;
  if (!box->content.blocks.empty()) out["blocks"] = blocks_json::serialize_blocks(box->content.blocks);
  // Every z, 0 included, so that it reads back as itself and not as the default.
  if (const auto* z = world.get<ZIndex>(entity)) out["zIndex"] = z->value;
  return out;
}

std::optional<Json> TextBoxContentFactory::to_sync_value(const VoskWorld& world, EntityId entity) const {
  // An entity with geometry is a shape, and its text is not sent as a separate text record.
  if (world.get<Geometry>(entity) != nullptr) return std::nullopt;
  return to_value(world, entity);
}

void TextBoxContentFactory::apply_paste_offset(Json& record, float dx, float dy) const {
  if (!record.is_object()) return;
  // Handles both ways of giving a position, separate x and y or a "position" array. With dx 20 an
  // x of 10 becomes 30; absent or non-numeric values stay as they are.
  if (auto it = record.find("x"); it != record.end()) offset_number(*it, dx);
  if (auto it = record.find("y"); it != record.end()) offset_number(*it, dy);
  if (auto it = record.find("position"); it != record.end() && it->is_array() && it->size() >= 2) {
    offset_number((*it)[0], dx);
    offset_number((*it)[1], dy);
  }
}

void TextBoxContentFactory::on_external_update(VoskWorld& world, EntityId entity) const {
  // This has to run before the cache is reset, because the signature of a single-line box counts
  // the glyphs of its cached layout. If nothing changed, the children and the cache are kept.
  if (components::text_unchanged_since_layout(world, entity)) return;
  // The children show the old text, so they go together with the cache they were built from.
  varkel_core::entity_utils::despawn_children(world, entity);
  if (auto* box = world.get_mut<TextBoxContent>(entity)) {
    box->needsLayout = true;
    box->layoutCache.reset();
  }
  world.dirty.mark_component_changed<TextBoxContent>(entity);
}

}  // namespace varkel_plugin_text::factory
