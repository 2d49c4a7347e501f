/*
 * Presents a flip card to the editor as JSON options and takes edits back as JSON commands. An
 * edit first pulls the text child's content into the card, then applies the command to a copy, and
 * stores that copy with new bounds only if it differs from the card. Reading goes the other way:
 * the card's faces supply the options, and the text child's box supplies the nested text options.
 * The factory and the bounds provider for cards are registered here as well.
 */
#include <varkel_plugin_flip_card/descriptor.hpp>

#include <algorithm>
#include <memory>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_plugin_flip_card/bounds.hpp>
#include <varkel_plugin_flip_card/factory.hpp>
#include <varkel_plugin_flip_card/render_plugin.hpp>
#include <varkel_plugin_text/blocks_json.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/ui_json.hpp>

#include "text_rules.hpp"

namespace varkel_plugin_flip_card {
namespace {

using components::FlipCard;
using components::FlipCardCommitted;
using components::ImageMode;
using components::Orientation;
using components::Side;
using varkel_base::json::from_f32;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_text::components::TextBoxContent;

// The result points into `update`, so it must not outlive it. A key holding null still gives a
// pointer, which lets apply_command tell "image": null from no image key.
const Json* find(const Json& update, std::string_view key) {
  const auto found = update.find(key);
  return found == update.end() ? nullptr : &*found;
}

// An empty string counts as a missing key, so a command cannot blank out a colour.
const std::string* non_empty_text(const Json& update, std::string_view key) {
  const Json* value = find(update, key);
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return nullptr;
  return &value->get_ref<const std::string&>();
}

std::string plain_text(const Json& blocks) {
  return varkel_plugin_text::text_box::RichContent{varkel_plugin_text::blocks_json::parse_blocks(blocks)}.to_plain_text();
}

Json point(float x, float y) { return Json{{"x", from_f32(x)}, {"y", from_f32(y)}}; }

// Gives nothing unless the card has a text child with both a text box and a resolvable world
// transform.
std::optional<Json> text_options(VoskWorld& world, EntityId card) {
  const auto child = handover::owned_child(world, card);
  if (!child) return std::nullopt;
  const auto at = handover::text_world_transform(world, card);
  const auto* box = world.get<TextBoxContent>(*child);
  if (!at || box == nullptr) return std::nullopt;
  Json text = varkel_plugin_text::ui_json::build_text_ui_json(*box, text_rules::font_manager(world));
  // Set after the builder has run, so these two values replace whatever it wrote under the same
  // keys.
  text["canonicalTextEditing"] = false;
  text["localAutoFit"] = false;
  const auto synced = world.synced_of(*child);
  // The synced id wins; a child without one is named by its local entity bits.
  text["textEntityId"] = synced ? synced->value : child->to_bits();
  // The child's own box is turned, scaled and moved into world space here. A child without a box
  // simply lacks this key.
  if (const auto* local = world.get<BoundingBox>(*child)) {
    const BoundingBox bounds = local->to_world_rotated(at->position, at->scale, at->rotation);
    text["textWorldBounds"] = Json{{"min", point(bounds.min.x, bounds.min.y)}, {"max", point(bounds.max.x, bounds.max.y)}};
  }
  return text;
}

}  // namespace

// Keys take effect in a fixed order, with the side first, because colour and image go to the face
// that is active afterwards. On a card showing its front, {"flip": true, "backgroundColor":
// "#112233"} colours the back. Values of the wrong type are ignored, except for "image".
void apply_command(FlipCard& card, const Json& update) {
  if (const Json* flip = find(update, "flip"); flip != nullptr && flip->is_boolean() && flip->get<bool>()) {
    card.activeSide = components::other(card.activeSide);
  }
  // Runs after "flip" and overrides it. A string other than "back" selects the front.
  if (const Json* side = find(update, "activeSide"); side != nullptr && side->is_string()) {
    card.activeSide = side->get_ref<const std::string&>() == "back" ? Side::Back : Side::Front;
  }
  if (const Json* orientation = find(update, "orientation"); orientation != nullptr && orientation->is_string()) {
    const Orientation wanted =
        orientation->get_ref<const std::string&>() == "horizontal" ? Orientation::Horizontal : Orientation::Vertical;
    // Width and height swap only on a real change: a vertical 300 x 420 card becomes 420 x 300,
    // and sending "horizontal" again leaves it so.
    if (wanted != card.orientation) {
      card.orientation = wanted;
      std::swap(card.width, card.height);
    }
  }
  auto& face = card.face(card.activeSide);
  if (const std::string* colour = non_empty_text(update, "backgroundColor")) face.backgroundColor = *colour;
  // An explicit size ends auto-fit, or the fitted size would hide it. A size of 0.5 or less is
  // ignored and leaves auto-fit as it was.
  if (const Json* size = find(update, "fontSize"); size != nullptr && size->is_number() && size->get<double>() > 0.5) {
    card.fontSize = size->get<float>();
    card.autoFit = false;
  }
  if (const std::string* colour = non_empty_text(update, "textColor")) card.textColor = *colour;
  // Null, or a value without a usable url, makes parse_image return nothing, which removes the
  // picture.
  if (const Json* image = find(update, "image")) face.image = factory::parse_image(*image);
  // Comes after "image" so that it overrides the mode given inside it. Without a picture there is
  // nowhere to keep a mode and the key is dropped.
  if (const Json* mode = find(update, "imageMode"); mode != nullptr && mode->is_string() && face.image) {
    face.image->mode = mode->get_ref<const std::string&>() == "cover" ? ImageMode::Cover : ImageMode::Split;
  }
}

bool FlipCardPluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<FlipCard>(entity) != nullptr;
}

