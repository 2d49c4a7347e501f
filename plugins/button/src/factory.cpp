/*
 * Turns a button's JSON record into shape components on one entity and up to two child entities,
 * and builds the record again from them. read_record settles the defaults first, then
 * add_to_entity inserts the parts, spawns the children and stores their ids in ButtonConfig last.
 * set_on_entity is a removal followed by a fresh add, with the old Transform carried across.
 * to_value prefers the live label child to the label text kept in ButtonConfig, so the parts have
 * to stay in step with the keys read here.
 */
#include <varkel_plugin_button/factory.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include <varkel_base/try.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_svg/components.hpp>
#include <varkel_plugin_text/color.hpp>
#include <varkel_plugin_text_element/components.hpp>

#include "row.hpp"
#include "shape_color.hpp"

namespace varkel_plugin_button::factory {
namespace {

using components::ButtonConfig;
using components::ButtonMarker;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_svg::components::SvgIconSource;
using varkel_plugin_text_element::components::TextContent;

// These defaults serve both directions: read_record uses them for keys a record lacks, and
// to_value for values it cannot take from the geometry or the label.
constexpr float kDefaultWidth = 60.0f;
constexpr float kDefaultHeight = 32.0f;
constexpr float kDefaultCornerRadius = 8.0f;
constexpr float kDefaultFontSize = 14.0f;
constexpr Color kDefaultTextColor{0.2f, 0.2f, 0.2f, 1.0f};
// The written form of kDefaultTextColor: 0x33 is 51, and 51 / 255 is 0.2. Change the two together.
constexpr std::string_view kDefaultTextColorText = "#333333";
// The same for each button: the shadow is neither read from the record nor written to it.
constexpr Shadow kShadow{{0.0f, 0.0f, 0.0f, 0.08f}, 0.0f, 1.0f, 4.0f, 0.5f, 0.8f};

ComponentError insert_error(std::string_view what, const varkel_core::world::WorldError& error) {
  return ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(error)));
}

// Turns a failed insert into a ComponentError that names the part, so that callers can pass it
// straight on.
template <class T>
ComponentResult insert_or(VoskWorld& world, EntityId entity, T value, std::string_view what) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) {
    return std::unexpected(insert_error(what, inserted.error()));
  }
  return {};
}

// Looks before removing, so that an entity with just some of a button's parts can be cleared too.
template <class T>
void remove_if_present(VoskWorld& world, EntityId entity) {
  if (world.get<T>(entity) != nullptr) (void)world.remove<T>(entity);
}

// A value of another type counts as missing: "width": "80" gives the fallback, not 80.
float number_or(const Json& record, std::string_view key, float fallback) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_number() ? static_cast<float>(value->get<double>()) : fallback;
}

// An empty string still counts as given: "label": "" leads to a label child, while a missing or
// numeric label does not.
std::optional<std::string> text_of(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}


// The record as plain values with its defaults settled. icon, icon_atlas and label stay optional
// because their absence decides which children are spawned.
struct ButtonRecord {
  float x = 0.0f;
  float y = 0.0f;
  float width = kDefaultWidth;
  float height = kDefaultHeight;
  float corner_radius = kDefaultCornerRadius;
  Color color = components::kDefaultColor;
  Color hover_color = components::kDefaultHoverColor;
  std::optional<std::string> icon;
  std::optional<std::string> icon_atlas;
  std::optional<std::string> label;
  float font_size = kDefaultFontSize;
  Color text_color = kDefaultTextColor;
  std::int32_t z = 1;
};

// A record that is no object reads as one without keys.
ButtonRecord read_record(const Json& record) {
  ButtonRecord out;
  out.x = number_or(record, "x", 0.0f);
  out.y = number_or(record, "y", 0.0f);
  out.width = number_or(record, "width", kDefaultWidth);
  out.height = number_or(record, "height", kDefaultHeight);
  out.corner_radius = number_or(record, "cornerRadius", kDefaultCornerRadius);
  out.color = parse_color(member(record, "color"), components::kDefaultColor);
  out.hover_color = parse_color(member(record, "hoverColor"), components::kDefaultHoverColor);
  out.icon = text_of(record, "icon");
  out.icon_atlas = text_of(record, "iconAtlas");
  out.label = text_of(record, "label");
  out.font_size = number_or(record, "fontSize", kDefaultFontSize);
  out.text_color = parse_text_color(member(record, "textColor"));
  out.z = varkel_core::tagged_json::record_z(record);
  return out;
}

