/*
 * Translates between a card's JSON record and the components on its entity. add_to_entity reads
 * the record and inserts the components; set_on_entity first moves a standing card and then hands
 * over to it, and to_value writes the record back. The bounding box includes the stroke while the
 * record's width and height do not, so reading and writing must use the same kStrokeWidth. The
 * label, name and size children are not made here: FileElement holds just their ids, which are
 * carried over on a rewrite and used to despawn them.
 */
#include <varkel_plugin_file/factory.hpp>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_utils/color.hpp>

#include "text_util.hpp"

namespace varkel_plugin_file::factory {
namespace {

using components::FileElement;
using components::Rgba;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::NoRotation;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;

constexpr Rgba kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Rgba kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// A member of the wrong type is treated like a missing one, so callers have a single null case.
// The test is passed as a pointer to a member function, such as &Json::is_number.
const Json* typed(const Json& record, std::string_view key, bool (Json::*is_type)() const noexcept) {
  const Json* value = member(record, key);
  return value != nullptr && (value->*is_type)() ? value : nullptr;
}

std::string string_or_empty(const Json& record, std::string_view key) {
  const Json* value = typed(record, key, &Json::is_string);
  return value != nullptr ? value->get<std::string>() : std::string();
}

// A card side: a non-finite number is the default, the rest at least 1, as the tool keeps it.
float side_of(const Json& record, std::string_view key, float fallback) {
  const Json* value = typed(record, key, &Json::is_number);
  if (value == nullptr) return fallback;
  // The number is narrowed before the test, so the finiteness check applies to the float that is
  // kept. A side of -40 is finite and becomes 1.
  const auto side = static_cast<float>(value->get<double>());
  return std::isfinite(side) ? std::max(side, 1.0f) : fallback;
}

float coordinate_of(const Json& record, std::string_view key, float fallback) {
  const Json* value = typed(record, key, &Json::is_number);
  return value != nullptr ? static_cast<float>(value->get<double>()) : fallback;
}

ComponentResult fail(std::string_view what, const varkel_core::world::WorldError& error) {
  return std::unexpected(
      ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(error))));
}

// The name in what ends up in the error text, as in "Failed to insert stroke: ...", and tells
// which component was refused.
template <class T>
ComponentResult insert_or(VoskWorld& world, EntityId entity, T value, std::string_view what) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) return fail(what, inserted.error());
  return {};
}

template <class T>
void remove_if_present(VoskWorld& world, EntityId entity) {
  if (world.get<T>(entity) != nullptr) (void)world.remove<T>(entity);
}

ShapeColor shape_color(const Rgba& c) { return {c[0], c[1], c[2], c[3]}; }

// The fill a record asks for: none for "none", else a solid colour.
std::optional<Fill> read_fill(const Json& record) {
  // The flat "fillColor" and "fillOpacity" win over "color" and "opacity" inside "fill".
  const Json* fill = member(record, "fill");
  const Json* text = typed(record, "fillColor", &Json::is_string);
  if (text == nullptr && fill != nullptr) text = typed(*fill, "color", &Json::is_string);
  auto opacity = varkel_core::tagged_json::count(member(record, "fillOpacity"));
  if (!opacity && fill != nullptr) opacity = varkel_core::tagged_json::count(member(*fill, "opacity"));
  // Without a colour text the card is opaque white, whatever opacity was read.
  if (text == nullptr) return Fill::solid(shape_color(kWhite));
  if (text->get_ref<const std::string&>() == "none") return std::nullopt;
  Rgba color = parse_color_or_default(text, kWhite);
  // A given opacity replaces the alpha that came with the colour text. 250 becomes 2.5 here and is
  // brought down to 1 by the clamp.
  if (opacity) color[3] = static_cast<float>(static_cast<double>(*opacity) / 100.0);
  color[3] = std::clamp(color[3], 0.0f, 1.0f);
  return Fill::solid(shape_color(color));
}

// Four numbers in an array is the form parse_color_or_default takes directly, so label colours
// written by to_value can be read back.
Json color_array(const Rgba& c) { return Json::array({from_f32(c[0]), from_f32(c[1]), from_f32(c[2]), from_f32(c[3])}); }

// Where a set record places a standing card: its "x", "y" or "position", the rest as it stands.
std::optional<varkel_core::Vec2> placed_by(const Json& record, varkel_core::Vec2 standing) {
  const Json* x = typed(record, "x", &Json::is_number);
  const Json* y = typed(record, "y", &Json::is_number);
  const Json* position = typed(record, "position", &Json::is_array);
  if (x == nullptr && y == nullptr && position == nullptr) return std::nullopt;
  varkel_core::Vec2 placed = standing;
  // "position" is applied first so that "x" and "y" can override it. A card standing at (5, 5)
  // with position [10, 20] and x 30 ends at (30, 20). An entry that is missing or not a number
  // leaves that coordinate as it stands.
  if (position != nullptr) {
    if (position->size() > 0 && (*position)[0].is_number()) placed.x = static_cast<float>((*position)[0].get<double>());
    if (position->size() > 1 && (*position)[1].is_number()) placed.y = static_cast<float>((*position)[1].get<double>());
  }
  if (x != nullptr) placed.x = static_cast<float>(x->get<double>());
  if (y != nullptr) placed.y = static_cast<float>(y->get<double>());
  return placed;
}

}  // namespace

