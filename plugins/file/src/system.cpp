/*
 * Keeps the child entities of each card in step with it: the type label, its background, the file
 * name and the size. FileSystem::update gathers the cards whose element, box or Transform changed
 * and runs sync_card on each. sync_card works on a copy of the FileElement, makes or repairs the
 * children, rewrites their placement and text, and then stores the copy with its new links. The
 * order matters because spawning can move components, so a pointer taken before it must not be
 * used afterwards.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_file/plugin.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "children.hpp"
#include "text_util.hpp"

namespace varkel_plugin_file::plugin {
namespace {

using components::FileElement;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;

constexpr components::Rgba kNameColor{0.0f, 0.0f, 0.0f, 1.0f};
constexpr components::Rgba kSizeColor{0.45f, 0.45f, 0.45f, 1.0f};

// No link and a link to an entity without a text box give the same answer: the text has to be made
// again.
bool has_text_box(const VoskWorld& world, std::optional<EntityId> entity) {
  return entity && world.get<TextBoxContent>(*entity) != nullptr;
}

// The label and its background exist and are this card's, rebuilt when the label text was lost.
void ensure_label(VoskWorld& world, EntityId card, FileElement& element, float width, float height,
                  const std::string& label) {
  // The tie follows the order of create_label's pair, text and then background. It fills the
  // caller's copy of the element; the links reach the world when sync_card writes that copy back.
  const auto rebuild = [&] {
    std::tie(element.label_text, element.label_background) =
        factory::create_label(world, card, width, height, label, element.labelTextColor, element.labelFillColor);
  };
  if (!element.label_text) return rebuild();
  // With both links set, a text that has lost its box takes the background down with it, since
  // rebuild makes the two together and would otherwise overwrite the old id.
  if (element.label_background) {
    if (has_text_box(world, element.label_text)) return;
    (void)world.despawn(*element.label_text);
    (void)world.despawn(*element.label_background);
    return rebuild();
  }
  // Here just the background is missing, so the text entity and its id are kept and one new entity
  // is enough.
  if (has_text_box(world, element.label_text)) {
    element.label_background = factory::create_label_background(world, card, factory::label_layout(width, height),
                                                                 element.labelFillColor);
    return;
  }
  (void)world.despawn(*element.label_text);
  rebuild();
}

// Updates the components the background has and adds none. The geometry follows the same rule as
// create_label_background, so a freshly made background keeps its shape.
void lay_out_background(VoskWorld& world, EntityId background, const factory::Rect& rect,
                        const components::Rgba& color) {
  if (auto* transform = world.get_mut<Transform>(background)) transform->position = children::centred_on(rect).position;
  world.dirty.mark_component_changed<Transform>(background);
  if (auto* bounds = world.get_mut<BoundingBox>(background)) *bounds = children::box_of(rect);
  world.dirty.mark_component_changed<BoundingBox>(background);
  if (auto* geometry = world.get_mut<Geometry>(background)) {
    *geometry = Geometry::sized(ShapeKind::RoundedRect, rect.width, rect.height, rect.height * 0.2f);
  }
  world.dirty.mark_component_changed<Geometry>(background);
  if (auto* fill = world.get_mut<Fill>(background)) fill->color = {color[0], color[1], color[2], color[3]};
  world.dirty.mark_component_changed<Fill>(background);
  // A label background is drawn without an outline, so a Stroke found on it is taken off.
  if (world.get<Stroke>(background) != nullptr) (void)world.remove<Stroke>(background);
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
  if (bytes == 0) return {};
  if (bytes < 1024) return fmt::format("{} B", bytes);
  static constexpr std::array<const char*, 4> kUnits{"KB", "MB", "GB", "TB"};
  auto value = static_cast<double>(bytes);
  std::size_t divisions = 0;
  // The value is at least 1024 on entry, so at least one division is made and the index divisions
  // - 1 below is valid. The loop ends after the fourth division, so larger sizes stay in TB.
  while (value >= 1024.0 && divisions < kUnits.size()) {
    value /= 1024.0;
    ++divisions;
  }
  const char* unit = kUnits[divisions - 1];
  // The decimals shrink as the number grows, which keeps about three digits: "1.50 KB", "15.0 MB",
  // "150 KB".
  if (value >= 100.0) return fmt::format("{:.0f} {}", value, unit);
  if (value >= 10.0) return fmt::format("{:.1f} {}", value, unit);
  return fmt::format("{:.2f} {}", value, unit);
}

std::string name_text(std::string_view name, float width, float font_size) {
  // A character is estimated at 0.55 of the font size, on a line twice the card's width. For width
  // 100 and font 20 that is 200 / 11, so n is 18 and a name of up to 36 characters is kept whole.
  const float limit = std::floor(2.0f * width / (font_size * 0.55f));
  // The test comes before the cast, as converting a negative or non-finite float to an unsigned
  // integer is undefined. Such a limit gives 0 and an empty name.
  const auto n = std::isfinite(limit) && limit > 0.0f ? static_cast<std::size_t>(limit) : std::size_t{0};
  if (n == 0) return {};
  if (text_util::scalar_count(name) <= 2 * n) return std::string(name);
  // One character less than the allowance is kept to leave room for the ellipsis: 35 and the
  // ellipsis for n = 18. Spaces at the cut are dropped so that the ellipsis follows a visible
  // character.
  std::string_view kept = text_util::first_scalars(name, 2 * n - 1);
  while (!kept.empty() && text_util::is_space(kept.back())) kept.remove_suffix(1);
  return fmt::format("{}…", kept);
}

void sync_card(VoskWorld& world, EntityId card) {
  float width = 0.0f, height = 0.0f;
  if (const auto* geometry = world.get<Geometry>(card)) {
    width = geometry->a;
    height = geometry->b;
  } else if (const auto* box = world.get<BoundingBox>(card)) {
    width = box->max.x - box->min.x;
    height = box->max.y - box->min.y;
  } else {
    return;
  }
  const auto* stroke = world.get<Stroke>(card);
  const float half_stroke = stroke != nullptr ? stroke->width / 2.0f : 0.0f;
  auto* stored = world.get_mut<FileElement>(card);
  if (stored == nullptr) return;
  // The children are made while the element is copied out: spawning moves components.
  FileElement element = *stored;
  // A blank label is replaced in the copy too, so the derived one is stored with the card and the
  // next sync finds it there.
  std::string label = element.label;
  if (text_util::blank(label)) {
    label = factory::file_label_from_name(element.fileName).value_or("DOC");
    element.label = label;
  }
  ensure_label(world, card, element, width, height, label);

  const factory::Rect rect = factory::label_layout(width, height);
  // Every path through ensure_label leaves both links set, which is what allows them to be
  // dereferenced from here on. The rewrite also runs for children just made, so changes of size,
  // text or colour take the same route.
  children::rewrite_text(world, *element.label_text, rect, children::label_text_box(rect, element.labelTextColor, label));
  lay_out_background(world, *element.label_background, rect, element.labelFillColor);
  // A child that already stood may lack some of these, and a value it does have is kept.
  children::insert_if_missing(world, *element.label_background, Parent{card});
  children::insert_if_missing(world, *element.label_background, NonSelectable{});
  children::insert_if_missing(world, *element.label_background, LocalZ{1});
  children::insert_if_missing(world, *element.label_text, Parent{card});
  children::insert_if_missing(world, *element.label_text, NonSelectable{});
  children::insert_if_missing(world, *element.label_text, LocalZ{2});
  children::insert_if_missing(world, *element.label_text, TextBoxLinks{});

  const factory::InfoLayout info = factory::info_layout(width, height);
  const float name_font = std::clamp(0.65f * info.name_font_box, 10.0f, 20.0f);
  // A card without a file name shows its label in the name's place.
  const std::string name = name_text(text_util::blank(element.fileName) ? std::string_view(label) : element.fileName,
                                     width, name_font);
  // The returned id replaces the link because the child may have been made anew; the copy carries
  // it back to the card.
  element.name_text = ensure_info_text(world, card, element.name_text, info.name, name_font, name, kNameColor);
  element.size_text = ensure_info_text(world, card, element.size_text, info.size,
                                       std::clamp(0.7f * info.size_font_box, 9.0f, 18.0f),
                                       size_text(element.sizeBytes), kSizeColor);
  // Written back unmarked: the derived label and the children are the system's own.
  if (auto* card_element = world.get_mut<FileElement>(card)) *card_element = std::move(element);
  // The box is put back around the card and its stroke, as add_to_entity sets it: a card 200 wide
  // with a stroke of 2 reaches from -101 to 101.
  const float half_w = width / 2.0f + half_stroke, half_h = height / 2.0f + half_stroke;
  world.put(card, BoundingBox{{-half_w, -half_h}, {half_w, half_h}});
}

void FileSystem::update(VoskWorld& world, varkel_core::preview::PreviewState& /*preview*/) {
  static const std::array<varkel_core::component_type::Key, 3> kWatched{
      varkel_core::component_type::key_of<FileElement>(), varkel_core::component_type::key_of<BoundingBox>(),
      varkel_core::component_type::key_of<Transform>()};
  const auto changed = world.dirty.entities_for_components(kWatched);
  if (changed.empty()) return;
  std::vector<EntityId> cards;
  for (const EntityId entity : changed) {
    // The changed set can include the children, since rewriting them marks their Transform and
    // box. They have no FileElement and drop out here, so their marks lead to no further sync.
    if (world.get<FileElement>(entity) != nullptr) cards.push_back(entity);
  }
  // unique removes only neighbouring duplicates, so the sort has to come first. It also makes the
  // cards run in id order, however the changes were listed.
  std::ranges::sort(cards, {}, &EntityId::to_bits);
  cards.erase(std::ranges::unique(cards).begin(), cards.end());
  // The syncs start after the list is complete, since each one can spawn and despawn entities and
  // add further marks.
  for (const EntityId card : cards) sync_card(world, card);
}

}  // namespace varkel_plugin_file::plugin