// The children are decoration: a failure leaves the button without one, never fails the read.
std::optional<EntityId> spawn_child(VoskWorld& world, EntityId button, varkel_core::Vec2 at, auto... components) {
  const EntityId child = world.spawn_empty();
  // The position is relative to the button, whose own box is centred on its origin; the record's x
  // and y are not added.
  const Transform placed{at, {1.0f, 1.0f}, 0.0f, 0.0f};
  if (!world.insert_all(child, Parent{button}, NonSelectable{}, placed, std::move(components)...)) return std::nullopt;
  return child;
}

}  // namespace

Color parse_color(const Json* value, const Color& fallback) {
  if (value == nullptr || !value->is_string()) return fallback;
  return varkel_plugin_text::color::read_hex(value->get_ref<const std::string&>()).value_or(fallback);
}

// Alpha is overwritten after parsing, so "#11223380" gives the same opaque colour as "#112233".
Color parse_text_color(const Json* value) {
  Color color = parse_color(value, kDefaultTextColor);
  color[3] = 1.0f;
  return color;
}

// For example, 0.941 * 255 is 239.955, which rounds to 240, so the default hover colour is written
// "#F0F0F0". An alpha of 0.5 gives 127.5, rounds to 128 and adds "80".
std::string color_text(const Color& color) {
  const auto byte = [](float channel) {
    const float scaled = std::clamp(channel, 0.0f, 1.0f) * 255.0f;
    return static_cast<unsigned>(std::clamp(std::lround(scaled), 0L, 255L));
  };
  std::string out = fmt::format("#{:02X}{:02X}{:02X}", byte(color[0]), byte(color[1]), byte(color[2]));
  if (color[3] < 1.0f) out += fmt::format("{:02X}", byte(color[3]));
  return out;
}

ComponentResult ButtonFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const ButtonRecord read = read_record(record);
  // A Transform already there wins over the record's x and y. set_on_entity therefore removes it
  // before adding, so that the record's position can be read from the new one.
  if (world.get<Transform>(entity) == nullptr) {
    VARKEL_TRY(insert_or(world, entity, Transform{{read.x, read.y}, {1.0f, 1.0f}, 0.0f, 0.0f}, "transform"));
  }
  // to_value reads width, height and radius back from a, b and c of this shape.
  VARKEL_TRY(insert_or(world, entity, Geometry::sized(ShapeKind::RoundedRect, read.width, read.height, read.corner_radius),
                       "geometry"));
  VARKEL_TRY(insert_or(world, entity, Fill::solid(shape_color(read.color)), "fill"));
  VARKEL_TRY(insert_or(world, entity, kShadow, "shadow"));
  // Half sizes, because the box is centred on the origin: 60 by 32 spans (-30, -16) to (30, 16).
  const float hw = read.width / 2.0f, hh = read.height / 2.0f;
  VARKEL_TRY(insert_or(world, entity, BoundingBox{{-hw, -hh}, {hw, hh}}, "bounds"));
  VARKEL_TRY(insert_or(world, entity, ZIndex{read.z, varkel_core::components::z_index::kNormalLayer}, "z-index"));
  VARKEL_TRY(insert_or(world, entity, ButtonMarker{}, "button marker"));
  if (world.get<ElementMarker>(entity) == nullptr) world.put(entity, ElementMarker{});
  // Already present on a rebuild, since remove_from_entity leaves it in place.
  if (world.get<EntityType>(entity) == nullptr) world.put(entity, EntityType{"button"});

  // An icon needs both its name and its atlas. With one of them missing no child is spawned, but
  // ButtonConfig keeps the other and to_value still writes it.
  const bool has_icon = read.icon && read.icon_atlas;
  const float width = read.label ? row::label_width(*read.label, read.font_size) : 0.0f;
  // The row is laid out once from both parts, because the presence of one shifts the other; the
  // children below take their places from it.
  const row::ContentRow content = row::content_row(has_icon, read.label.has_value(), width);
  // The child ids start empty and are filled in as the children are spawned. The record's colour
  // is kept here as well as in the Fill, which hovering changes.
  ButtonConfig config{read.icon, read.icon_atlas, read.label, read.hover_color, std::nullopt, std::nullopt, read.color};
  if (has_icon) {
    const float half = row::kIconSize / 2.0f;
    config.iconEntity = spawn_child(world, entity, {content.icon_x(), 0.0f},
                                    SvgIconSource{*read.icon, *read.icon_atlas, row::kIconSize, row::kIconSize,
                                                  std::nullopt, 1.0f},
                                    BoundingBox{{-half, -half}, {half, half}});
  }
  if (read.label) {
    TextContent text = TextContent::make(*read.label, read.font_size);
    text.color = read.text_color;
    // The box is the label's slot in the row, around the row's middle, seen from the run's origin.
    const float width = std::max(content.label, 1.0f), drop = row::kBaselineDrop * read.font_size;
    // The slot's left edge in the button's coordinates, less the child's own x. With a label_x()
    // of 25, a width of 40 and a label_left() of 5, it is 25 - 20 - 5 = 0.
    const float left = content.label_x() - width / 2.0f - content.label_left();
    // The child sits lower by drop and its box is raised by the same amount, so the box stays
    // centred on the button: at font size 14 it spans -7 to 7 in the button's coordinates.
    config.labelEntity =
        spawn_child(world, entity, {content.label_left(), drop}, std::move(text),
                    BoundingBox{{left, -drop - read.font_size / 2.0f}, {left + width, -drop + read.font_size / 2.0f}});
  }
  // Last, because the ids are known only now; a child that could not be built leaves its id empty.
  return insert_or(world, entity, std::move(config), "button config");
}