// "docs/report.pdf" gives "PDF" and "archive.tar.gz" gives "GZ". Names with nothing after the last
// dot, or without a dot, give no label, and the caller chooses its own fallback.
std::optional<std::string> file_label_from_name(std::string_view name) {
  const std::string_view trimmed = text_util::trim(name);
  if (trimmed.empty()) return std::nullopt;
  // The folders are cut off before the dot is looked for; otherwise "a.b/readme" would find the
  // dot in the folder's name.
  const auto slash = trimmed.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  const auto dot = last.rfind('.');
  // A dot in first place marks a hidden file such as ".bashrc", not an extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = text_util::trim(last.substr(dot + 1));
  if (extension.empty()) return std::nullopt;
  std::string label(extension);
  for (char& c : label) {
    // Only ASCII letters are raised, so the bytes of multi-byte UTF-8 characters pass through
    // unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return label;
}

Rgba parse_color_or_default(const Json* value, const Rgba& fallback) {
  if (value == nullptr) return fallback;
  // The channels of a four-number array are taken as they are, without a clamp; rgb_hex and
  // opacity_percent limit the values when they format them.
  if (value->is_array() && value->size() == 4 &&
      std::ranges::all_of(*value, [](const Json& channel) { return channel.is_number(); })) {
    Rgba color{};
    for (std::size_t i = 0; i < 4; ++i) color[i] = static_cast<float>((*value)[i].get<double>());
    return color;
  }
  auto parsed = varkel_utils::parse_color(value);
  return parsed ? *parsed : fallback;
}

// The alpha is left out, as opacity_percent reports it separately. A channel of 0.5 is 127.5,
// rounds to 128 and prints as 80.
std::string rgb_hex(const Rgba& color) {
  const auto byte = [](float channel) { return static_cast<unsigned>(std::round(std::clamp(channel, 0.0f, 1.0f) * 255.0f)); };
  return fmt::format("#{:02X}{:02X}{:02X}", byte(color[0]), byte(color[1]), byte(color[2]));
}

std::int64_t opacity_percent(float alpha) {
  return static_cast<std::int64_t>(std::round(std::clamp(alpha, 0.0f, 1.0f) * 100.0f));
}

std::optional<std::string> file_save_name(std::string_view file_name) {
  // The length 3 is given because the set ends in a NUL character; built from the literal alone,
  // the view would stop before it.
  const auto separator = file_name.find_last_of(std::string_view("/\\\0", 3));
  std::string_view last = separator == std::string_view::npos ? file_name : file_name.substr(separator + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  constexpr std::size_t kMaxBytes = 255;
  if (last.size() > kMaxBytes) {
    // The byte at cut is the first one dropped. While it is a continuation byte the cut would
    // split a character, so it moves back to that character's first byte. A three-byte character
    // starting at 254 makes the loop stop there, and 254 bytes are kept.
    std::size_t cut = kMaxBytes;
    while (cut > 0 && text_util::continuation(last[cut])) --cut;
    last = last.substr(0, cut);
  }
  return std::string(last);
}

ComponentResult FileComponentFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const float width = side_of(record, "width", kDefaultWidth);
  const float height = side_of(record, "height", kDefaultHeight);
  FileElement card;
  card.fileName = string_or_empty(record, "fileName");
  card.url = string_or_empty(record, "url");
  card.object_key = string_or_empty(record, "object_key");
  card.sizeBytes = varkel_core::tagged_json::count(member(record, "sizeBytes")).value_or(0);
  // A label that is present is stored even when it is blank; sync_card replaces a blank one later.
  // The file name is consulted here just when the record has no label text.
  if (const Json* label = typed(record, "label", &Json::is_string)) {
    card.label = label->get<std::string>();
  } else {
    card.label = file_label_from_name(card.fileName).value_or("DOC");
  }
  const std::optional<Fill> fill = read_fill(record);

  // A standing Transform is left alone, so the record's x and y place new cards only. Moving a
  // standing card is the task of set_on_entity.
  if (world.get<Transform>(entity) == nullptr) {
    Transform placed;
    placed.position = {coordinate_of(record, "x", 0.0f), coordinate_of(record, "y", 0.0f)};
    VARKEL_TRY(insert_or(world, entity, placed, "transform"));
  }
  // Half the stroke is added on each side, so the box is one stroke width larger than the card in
  // both directions. to_value subtracts that width again.
  const float half_w = width / 2.0f + kStrokeWidth / 2.0f, half_h = height / 2.0f + kStrokeWidth / 2.0f;
  VARKEL_TRY(insert_or(world, entity, BoundingBox{{-half_w, -half_h}, {half_w, half_h}}, "bounds"));
  VARKEL_TRY(insert_or(world, entity, Geometry::sized(ShapeKind::Document, width, height, std::min(width, height) * 0.5f),
                       "geometry"));
  // An entity being rewritten may still have a fill from before, so a record that asks for none
  // has to remove it.
  if (fill) {
    VARKEL_TRY(insert_or(world, entity, *fill, "fill"));
  } else {
    remove_if_present<Fill>(world, entity);
  }
  VARKEL_TRY(insert_or(world, entity, Stroke{shape_color(kBlack), kStrokeWidth}, "stroke"));
  VARKEL_TRY(insert_or(world, entity,
                       ZIndex{varkel_core::tagged_json::record_z(record, 1), varkel_core::components::z_index::kNormalLayer},
                       "zIndex"));
  if (world.get<NoRotation>(entity) == nullptr) world.put(entity, NoRotation{});
  if (world.get<ElementMarker>(entity) == nullptr) world.put(entity, ElementMarker{});
  if (world.get<EntityType>(entity) == nullptr) world.put(entity, EntityType{std::string(components::kFileType)});
  card.labelTextColor = parse_color_or_default(member(record, "labelTextColor"), kWhite);
  card.labelFillColor = parse_color_or_default(member(record, "labelFillColor"), kBlack);
  // The record holds no child ids. Without copying them from the standing element, the insert
  // below would drop the links, and the next sync would build a second set of children beside the
  // first.
  if (const FileElement* standing = world.get<FileElement>(entity)) {
    card.label_text = standing->label_text;
    card.label_background = standing->label_background;
    card.name_text = standing->name_text;
    card.size_text = standing->size_text;
  }
  return insert_or(world, entity, std::move(card), "file");
}

// Apart from the position, the record is taken as complete: add_to_entity gives fields that are
// left out their defaults, so a record without "width" sets kDefaultWidth again. A position that
// is left out stays.
ComponentResult FileComponentFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  if (const Transform* standing = world.get<Transform>(entity)) {
    if (const auto placed = placed_by(record, standing->position); placed && !(*placed == standing->position)) {
      // The copy keeps the other fields of the Transform. An unchanged position skips this insert.
      Transform moved = *standing;
      moved.position = *placed;
      VARKEL_TRY(insert_or(world, entity, moved, "transform"));
    }
  }
  return add_to_entity(world, entity, record);
}

