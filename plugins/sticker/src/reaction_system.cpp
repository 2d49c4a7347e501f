/*
 * Follows the pointer and shows the reaction button and the hover tints on one note at a time, the
 * active one. An update refreshes the badges, picks a candidate from the hovered entity or, with a
 * selection, by geometry, hands the trigger button over when the candidate changes, then keeps the
 * trigger placed and the tints right. The trigger is placed by the same layout functions as the
 * badges, and both are recorded in the note's StickerReactionLink. A reaction_badge_hover event
 * goes out when the badge under the pointer changes.
 */
#include <varkel_plugin_sticker/reaction_system.hpp>

#include <cmath>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/layout_sort.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_plugin_button/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_sticker/factory.hpp>
#include <varkel_plugin_sticker/reaction.hpp>
#include <varkel_plugin_svg/components.hpp>

namespace varkel_plugin_sticker::reaction {
namespace {

using components::ReactionButtonOwner;
using components::StickerMarker;
using components::StickerReactionLink;
using components::StickerReactions;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_button::components::ButtonConfig;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_svg::components::SvgIconSource;

constexpr ShapeColor kTriggerFill{1.0f, 1.0f, 1.0f, 1.0f};
// This and the next are the tints for the active note's trigger and badges, with the pointer on
// them and off them.
constexpr ShapeColor kHoverColor{0.941f, 0.941f, 0.941f, 1.0f};
constexpr ShapeColor kRestColor{1.0f, 1.0f, 1.0f, 1.0f};
constexpr ShapeColor kTriggerStroke{0.0f, 0.0f, 0.0f, 0.06f};

Counts counts_of(const VoskWorld& world, EntityId sticker) {
  const auto* reactions = world.get<StickerReactions>(sticker);
  return reactions != nullptr ? reactions->counts() : Counts{};
}

// Where the note's trigger stands and the unit of its row; none when no row fits.
struct TriggerPlace {
  float x;
  float y;
  float u;
};
std::optional<TriggerPlace> trigger_place(const VoskWorld& world, EntityId sticker,
                                          const varkel_core::preview::PreviewState* preview, float zoom) {
  const auto dims = sticker_effective_dims(world, sticker, preview);
  if (!dims) return std::nullopt;
  // The place comes from the counts, not from the badge entities, so it does not depend on the
  // badge pass having run.
  const Counts counts = counts_of(world, sticker);
  const bool compact = is_compact(dims->width, dims->height, zoom);
  const float s = ui_scale_for_row(counts, compact, dims->width, dims->height, zoom);
  if (s <= 0.0f) return std::nullopt;
  const auto at = trigger_position_after_badges(layout_badges(counts, compact, dims->width, dims->height, zoom, s),
                                                dims->width, dims->height, zoom, s);
  return TriggerPlace{dims->x + at[0], dims->y + at[1], s / zoom};
}

Shadow trigger_shadow(float h) { return Shadow{{0.0f, 0.0f, 0.0f, 0.06f}, 0.0f, 0.02f * h, 0.035f * h, 1.0f, 1.2f}; }

// The margin on a side is at least two screen pixels: at zoom 0.5 an icon of 20 gets max(4, 2.4) =
// 4 and a box of 28.
float icon_box(float icon, float zoom) { return icon + 2.0f * std::fmax(2.0f / zoom, 0.12f * icon); }

BoundingBox centred(float side) { return {{-side / 2.0f, -side / 2.0f}, {side / 2.0f, side / 2.0f}}; }

// An entity without a fill gets none, and an equal colour is not written, so a resting pointer
// causes no changes.
void set_fill(VoskWorld& world, EntityId entity, const ShapeColor& colour) {
  const auto* fill = world.get<Fill>(entity);
  if (fill != nullptr && fill->color != colour) (void)world.patch<Fill>(entity, [&](Fill& f) { f.color = colour; });
}

// Keeps the active note's trigger at its place and size; false when it can no longer stand.
bool keep_trigger(VoskWorld& world, EntityId sticker, EntityId trigger, const varkel_core::preview::PreviewState* preview,
                  float zoom) {
  // The preview is taken into account, so the trigger follows a note that is moved in the preview
  // alone.
  const auto place = trigger_place(world, sticker, preview, zoom);
  if (!place) return false;
  const float side = kTriggerWidth * place->u;
  const auto* config = world.get<ButtonConfig>(trigger);
  const std::optional<EntityId> icon = config != nullptr ? config->iconEntity : std::nullopt;
  const auto* transform = world.get<Transform>(trigger);
  if (transform == nullptr || (transform->position.x - place->x) * (transform->position.x - place->x) +
                                      (transform->position.y - place->y) * (transform->position.y - place->y) >
                                  0.01f) {
    Transform placed = transform != nullptr ? *transform : Transform{};
    placed.position = {place->x, place->y};
    world.put(trigger, placed);
    if (icon) world.dirty.mark_component_changed<Transform>(*icon);
  }
  const auto* geometry = world.get<Geometry>(trigger);
  if (geometry == nullptr || geometry->kind != ShapeKind::RoundedRect || std::fabs(geometry->a - side) > 0.1f) {
    world.put(trigger, Geometry::sized(ShapeKind::RoundedRect, side, side, kCornerRadius * place->u));
    world.put(trigger, centred(side));
  }
  // Written only when they differ: a note resting under the pointer leaves the frames idle.
  const Stroke stroke{kTriggerStroke, 1.0f / zoom};
  if (const auto* current = world.get<Stroke>(trigger); current == nullptr || *current != stroke) {
    world.put(trigger, stroke);
  }
  const Shadow shadow = trigger_shadow(side);
  if (const auto* current = world.get<Shadow>(trigger); current == nullptr || *current != shadow) {
    world.put(trigger, shadow);
  }
  const float icon_size = kTriggerIconSize * place->u;
  if (icon) {
    if (const auto* source = world.get<SvgIconSource>(*icon);
        source != nullptr && std::fabs(source->width - icon_size) > 0.1f) {
      (void)world.patch<SvgIconSource>(*icon, [&](SvgIconSource& v) { v.width = v.height = icon_size; });
      world.put(*icon, centred(icon_box(icon_size, zoom)));
    }
  }
  sync_reaction_text_reserve(world, sticker);
  return true;
}

// With a selection: the first note whose box, stretched down over its badges, its trigger
// and one badge height more, holds the pointer.
std::optional<EntityId> geometric_search(VoskWorld& world, float cx, float cy, float zoom) {
  std::optional<EntityId> found;
  world.each<StickerMarker, Transform, BoundingBox>(
      [&](EntityId entity, const StickerMarker&, const Transform& transform, const BoundingBox& box) {
        if (found) return;
        const BoundingBox on_board = box.to_world(transform.position, transform.scale);
        // Badges and trigger hang below the note, so their lowest edge extends the area. Without
        // it the note would no longer be found once the pointer moves down to them.
        float bottom = on_board.max.y;
        if (const auto* link = world.get<StickerReactionLink>(entity)) {
          std::vector<EntityId> items;
          for (const auto& [emoji, badge] : link->badges) items.push_back(badge);
          if (link->trigger_button) items.push_back(*link->trigger_button);
          for (const EntityId item : items) {
            const auto* t = world.get<Transform>(item);
            const auto* g = world.get<Geometry>(item);
            if (t != nullptr && g != nullptr && g->kind == ShapeKind::RoundedRect) {
              bottom = std::fmax(bottom, t->position.y + g->b / 2.0f);
            }
          }
        }
        const float w = on_board.max.x - on_board.min.x;
        const float h = on_board.max.y - on_board.min.y;
        // The row's scale is 0 where no row fits, and then the extra strip has no height. With
        // scale 1 at zoom 2 the strip is half of kItemHeight in world units.
        const float s = ui_scale_for_row(counts_of(world, entity), is_compact(w, h, zoom), w, h, zoom);
        if (on_board.min.x <= cx && cx <= on_board.max.x && on_board.min.y <= cy &&
            cy <= bottom + s * kItemHeight / zoom) {
          found = entity;
        }
      });
  return found;
}

// The hovered badge as the event tells it: x is its centre, top its upper edge, all in world
// units.
struct HoveredBadge {
  std::string emoji;
  float x;
  float top;
  float width;
};

// The badges are read as they stand in the world; a listed one without a transform or a rounded
// rectangle is passed over, and the edges count as inside.
std::optional<HoveredBadge> badge_under(const VoskWorld& world, EntityId sticker, float cx, float cy) {
  const auto* link = world.get<StickerReactionLink>(sticker);
  if (link == nullptr) return std::nullopt;
  for (const auto& [emoji, badge] : link->badges) {
    const auto* t = world.get<Transform>(badge);
    const auto* g = world.get<Geometry>(badge);
    if (t == nullptr || g == nullptr || g->kind != ShapeKind::RoundedRect) continue;
    if (std::fabs(cx - t->position.x) <= g->a / 2.0f && std::fabs(cy - t->position.y) <= g->b / 2.0f) {
      return HoveredBadge{emoji, t->position.x, t->position.y - g->b / 2.0f, g->a};
    }
  }
  return std::nullopt;
}

// The badges of a note no longer active lose the hover tint.
void restore_badge_fills(VoskWorld& world, EntityId sticker) {
  const auto* link = world.get<StickerReactionLink>(sticker);
  if (link == nullptr) return;
  const auto badges = link->badges;
  for (const auto& [emoji, badge] : badges) set_fill(world, badge, kBadgeFill);
}

// The trigger goes first, so that the badges are all that is left to lower to the note's own
// layer.
void leave(VoskWorld& world, EntityId sticker) {
  despawn_trigger_button(world, sticker);
  sync_reaction_z(world, sticker, false);
  restore_badge_fills(world, sticker);
}

}  // namespace

// Does nothing when the link already names a trigger or when no row fits. It places the button by
// the world's transform; in update, keep_trigger then corrects the place for a preview.
void spawn_trigger_button(VoskWorld& world, EntityId sticker, float zoom) {
  const auto* link = world.get<StickerReactionLink>(sticker);
  if (link != nullptr && link->trigger_button) return;
  const auto place = trigger_place(world, sticker, nullptr, zoom);
  if (!place) return;
  const float side = kTriggerWidth * place->u;
  // The button starts at the resting z; sync_reaction_z raises it once it is in the link.
  const auto [z, layer] = sticker_z(world, sticker);
  const EntityId trigger = world.spawn_empty();
  Transform placed;
  placed.position = {place->x, place->y};
  world.put(trigger, placed);
  world.put(trigger, Geometry::sized(ShapeKind::RoundedRect, side, side, kCornerRadius * place->u));
  world.put(trigger, Fill::solid(kTriggerFill));
  world.put(trigger, trigger_shadow(side));
  world.put(trigger, Stroke{kTriggerStroke, 1.0f / zoom});
  world.put(trigger, centred(side));
  world.put(trigger, varkel_plugin_button::components::ButtonMarker{});
  world.put(trigger, NonSelectable{});
  world.put(trigger, varkel_core::components::layout_sort::NonLayoutItem{});
  world.put(trigger, ReactionButtonOwner{sticker});
  world.put(trigger, ZIndex{static_cast<std::int32_t>(static_cast<std::uint32_t>(z) + kBadgeZOffset), layer});
  const auto synced = world.synced_of(sticker);
  world.put(trigger, varkel_core::click_action::ClickAction{
                                  {"reaction_click", Json{{"sticker_id", synced ? synced->value : sticker.to_bits()},
                                                          {"button_id", trigger.to_bits()},
                                                          {"x", place->x},
                                                          {"y", place->y}}}});
  const float icon_size = kTriggerIconSize * place->u;
  const EntityId icon = world.spawn_empty();
  world.put(icon, Parent{trigger});
  world.put(icon, NonSelectable{});
  world.put(icon, Transform{});
  world.put(icon, SvgIconSource{std::string(kTriggerIcon), std::string(factory::kIconsAtlas), icon_size,
                                         icon_size, std::nullopt, 1.0f});
  world.put(icon, centred(icon_box(icon_size, zoom)));
  world.put(icon, LocalZ{1});
  ButtonConfig config;
  config.icon = std::string(kTriggerIcon);
  config.iconAtlas = std::string(factory::kIconsAtlas);
  // keep_trigger reaches the icon through this id to mark and resize it.
  config.iconEntity = icon;
  world.put(trigger, std::move(config));
  // Recording the button is what stops the next call from making a second one.
  if (auto* own = world.get_mut<StickerReactionLink>(sticker)) own->trigger_button = trigger;
  sync_reaction_text_reserve(world, sticker);
}

void despawn_trigger_button(VoskWorld& world, EntityId sticker) {
  auto* link = world.get_mut<StickerReactionLink>(sticker);
  if (link == nullptr) return;
  // The id is taken out of the link before the despawn, so the link does not name an entity that
  // is gone.
  const auto trigger = link->trigger_button;
  link->trigger_button.reset();
  if (trigger) despawn_entity_with_children(world, *trigger);
  sync_reaction_text_reserve(world, sticker);
}

void update_entity_hover(VoskWorld& world, EntityId entity, float x, float y) {
  const auto* t = world.get<Transform>(entity);
  const auto* g = world.get<Geometry>(entity);
  if (t == nullptr || g == nullptr || g->kind != ShapeKind::RoundedRect) return;
  // A button 40 wide centred at x 100 is inside from 80 to 120, both ends included.
  const bool inside = std::fabs(x - t->position.x) <= g->a / 2.0f && std::fabs(y - t->position.y) <= g->b / 2.0f;
  set_fill(world, entity, inside ? kHoverColor : kRestColor);
}

// The order matters: the badges are brought up to date before the search that reads their places,
// and the old active note is left before the new one is raised. Tints and the hover event come
// last, on what then stands.
void StickerReactionSystem::update(VoskWorld& world, varkel_core::preview::PreviewState& preview) {
  std::optional<EntityId> hovered;
  varkel_core::Vec2 pointer{0.0f, 0.0f};
  if (const auto* resource = world.resource<varkel_core::hovered::HoveredEntity>()) {
    // Without the resource nothing is hovered, and the pointer stays at the board's origin.
    hovered = resource->entity;
    pointer = resource->world_position;
  }
  const float zoom = current_zoom(world);
  std::optional<EntityId> candidate;
  // A hovered badge or trigger counts as its note, so moving onto a button does not drop the note
  // that shows it.
  if (hovered && world.get<StickerMarker>(*hovered) != nullptr) {
    candidate = hovered;
  } else if (const auto* owner = hovered ? world.get<ReactionButtonOwner>(*hovered) : nullptr;
             owner != nullptr && world.get<StickerMarker>(owner->sticker) != nullptr) {
    candidate = owner->sticker;
  }
  // A note that is gone needs no leaving; the orphan sweep of the badge pass takes its buttons
  // away.
  if (active_ && !world.contains(*active_)) active_.reset();
  // Badges follow the notes' records, places and the zoom, and a preview may move a note
  // without a change of the world: a resting board skips the pass over every note.
  if (badges_settled_at_ != world.dirty.marks() || badges_zoom_ != zoom || badges_previewed_ ||
      !preview.transforms.empty()) {
    sync_all_persistent_badges(world, &preview, zoom);
    // Read after the pass, so the marks it made itself do not call for another one.
    badges_settled_at_ = world.dirty.marks();
    badges_zoom_ = zoom;
    // Remembered so that one more pass runs after a preview ends and takes the badges back to the
    // notes' own places.
    badges_previewed_ = !preview.transforms.empty();
  }
  if (preview.dragging) {
    // While dragging no note is active, so the trigger goes and the tints are reset.
    candidate.reset();
  } else if (!preview.selection.empty()) {
    // This replaces the hovered candidate, even with none when the pointer is outside all notes.
    candidate = geometric_search(world, pointer.x, pointer.y, zoom);
  }
  if (candidate != active_) {
    if (active_) leave(world, *active_);
    if (candidate) {
      spawn_trigger_button(world, *candidate, zoom);
      sync_reaction_z(world, *candidate, true);
    }
    active_ = candidate;
  }
  std::optional<HoveredBadge> badge;
  if (active_) {
    const auto* link = world.get<StickerReactionLink>(*active_);
    // The trigger can be missing on a note that stays active, for example after
    // despawn_reaction_entities took it down.
    if (link == nullptr || !link->trigger_button) spawn_trigger_button(world, *active_, zoom);
    link = world.get<StickerReactionLink>(*active_);
    bool kept = true;
    if (link != nullptr && link->trigger_button) {
      kept = keep_trigger(world, *active_, *link->trigger_button, &preview, zoom);
      if (!kept) {
        // The note no longer has a rectangle or room for a row. With no active note left, a later
        // update tries it as a new candidate.
        leave(world, *active_);
        active_.reset();
      }
    }
    if (kept && active_) {
      // Repeated at each update, since badges made in this frame's pass start at the resting z.
      sync_reaction_z(world, *active_, true);
      link = world.get<StickerReactionLink>(*active_);
      if (link != nullptr) {
        // A copy, because the tints write components while the list is walked.
        const auto items = link->badges;
        if (link->trigger_button) update_entity_hover(world, *link->trigger_button, pointer.x, pointer.y);
        for (const auto& [emoji, entity] : items) update_entity_hover(world, entity, pointer.x, pointer.y);
      }
      badge = badge_under(world, *active_, pointer.x, pointer.y);
    }
  }
  const std::optional<std::string> emoji = badge ? std::optional(badge->emoji) : std::nullopt;
  // The same emoji on another note counts as a change. Moving within one badge does not, so the
  // cursor place in the event is the one from when the badge was entered.
  const bool same = (!emoji && !hovered_emoji_) || (emoji && hovered_emoji_ && hovered_sticker_ == active_ &&
                                                   *emoji == *hovered_emoji_);
  if (!same) {
    // Sent as it is when no badge is under the pointer any more.
    Json payload{{"hide", true}};
    if (badge) {
      Json users = Json::array();
      for (std::string& user : users_for_emoji(world, *active_, badge->emoji)) users.push_back(std::move(user));
      payload = Json{{"emoji", badge->emoji},        {"users", std::move(users)},   {"badgeTopX", badge->x},
                     {"badgeTopY", badge->top},      {"badgeWidth", badge->width}, {"cursorWorldX", pointer.x},
                     {"cursorWorldY", pointer.y},    {"zoom", zoom}};
    }
    varkel_core::ui_event::raise(world, {"reaction_badge_hover", std::move(payload)});
  }
  hovered_sticker_ = active_;
  hovered_emoji_ = emoji;
}

}  // namespace varkel_plugin_sticker::reaction