// Mirrors add_to_entity: a component inserted there needs a removal here, or it outlives the
// button.
ComponentResult ButtonFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  varkel_core::entity_utils::despawn_children(world, entity);
  remove_if_present<ButtonMarker>(world, entity);
  remove_if_present<ButtonConfig>(world, entity);
  remove_if_present<ElementMarker>(world, entity);
  remove_if_present<Geometry>(world, entity);
  remove_if_present<Fill>(world, entity);
  remove_if_present<Shadow>(world, entity);
  remove_if_present<BoundingBox>(world, entity);
  remove_if_present<ZIndex>(world, entity);
  remove_if_present<Transform>(world, entity);
  return {};
}

ComponentResult ButtonFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  std::optional<Transform> kept;
  // Copied by value, because the removal below takes the component that the pointer refers to.
  if (const auto* transform = world.get<Transform>(entity)) kept = *transform;
  (void)remove_from_entity(world, entity);
  VARKEL_TRY(add_to_entity(world, entity, record));
  if (kept) {
    // A record with a placement (another user's move, an undo) places the standing button;
    // its scale and rotation are not in the record and stay.
    if (member(record, "x") != nullptr || member(record, "y") != nullptr) {
      // Here the entity holds the Transform that add_to_entity made from the record. With {"x":
      // 40} alone the position is (40, 0), as read_record takes 0 for a missing y.
      kept->position = world.get<Transform>(entity)->position;
    }
    if (auto restored = world.insert(entity, *kept); !restored) {
      return std::unexpected(ComponentError::parse_error(
          fmt::format("Failed to restore button transform: {}", varkel_core::world::to_string(restored.error()))));
    }
  }
  return {};
}

std::optional<Json> ButtonFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* transform = world.get<Transform>(entity);
  const auto* geometry = world.get<Geometry>(entity);
  const auto* config = world.get<ButtonConfig>(entity);
  // The Fill must exist, but its colour is not used: the record gets baseColor, so saving during a
  // hover does not store the hover colour.
  if (world.get<ButtonMarker>(entity) == nullptr || transform == nullptr || geometry == nullptr ||
      world.get<Fill>(entity) == nullptr || config == nullptr) {
    return std::nullopt;
  }
  // a, b and c are taken as width, height and radius only for a rounded rectangle; another kind is
  // written with the default sizes.
  const bool rounded = geometry->kind == ShapeKind::RoundedRect;
  Json out{{"type", components::kButtonType},
           {"x", from_f32(transform->position.x)},
           {"y", from_f32(transform->position.y)},
           {"width", from_f32(rounded ? geometry->a : kDefaultWidth)},
           {"height", from_f32(rounded ? geometry->b : kDefaultHeight)},
           {"cornerRadius", from_f32(rounded ? geometry->c : kDefaultCornerRadius)},
           {"color", color_text(config->baseColor)},
           {"hoverColor", color_text(config->hoverColor)}};
  // Null when no label was spawned or the child no longer has its text; the lines below then fall
  // back to defaults and to the config.
  const TextContent* label = config->labelEntity ? world.get<TextContent>(*config->labelEntity) : nullptr;
  out["fontSize"] = from_f32(label != nullptr ? label->font_size : kDefaultFontSize);
  out["textColor"] = label != nullptr ? color_text(label->color) : std::string(kDefaultTextColorText);
  if (config->icon) out["icon"] = *config->icon;
  if (config->iconAtlas) out["iconAtlas"] = *config->iconAtlas;
  if (label != nullptr) {
    // The child's text comes first, so a change made to it reaches the record although
    // ButtonConfig still holds the old label.
    out["label"] = label->text;
  } else if (config->label) {
    out["label"] = *config->label;
  }
  // Left out when the entity has no ZIndex, rather than written as a default.
  if (const auto* z = world.get<ZIndex>(entity)) out["zIndex"] = z->value;
  return out;
}

}  // namespace varkel_plugin_button::factory
