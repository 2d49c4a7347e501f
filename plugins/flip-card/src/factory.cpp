/*
 * Converts flip cards between JSON records and entity components. Reading goes through
 * read_flip_card, which replaces missing or unusable fields with defaults, and add_to_entity,
 * which stores the card with its bounds, z and markers; set_on_entity moves the transform first
 * and then takes the same path. Writing goes through card_to_value, with to_value putting in the
 * blocks of the live text box. The linked-child methods tie the text child to its card, and
 * FlipCardCommitted holds the state from which the next text commit is measured.
 */
#include <varkel_plugin_flip_card/factory.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_flip_card/handover.hpp>
#include <varkel_plugin_text/blocks_json.hpp>
#include <varkel_plugin_text/components.hpp>

#include "text_rules.hpp"

namespace varkel_plugin_flip_card::factory {
namespace {

using components::FlipCard;
using components::FlipCardCommitted;
using components::FlipCardFace;
using components::FlipCardImage;
using components::FlipCardOwned;
using components::FlipCardTextFace;
using components::ImageMode;
using components::Orientation;
using components::Side;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::NoRotation;
using varkel_core::components::Parent;
using varkel_core::components::SkipTextScaleBake;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;
using varkel_plugin_text::components::TextBoxContent;

// Lower limit for both sides when a record is read: a width of 20 becomes 80.
constexpr float kMinSide = 80.0f;
// Rotations no larger than this, either way, are left out of the record, and read_transform reads
// a missing rotation as 0.
constexpr float kSmallestRotation = 1.1920929e-7f;

// A missing key and a value that is not a number look the same to the caller.
const Json* number_member(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_number() ? value : nullptr;
}

float number_or(const Json& record, std::string_view key, float fallback) {
  const Json* value = number_member(record, key);
  return value != nullptr ? value->get<float>() : fallback;
}

std::string text_or_empty(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// An empty string is treated as missing, so the caller keeps its default.
const std::string* non_empty_text(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return nullptr;
  return &value->get_ref<const std::string&>();
}

// Short lists are padded with zeros: a position of [12] reads as (12, 0).
float number_at(const Json& list, std::size_t index) {
  return index < list.size() && list[index].is_number() ? list[index].get<float>() : 0.0f;
}

// A "position" array takes precedence over "x" and "y". Scale is not read from the record, so a
// caller updating a standing entity has to carry it over, as set_on_entity does.
Transform read_transform(const Json& record) {
  Transform transform;
  if (const Json* position = member(record, "position"); position != nullptr && position->is_array()) {
    transform.position = {number_at(*position, 0), number_at(*position, 1)};
  } else {
    transform.position = {number_or(record, "x", 0.0f), number_or(record, "y", 0.0f)};
  }
  transform.rotation = number_or(record, "rotation", 0.0f);
  return transform;
}

// A JSON integer within 64 signed bits, its low 32 bits; anything else the card's default 1.
std::int32_t read_z(const Json& record) {
  const Json* z = member(record, "zIndex");
  if (z == nullptr) return 1;
  // is_number_integer is true for unsigned numbers too, hence the second test. Unsigned ones need
  // the range check below before they are narrowed.
  if (z->is_number_integer() && !z->is_number_unsigned()) return static_cast<std::int32_t>(z->get<std::int64_t>());
  // 4294967298 is 2^32 + 2 and comes out as 2, its low 32 bits. A number above INT64_MAX falls
  // through to 1.
  if (z->is_number_unsigned() && z->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int32_t>(z->get<std::uint64_t>());
  }
  return 1;
}

// The blocks of a text box, as the block writer writes them.
Json blocks_of(const TextBoxContent& box) { return varkel_plugin_text::blocks_json::serialize_blocks(box.content.blocks); }

// The text box of the card's text child and the face it holds, when it has both.
struct TextChild {
  EntityId entity;
  const TextBoxContent* box = nullptr;
  Side side = Side::Front;
};
// The tag is required as well as the box: without it there is no telling which face the text
// belongs to, and callers then use the blocks stored in the card.
std::optional<TextChild> text_child(const VoskWorld& world, EntityId card) {
  const auto child = handover::owned_child(world, card);
  if (!child) return std::nullopt;
  const auto* box = world.get<TextBoxContent>(*child);
  const auto* face = world.get<FlipCardTextFace>(*child);
  if (box == nullptr || face == nullptr) return std::nullopt;
  return TextChild{*child, box, face->side};
}

ComponentError failed(std::string_view what, const varkel_core::world::WorldError& error) {
  return ComponentError::parse_error(fmt::format("failed to insert {}: {}", what, varkel_core::world::to_string(error)));
}

}  // namespace

Json image_to_value(const FlipCardImage& image) {
  return Json{{"url", image.url},
              {"objectKey", image.objectKey},
              {"filename", image.filename},
              {"width", from_f32(image.width)},
              {"height", from_f32(image.height)},
              {"mode", image.mode == ImageMode::Cover ? "cover" : "split"}};
}

// A face without a picture has no "image" key at all, rather than a null one.
Json face_to_value(const FlipCardFace& face) {
  Json out{{"blocks", face.blocks}, {"backgroundColor", face.backgroundColor}};
  if (face.image) out["image"] = image_to_value(*face.image);
  return out;
}

// The card's content comes from `value`, while position, rotation and z come from the entity. This
// lets a commit write an earlier snapshot of the card with the entity's present placement. An
// entity without a Transform gives nothing.
std::optional<Json> card_to_value(const VoskWorld& world, EntityId card, const FlipCard& value) {
  const auto* transform = world.get<Transform>(card);
  if (transform == nullptr) return std::nullopt;
  Json out{{"type", components::kFlipCardType},
           {"x", from_f32(transform->position.x)},
           {"y", from_f32(transform->position.y)},
           {"width", from_f32(value.width)},
           {"height", from_f32(value.height)},
           {"orientation", value.orientation == Orientation::Horizontal ? "horizontal" : "vertical"},
           {"activeSide", value.activeSide == Side::Back ? "back" : "front"},
           {"front", face_to_value(value.front)},
           {"back", face_to_value(value.back)},
           {"fontSize", from_f32(value.fontSize)},
           {"textColor", value.textColor},
           {"fontId", value.fontId},
           {"autoFit", value.autoFit}};
  // Float noise around zero does not add a rotation to the record.
  if (std::fabs(transform->rotation) > kSmallestRotation) out["rotation"] = from_f32(transform->rotation);
  if (const auto* z = world.get<ZIndex>(card); z != nullptr && z->value != 0) out["zIndex"] = z->value;
  return out;
}

Json plain_blocks(std::string_view text) {
  return varkel_plugin_text::blocks_json::serialize_blocks(
      varkel_plugin_text::text_box::RichContent::from_plain(text).blocks);
}

// Gives no picture when the value is not an object or when its url is missing, not a string or
// blank after trimming. The other fields fall back to defaults instead of rejecting the picture.
std::optional<FlipCardImage> parse_image(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* url = member(value, "url");
  if (url == nullptr || !url->is_string()) return std::nullopt;
  const std::string_view trimmed = text_rules::trimmed(url->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  FlipCardImage image;
  image.url = std::string(trimmed);
  // The second spelling is read only when "objectKey" is absent. If "objectKey" is there but is
  // not a string, the key ends up empty.
  image.objectKey = text_or_empty(value, member(value, "objectKey") != nullptr ? "objectKey" : "object_key");
  image.filename = text_or_empty(value, "filename");
  // Missing, zero and negative sizes all become 1, so the renderer gets a usable aspect ratio.
  image.width = std::max(number_or(value, "width", 1.0f), 1.0f);
  image.height = std::max(number_or(value, "height", 1.0f), 1.0f);
  const Json* mode = member(value, "mode");
  image.mode = mode != nullptr && mode->is_string() && mode->get_ref<const std::string&>() == "cover" ? ImageMode::Cover
                                                                                                     : ImageMode::Split;
  return image;
}

// `face` arrives holding the defaults, and only what the record supplies is replaced. `fallback`
// is the older-style plain text and is read only when there is no face value at all; a face value
// that is not an object leaves the defaults.
FlipCardFace parse_face(const Json* value, const Json* fallback, FlipCardFace face) {
  if (value == nullptr) {
    if (fallback != nullptr && fallback->is_string()) face.blocks = plain_blocks(fallback->get_ref<const std::string&>());
    return face;
  }
  if (!value->is_object()) return face;
  if (const std::string* background = non_empty_text(*value, "backgroundColor")) face.backgroundColor = *background;
  if (const Json* blocks = member(*value, "blocks"); blocks != nullptr && blocks->is_array()) {
    // Parsing and writing the blocks again gives them the form the block writer uses. The renderer
    // and the handover compare in that form with strict_equal, so raw input could look changed
    // when it is not.
    face.blocks = varkel_plugin_text::blocks_json::serialize_blocks(varkel_plugin_text::blocks_json::parse_blocks(*blocks));
  } else if (const Json* text = member(*value, "text"); text != nullptr && text->is_string()) {
    face.blocks = plain_blocks(text->get_ref<const std::string&>());
  }
  // A present but unusable image, null included, clears the picture, while a missing key keeps
  // what `face` came with.
  if (const Json* image = member(*value, "image")) face.image = parse_image(*image);
  return face;
}

// Reading cannot fail: each field that is missing or of the wrong type ends at a default.
FlipCard read_flip_card(const Json& record) {
  FlipCard card;
  const Json* orientation = member(record, "orientation");
  const bool horizontal = orientation != nullptr && orientation->is_string() &&
                          orientation->get_ref<const std::string&>() == "horizontal";
  card.orientation = horizontal ? Orientation::Horizontal : Orientation::Vertical;
  // The default size depends on the orientation, which is therefore read first: 440 x 300 when
  // horizontal, 300 x 420 when vertical. Each side is handled alone, so a horizontal record with
  // only "width": 40 gives 80 x 300.
  card.width = std::max(number_or(record, "width", horizontal ? 440.0f : 300.0f), kMinSide);
  card.height = std::max(number_or(record, "height", horizontal ? 300.0f : 420.0f), kMinSide);
  const Json* side = member(record, "activeSide");
  card.activeSide = side != nullptr && side->is_string() && side->get_ref<const std::string&>() == "back" ? Side::Back
                                                                                                        : Side::Front;
  FlipCardFace front = FlipCardFace::default_face();
  FlipCardFace back = FlipCardFace::default_face();
  // Set before parsing, so the back keeps its own colour unless the record names another.
  back.backgroundColor = std::string(components::kBackBackground);
  card.front = parse_face(member(record, "front"), member(record, "frontText"), std::move(front));
  card.back = parse_face(member(record, "back"), member(record, "backText"), std::move(back));
  // The same limit as in apply_command: sizes of 0.5 or less keep the default.
  if (const Json* size = number_member(record, "fontSize"); size != nullptr && size->get<double>() > 0.5) {
    card.fontSize = size->get<float>();
  }
  if (const std::string* colour = non_empty_text(record, "textColor")) card.textColor = *colour;
  if (const std::string* font = non_empty_text(record, "fontId")) card.fontId = *font;
  if (const Json* fit = member(record, "autoFit"); fit != nullptr && fit->is_boolean()) card.autoFit = fit->get<bool>();
  return card;
}

// Serves both for new cards and, through set_on_entity, for updates to standing ones, so it has to
// keep what the user is typing and any Transform already there. A failed insert returns at once,
// and whatever was stored before it stays on the entity.
ComponentResult FlipCardFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  // Text being typed is not overwritten by an incoming record.
  std::optional<std::pair<Side, Json>> live;
  // Either kind of editing counts. The blocks are copied now, along with the side the child holds,
  // before the card is replaced.
  if (const auto child = text_child(world, entity); child && (child->box->isEditing || child->box->jsEditing)) {
    live.emplace(child->side, blocks_of(*child->box));
  }
  FlipCard card = read_flip_card(record);
  // What the document holds now is what the next text commit starts from.
  if (auto* committed = world.get_mut<FlipCardCommitted>(entity)) committed->card = card;
  // Comes after the snapshot is taken. Were the typed text in the snapshot, the next commit would
  // find no difference between before and after. The side is the child's and not the record's
  // active one, which can differ during a flip.
  if (live) card.face(live->first).blocks = std::move(live->second);
  // A standing Transform is left alone here; moving the card is the task of set_on_entity.
  if (world.get<Transform>(entity) == nullptr) {
    if (auto inserted = world.insert(entity, read_transform(record)); !inserted) {
      return std::unexpected(failed("flip-card transform", inserted.error()));
    }
  }
  // Read out before the card is moved into the world.
  const float hw = card.width / 2.0f, hh = card.height / 2.0f;
  if (auto inserted = world.insert(entity, std::move(card)); !inserted) {
    return std::unexpected(failed("flip-card", inserted.error()));
  }
  if (auto inserted = world.insert(entity, BoundingBox{{-hw, -hh}, {hw, hh}}); !inserted) {
    return std::unexpected(failed("flip-card bounds", inserted.error()));
  }
  world.put(entity, ZIndex{read_z(record), varkel_core::components::z_index::kNormalLayer});
  // Only a card without a parent is marked as an element of its own.
  if (world.get<Parent>(entity) == nullptr) world.put(entity, ElementMarker{});
  if (world.get<NoRotation>(entity) == nullptr) world.put(entity, NoRotation{});
  world.put(entity, EntityType{std::string(components::kFlipCardType)});
  world.put(entity, SkipTextScaleBake{});
  return {};
}

// Moves the card only when the record names a place; a record with neither "x", "y" nor "position"
// leaves the Transform untouched. Rotation is read together with the place, so a placed record
// without "rotation" turns the card back to 0, matching records that omit a zero angle.
ComponentResult FlipCardFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const Transform* standing = world.get<Transform>(entity);
  const bool placed = member(record, "x") != nullptr || member(record, "y") != nullptr || member(record, "position") != nullptr;
  if (standing != nullptr && placed) {
    Transform moved = read_transform(record);
    // The record carries neither of these, so they are taken over from the standing Transform
    // instead of being reset.
    moved.scale = standing->scale;
    moved.remaining = standing->remaining;
    // An unchanged Transform is not inserted again, so repeated records do not count as a move.
    if (!(moved == *standing)) {
      if (auto inserted = world.insert(entity, moved); !inserted) {
        return std::unexpected(failed("flip-card transform", inserted.error()));
      }
    }
  }
  return add_to_entity(world, entity, record);
}

ComponentResult FlipCardFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  // The children are found through the FlipCardOwned link and listed before the first is
  // despawned.
  for (const EntityId child : linked_entities_on_despawn(world, entity)) varkel_core::entity_utils::despawn_with_children(world, child);
  // The presence checks make the removal work on partly built entities and when it is repeated.
  if (world.get<FlipCard>(entity) != nullptr) (void)world.remove<FlipCard>(entity);
  if (world.get<FlipCardCommitted>(entity) != nullptr) (void)world.remove<FlipCardCommitted>(entity);
  if (world.get<Transform>(entity) != nullptr) (void)world.remove<Transform>(entity);
  if (world.get<BoundingBox>(entity) != nullptr) (void)world.remove<BoundingBox>(entity);
  if (world.get<ZIndex>(entity) != nullptr) (void)world.remove<ZIndex>(entity);
  if (world.get<ElementMarker>(entity) != nullptr) (void)world.remove<ElementMarker>(entity);
  if (world.get<NoRotation>(entity) != nullptr) (void)world.remove<NoRotation>(entity);
  if (world.get<EntityType>(entity) != nullptr) (void)world.remove<EntityType>(entity);
  return {};
}

