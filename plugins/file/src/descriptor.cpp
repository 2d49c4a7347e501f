/*
 * Connects file cards to the core: it recognises them by their FileElement, registers their
 * factory and bounds provider, reports their options as JSON and applies fill changes to a
 * selection. A card's colour lives in its Fill component, which get_options reads and
 * update_selection writes. Outside, the opacity is a whole percentage from 0 to 100; inside, it is
 * an alpha from 0 to 1. The word "none" stands for a card without a Fill in both directions.
 */
#include <varkel_plugin_file/descriptor.hpp>

#include <algorithm>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_file/bounds.hpp>
#include <varkel_plugin_file/components.hpp>
#include <varkel_plugin_file/factory.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/color.hpp>

#include "text_util.hpp"

namespace varkel_plugin_file::plugin {
namespace {

using components::FileElement;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::tagged_json::member;
using varkel_core::world::VoskWorld;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::ShapeColor;

// A null object is accepted, so callers can pass an optional nested object without testing it
// first. A member of another type counts as missing.
const Json* string_member(const Json* object, std::string_view key) {
  const Json* value = object != nullptr ? member(*object, key) : nullptr;
  return value != nullptr && value->is_string() ? value : nullptr;
}

// An empty result means that no opacity was given, which differs from an opacity of 0. The cap
// comes before the division: 45 gives 0.45 and 250 gives 1.
std::optional<float> opacity_member(const Json* object, std::string_view key) {
  const auto percent = varkel_core::tagged_json::count(object != nullptr ? member(*object, key) : nullptr);
  if (!percent) return std::nullopt;
  return static_cast<float>(std::min<std::uint64_t>(*percent, 100)) / 100.0f;
}

// The toolbar's colour text over the fill: three digits are expanded (#FFF is white), up to
// six are 0xRRGGBB, more are 0xRRGGBBAA; a text that reads as no number changes nothing.
void apply_color_text(ShapeColor& color, std::string_view text, std::optional<float> opacity) {
  std::string lower(text);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "none") return;
  auto number = varkel_plugin_text::color::read_hex_number(text);
  if (!number) return;
  // Each digit is doubled: 1AF becomes 0x110000 + 0xAA00 + 0xFF = 0x11AAFF. The digit count stays
  // 3, so the result goes on through the six-digit branch below.
  if (number->digits == 3) {
    const std::uint32_t v = number->value;
    number->value = ((v >> 8 & 0xF) * 0x110000) | ((v >> 4 & 0xF) * 0x1100) | ((v & 0xF) * 0x11);
  }
  const std::uint32_t v = number->value;
  // Six digits carry no alpha, so without an opacity the colour becomes opaque even if the
  // previous fill was not. With eight digits a given opacity wins over the text's own alpha;
  // FF000080 alone gives 128 / 255, about 0.5.
  if (number->digits <= 6) {
    color = {static_cast<float>(v >> 16 & 0xFF) / 255.0f, static_cast<float>(v >> 8 & 0xFF) / 255.0f,
             static_cast<float>(v & 0xFF) / 255.0f, opacity.value_or(1.0f)};
  } else {
    color = {static_cast<float>(v >> 24 & 0xFF) / 255.0f, static_cast<float>(v >> 16 & 0xFF) / 255.0f,
             static_cast<float>(v >> 8 & 0xFF) / 255.0f, opacity.value_or(static_cast<float>(v & 0xFF) / 255.0f)};
  }
}

}  // namespace

bool FilePluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<FileElement>(entity) != nullptr;
}

std::optional<Json> FilePluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  const auto* card = world.get<FileElement>(entity);
  if (card == nullptr) return std::nullopt;
  std::string type = card->label;
  // The label is derived for the answer and not stored in the card: a blank label on "report.pdf"
  // is reported as "PDF".
  if (text_util::blank(type)) type = factory::file_label_from_name(card->fileName).value_or("FILE");
  const auto* fill = world.get<Fill>(entity);
  Json options{{"url", card->url},           {"object_key", card->object_key}, {"fileName", card->fileName},
               {"sizeBytes", card->sizeBytes}, {"fileType", std::move(type)}};
  if (fill != nullptr) {
    options["fillColor"] = factory::rgb_hex({fill->color.r, fill->color.g, fill->color.b, fill->color.a});
    options["fillOpacity"] = factory::opacity_percent(fill->color.a);
  } else {
    options["fillColor"] = "none";
    options["fillOpacity"] = 0;
  }
  return options;
}

void FilePluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::FileComponentFactory>());
}

void FilePluginDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  bounds.register_matcher(
      [](const VoskWorld& world, EntityId entity) { return world.get<FileElement>(entity) != nullptr; },
      std::make_shared<const bounds::FileBoundsProvider>());
}

// The flat keys win over the nested "fill" object, and colour and opacity are looked up
// separately, so one may come from each place. Locked entities and entities that are not cards are
// passed over.
void FilePluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& update) const {
  const Json* fill_object = member(update, "fill");
  const Json* text = string_member(&update, "fillColor");
  if (text == nullptr) text = string_member(fill_object, "color");
  auto opacity = opacity_member(&update, "fillOpacity");
  if (!opacity) opacity = opacity_member(fill_object, "opacity");
  if (text == nullptr && !opacity) return;
  for (const EntityId entity : entities) {
    if (world.get<varkel_core::components::Locked>(entity) != nullptr || world.get<FileElement>(entity) == nullptr) {
      continue;
    }
    // Removing the fill ends the work for this card, so an opacity in the same update has no
    // effect on it.
    if (text != nullptr && text->get_ref<const std::string&>() == "none") {
      if (world.get<Fill>(entity) != nullptr) (void)world.remove<Fill>(entity);
      world.dirty.mark_component_changed<Fill>(entity);
      continue;
    }
    const auto* current = world.get<Fill>(entity);
    // The new fill starts as a copy of the current one, so whatever the update does not name is
    // kept. A card without a fill starts from white: an update with just a fillOpacity of 40 turns
    // it white at alpha 0.4.
    Fill fill = current != nullptr ? *current : Fill::solid(ShapeColor::from_rgb_hex(0xFFFFFF));
    if (text == nullptr) {
      fill.color.a = *opacity;
    } else {
      apply_color_text(fill.color, text->get_ref<const std::string&>(), opacity);
    }
    world.put(entity, fill);
  }
}

}  // namespace varkel_plugin_file::plugin