ComponentResult FileComponentFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  if (const FileElement* card = world.get<FileElement>(entity)) {
    // The braces copy the four ids before the first despawn, so the loop does not read the card
    // again while the world is changing.
    for (const auto& child : {card->label_text, card->label_background, card->name_text, card->size_text}) {
      if (child) (void)world.despawn(*child);
    }
    (void)world.remove<FileElement>(entity);
  }
  remove_if_present<Transform>(world, entity);
  remove_if_present<BoundingBox>(world, entity);
  remove_if_present<Geometry>(world, entity);
  remove_if_present<Fill>(world, entity);
  remove_if_present<Stroke>(world, entity);
  remove_if_present<ZIndex>(world, entity);
  remove_if_present<NoRotation>(world, entity);
  remove_if_present<ElementMarker>(world, entity);
  return {};
}

// A card lacking its element, its Transform or its box has no record. A missing Fill is written as
// "none" with opacity 0, and a missing ZIndex as 1, the default add_to_entity uses. The fill is
// rounded on the way out: an alpha of 0.456 is written as 46.
std::optional<Json> FileComponentFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* card = world.get<FileElement>(entity);
  const auto* transform = world.get<Transform>(entity);
  const auto* box = world.get<BoundingBox>(entity);
  if (card == nullptr || transform == nullptr || box == nullptr) return std::nullopt;
  const auto* fill = world.get<Fill>(entity);
  const auto* z = world.get<ZIndex>(entity);
  const Rgba fill_color = fill != nullptr ? Rgba{fill->color.r, fill->color.g, fill->color.b, fill->color.a} : Rgba{};
  return Json{{"type", components::kFileType},
              {"x", from_f32(transform->position.x)},
              {"y", from_f32(transform->position.y)},
              {"width", from_f32(box->max.x - box->min.x - kStrokeWidth)},
              {"height", from_f32(box->max.y - box->min.y - kStrokeWidth)},
              {"fileName", card->fileName},
              {"url", card->url},
              {"object_key", card->object_key},
              {"sizeBytes", card->sizeBytes},
              {"label", card->label},
              {"labelTextColor", color_array(card->labelTextColor)},
              {"labelFillColor", color_array(card->labelFillColor)},
              {"fillColor", fill != nullptr ? Json(rgb_hex(fill_color)) : Json("none")},
              {"fillOpacity", fill != nullptr ? opacity_percent(fill_color[3]) : 0},
              {"zIndex", z != nullptr ? z->value : 1}};
}

// These are the same four links that remove_from_entity despawns, so a new kind of child has to be
// added in both places. Links that are not set are left out.
std::vector<EntityId> FileComponentFactory::linked_entities_on_despawn(VoskWorld& world, EntityId entity) const {
  std::vector<EntityId> linked;
  if (const FileElement* card = world.get<FileElement>(entity)) {
    for (const auto& child : {card->label_text, card->label_background, card->name_text, card->size_text}) {
      if (child) linked.push_back(*child);
    }
  }
  return linked;
}

}  // namespace varkel_plugin_file::factory