// frontText and backText come from the blocks stored in the card, while "text" is built from the
// live text box, so the two can differ until the next sync.
std::optional<Json> FlipCardPluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  const auto* card = world.get<FlipCard>(entity);
  if (card == nullptr) return std::nullopt;
  const auto& face = card->face(card->activeSide);
  Json out{{"orientation", card->orientation == Orientation::Horizontal ? "horizontal" : "vertical"},
           {"activeSide", card->activeSide == Side::Back ? "back" : "front"},
           {"backgroundColor", face.backgroundColor},
           {"image", face.image ? factory::image_to_value(*face.image) : Json(nullptr)},
           {"imageMode", face.image ? Json(face.image->mode == ImageMode::Cover ? "cover" : "split") : Json(nullptr)},
           {"fontSize", from_f32(card->fontSize)},
           {"autoFit", card->autoFit},
           {"textColor", card->textColor},
           {"frontText", plain_text(card->front.blocks)},
           {"backText", plain_text(card->back.blocks)}};
  if (auto text = text_options(world, entity)) out["text"] = std::move(*text);
  return out;
}

// A cover face reports no text capability once the renderer has removed its text child.
Capabilities FlipCardPluginDescriptor::get_capabilities(VoskWorld& world, EntityId entity) const {
  if (world.get<FlipCard>(entity) == nullptr || !handover::text_world_transform(world, entity)) return {};
  return {Capability::Text};
}

void FlipCardPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::FlipCardFactory>());
}

void FlipCardPluginDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  bounds.register_matcher([](const VoskWorld& world, EntityId entity) { return world.get<FlipCard>(entity) != nullptr; },
                          std::make_shared<const bounds::FlipCardBoundsProvider>(clock_));
}

void FlipCardPluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& update) const {
  if (!update.is_object()) return;
  for (const EntityId entity : entities) {
    // Pulled in before the copy is made; otherwise the copy would carry older blocks and storing
    // it would undo recent typing.
    handover::sync_active_text_into_card(world, entity);
    const auto* card = world.get<FlipCard>(entity);
    if (card == nullptr) continue;
    FlipCard copy = *card;
    apply_command(copy, update);
    // The same text child serves both faces, so an open edit is finished before the card turns to
    // the other one.
    if (copy.activeSide != card->activeSide) {
      if (const auto child = handover::owned_child(world, entity)) {
        text_.update_selection(world, std::span(&*child, 1), Json{{"format", "finishJsEditing"}, {"value", nullptr}});
      }
    }
    // The card is fetched again because the text update above works on the mutable world, and the
    // earlier pointer need not have survived it.
    if (copy == *world.get<FlipCard>(entity)) continue;
    // Taken before the copy is moved away. The box is centred on the card's origin: 300 x 420
    // gives (-150, -210) to (150, 210).
    const float hw = copy.width / 2.0f, hh = copy.height / 2.0f;
    // The host commits this change: a text edit still open starts from it.
    if (auto* committed = world.get_mut<FlipCardCommitted>(entity)) committed->card = copy;
    world.put(entity, std::move(copy));
    world.put(entity, BoundingBox{{-hw, -hh}, {hw, hh}});
  }
}

void FlipCardPluginDescriptor::reconcile_after_selection_update(VoskWorld& world, Entities entities,
                                                                std::string_view key) const {
  // Other keys do not alter the text box's content as far as the card is concerned, so only "text"
  // triggers the copy back.
  if (key != "text") return;
  for (const EntityId entity : entities) handover::sync_active_text_into_card(world, entity);
}

bool FlipCardPluginDescriptor::select_selection_needs_refresh(varkel_core::tools::ToolContext& ctx,
                                                              Entities entities) const {
  const auto& dirty = ctx.world.dirty;
  // Typing shows up here through the FlipCard change that sync_active_text_into_card marks, so the
  // text child itself is not checked.
  return std::ranges::any_of(entities, [&](EntityId entity) {
    return ctx.world.get<FlipCard>(entity) != nullptr &&
           (dirty.all_changed || dirty.is_component_changed<FlipCard>(entity) ||
            dirty.is_component_changed<Transform>(entity) || dirty.is_component_changed<BoundingBox>(entity) ||
            dirty.created_unindexed.contains(entity));
  });
}

}  // namespace varkel_plugin_flip_card