// Works on a copy, so a saved record holds text the user is still typing while the card in the
// world stays as it is.
std::optional<Json> FlipCardFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* card = world.get<FlipCard>(entity);
  if (card == nullptr) return std::nullopt;
  FlipCard copy = *card;
  if (const auto child = text_child(world, entity)) copy.face(child->side).blocks = blocks_of(*child->box);
  return card_to_value(world, entity, copy);
}

// The flag is read and cleared in one step, so one change made by the host causes one copy into
// the card. Children other than the card's text child are ignored.
void FlipCardFactory::on_linked_child_update(VoskWorld& world, EntityId parent, EntityId child) const {
  if (handover::owned_child(world, parent) != child) return;
  auto* box = world.get_mut<TextBoxContent>(child);
  if (box == nullptr || !std::exchange(box->hostContentChanged, false)) return;
  handover::sync_active_text_into_card(world, parent);
}

// Only the text child leads back to its card; the body, picture, button and other roles give
// nothing.
std::optional<EntityId> FlipCardFactory::linked_parent_for_child(VoskWorld& world, EntityId child) const {
  const auto* owned = world.get<FlipCardOwned>(child);
  if (owned == nullptr || owned->role != components::role::kText) return std::nullopt;
  return owned->card;
}

// Produces the records before and after a text edit. Example: the snapshot says "a" and the user
// has typed "ab", which syncing has already put into the card; the result is still the pair "a"
// and "ab", and "ab" becomes the next snapshot.
std::optional<std::pair<Json, Json>> FlipCardFactory::linked_child_commit_values(VoskWorld& world, EntityId parent,
                                                                                  EntityId child) const {
  if (handover::owned_child(world, parent) != child) return std::nullopt;
  const auto* card = world.get<FlipCard>(parent);
  if (card == nullptr) return std::nullopt;
  // The keystrokes and selection updates before this commit have copied the text into the
  // card already: the card itself no longer shows what the edit started from.
  const auto* committed = world.get<FlipCardCommitted>(parent);
  // Before the first commit there may be no snapshot, and the card as it stands is used. It has to
  // be written out before the sync below changes the card.
  auto before = card_to_value(world, parent, committed != nullptr ? committed->card : *card);
  handover::sync_active_text_into_card(world, parent);
  const FlipCard now = *world.get<FlipCard>(parent);
  auto after = card_to_value(world, parent, now);
  // Without a Transform neither record can be written. Returning here leaves the old snapshot in
  // place, so the starting point of the edit is not lost.
  if (!before || !after) return std::nullopt;
  world.put(parent, FlipCardCommitted{now});
  return std::pair{std::move(*before), std::move(*after)};
}

// Returns children of every role. They are gathered into a list first, so that callers can despawn
// them once the walk over the world is over.
std::vector<EntityId> FlipCardFactory::linked_entities_on_despawn(VoskWorld& world, EntityId entity) const {
  std::vector<EntityId> children;
  world.each<FlipCardOwned>([&](EntityId child, const FlipCardOwned& owned) {
    if (owned.card == entity) children.push_back(child);
  });
  return children;
}

}  // namespace varkel_plugin_flip_card::factory
