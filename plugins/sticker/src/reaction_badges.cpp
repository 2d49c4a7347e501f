// The persistent badges pass: one badge per distinct emoji under each note with reactions.
#include <varkel_plugin_sticker/reaction.hpp>

#include <algorithm>
#include <cmath>

#include <boost/container_hash/hash.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/layout_sort.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_button/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/answers.hpp>
#include <varkel_plugin_sticker/factory.hpp>
#include <varkel_plugin_svg/components.hpp>
#include <varkel_plugin_text_element/components.hpp>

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
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_svg::components::SvgIconSource;
using varkel_plugin_text_element::components::TextContent;

constexpr ShapeColor kBadgeStroke{0.55f, 0.6f, 0.82f, 1.0f};
constexpr std::array<float, 4> kCountColor{0.3f, 0.3f, 0.3f, 1.0f};
constexpr float kMoveTolerance2 = 0.01f;  // squared: 0.1 world units
constexpr float kSizeTolerance = 0.1f;
constexpr float kZoomTolerance = 0.001f;

// The children of every reaction badge, found once per pass when some note rebuilds.
using Children = boost::unordered_flat_map<EntityId, std::vector<EntityId>, std::hash<EntityId>>;

// One walk over all parented entities, grouped by badge, spares a walk for each badge of a
// rebuild. The trigger carries ReactionButtonOwner too, so its icon is gathered along with the
// rest.
Children badge_children(VoskWorld& world) {
  Children out;
  world.each<Parent>([&](EntityId child, const Parent& parent) {
    if (world.get<ReactionButtonOwner>(parent.entity) != nullptr) out[parent.entity].push_back(child);
  });
  return out;
}

float distance2(varkel_core::Vec2 a, float x, float y) { return (a.x - x) * (a.x - x) + (a.y - y) * (a.y - y); }

BoundingBox centred(float w, float h) { return {{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}}; }

Shadow badge_shadow(float h) { return Shadow{{0.0f, 0.0f, 0.0f, 0.06f}, 0.0f, 0.02f * h, 0.035f * h, 1.0f, 1.2f}; }

// The synced id is preferred; an entity without one is named by its own bits.
std::uint64_t sticker_id(const VoskWorld& world, EntityId sticker) {
  if (const auto synced = world.synced_of(sticker)) return synced->value;
  return sticker.to_bits();
}

// The names are written into the action as they stand now, so the action has to be made again when
// the entries change; rebuild does so for kept badges too.
varkel_core::click_action::ClickAction badge_click(const VoskWorld& world, EntityId sticker, std::uint64_t id,
                                                  const std::string& emoji) {
  Json users = Json::array();
  for (std::string& user : users_for_emoji(world, sticker, emoji)) users.push_back(std::move(user));
  return {{std::string(answers::kReactionBadgeClick), Json{{"sticker_id", id}, {"emoji", emoji}, {"users", std::move(users)}}}};
}

// The sizes of one rebuild, in world units.
struct Sizes {
  float radius;
  float icon;
  float font;
  float icon_box;
  float stroke;
  ZIndex z;
};

// The x and y are the badge's place on the board, while the layout entry gives only its size here.
// The two children are added to the map as they are made, so that sync_badge_children finds them
// in the same rebuild.
EntityId spawn_badge(VoskWorld& world, Children& children, EntityId sticker, const std::string& emoji, const BadgeLayout& at, float x,
                     float y, const Sizes& sizes, const std::string& count_text, float zoom, float s) {
  Transform placed;
  placed.position = {x, y};
  const EntityId badge = world.spawn_empty();
  world.put(badge, placed);
  world.put(badge, Geometry::sized(ShapeKind::RoundedRect, at.width, at.height, sizes.radius));
  world.put(badge, Fill::solid(kBadgeFill));
  world.put(badge, Stroke{kBadgeStroke, sizes.stroke});
  world.put(badge, badge_shadow(at.height));
  world.put(badge, centred(at.width, at.height));
  world.put(badge, varkel_plugin_button::components::ButtonMarker{});
  world.put(badge, NonSelectable{});
  world.put(badge, varkel_core::components::layout_sort::NonLayoutItem{});
  // Ties the badge to its note: the orphan sweep, the children map and the hover search go by this
  // component.
  world.put(badge, ReactionButtonOwner{sticker});
  world.put(badge, sizes.z);
  // Laid out as if not compact; sync_badge_children follows at once and settles the compact form.
  const BadgeContentLayout content = badge_content_layout(count_text, false, sizes.icon, sizes.font, zoom, s);
  const auto child = [&](float cx, float cy) {
    const EntityId entity = world.spawn_empty();
    Transform local;
    local.position = {cx, cy};
    world.put(entity, Parent{badge});
    world.put(entity, NonSelectable{});
    world.put(entity, local);
    world.put(entity, LocalZ{1});
    children[badge].push_back(entity);
    return entity;
  };
  const EntityId icon = child(content.icon_x, content.icon_y);
  world.put(icon, SvgIconSource{emoji, std::string(factory::kEmojiAtlas), sizes.icon, sizes.icon, std::nullopt, 1.0f});
  world.put(icon, centred(sizes.icon_box, sizes.icon_box));
  const EntityId text = child(content.text_x, content.text_y);
  TextContent run = TextContent::make(count_text, sizes.font);
  run.color = kCountColor;
  world.put(text, std::move(run));
  world.put(text, centred(content.text_width, content.text_height));
  return badge;
}

// A kept badge: moved and resized only beyond the tolerances; its outline, shadow and click
// action written again.
void update_badge(VoskWorld& world, const Children& children, EntityId badge, const BadgeLayout& at, float x, float y,
                  const Sizes& sizes) {
  // The distance is squared: 0.06 and 0.07 off give 0.0085 and the badge stays, 0.08 and 0.08 give
  // 0.0128 and it moves.
  const auto* transform = world.get<Transform>(badge);
  if (transform == nullptr || distance2(transform->position, x, y) > kMoveTolerance2) {
    Transform placed = transform != nullptr ? *transform : Transform{};
    placed.position = {x, y};
    world.put(badge, placed);
    // The children keep their local places, but they stand elsewhere on the board once the badge
    // moves, so their transforms are marked changed.
    if (const auto found = children.find(badge); found != children.end()) {
      for (const EntityId child : found->second) world.dirty.mark_component_changed<Transform>(child);
    }
  }
  const auto* geometry = world.get<Geometry>(badge);
  if (geometry == nullptr || geometry->kind != ShapeKind::RoundedRect || std::fabs(geometry->a - at.width) > kSizeTolerance) {
    world.put(badge, Geometry::sized(ShapeKind::RoundedRect, at.width, at.height, sizes.radius));
    world.put(badge, centred(at.width, at.height));
  }
  world.put(badge, Stroke{kBadgeStroke, sizes.stroke});
  world.put(badge, badge_shadow(at.height));
}

// Brings the icon and the count into line with the present count and scale. In the compact form
// the count text is empty, so the layout puts the icon at the badge's centre, and the text child
// stays with an empty run, ready for the full form.
void sync_badge_children(VoskWorld& world, const Children& children, EntityId badge, const std::string& count_text,
                         bool compact, const Sizes& sizes, float zoom, float s) {
  std::optional<EntityId> icon;
  std::optional<EntityId> text;
  if (const auto found = children.find(badge); found != children.end()) {
    for (const EntityId child : found->second) {
      if (world.get<SvgIconSource>(child) != nullptr) icon = child;
      if (world.get<TextContent>(child) != nullptr) text = child;
    }
  }
  const BadgeContentLayout content = badge_content_layout(count_text, compact, sizes.icon, sizes.font, zoom, s);
  if (icon) {
    if (auto* t = world.get_mut<Transform>(*icon)) t->position = {content.icon_x, content.icon_y};
    const auto* source = world.get<SvgIconSource>(*icon);
    if (std::fabs(source->width - sizes.icon) > kSizeTolerance) {
      (void)world.patch<SvgIconSource>(*icon, [&](SvgIconSource& v) { v.width = v.height = sizes.icon; });
      world.put(*icon, centred(sizes.icon_box, sizes.icon_box));
    }
  }
  if (text) {
    if (auto* t = world.get_mut<Transform>(*text)) t->position = {content.text_x, content.text_y};
    const BoundingBox box = centred(content.text_width, content.text_height);
    const auto* current = world.get<BoundingBox>(*text);
    // Box and text are written only on a difference, which spares needless writes in a rebuild
    // that leaves them alone.
    if (current == nullptr || current->min != box.min || current->max != box.max) world.put(*text, box);
    const auto* run = world.get<TextContent>(*text);
    if (run->text != count_text || std::fabs(run->font_size - sizes.font) > kSizeTolerance) {
      (void)world.patch<TextContent>(*text, [&](TextContent& v) {
        v.text = count_text;
        v.font_size = sizes.font;
      });
    }
  }
}

// The note must have a link. The ids are copied out and the list emptied before anything is
// despawned, so the link does not name entities that are gone. The zoom of 0 cannot match a later
// one: current_zoom gives at least 0.01, and the tolerance is 0.001.
void clear_badges(VoskWorld& world, EntityId sticker) {
  auto* link = world.get_mut<StickerReactionLink>(sticker);
  const auto old = link->badges;
  link->badges.clear();
  // Rebuilt as soon as badges fit again, even where nothing moved.
  link->cached_zoom = 0.0f;
  for (const auto& [emoji, badge] : old) despawn_entity_with_children(world, badge);
  sync_reaction_text_reserve(world, sticker);
}

// Brings the badges of one note in line with its entries: lays the row out, keeps or makes a badge
// per emoji, despawns the ones left over, then records what it was built from. The note must have
// a link, and the children map must hold the children of kept badges.
void rebuild(VoskWorld& world, Children& children, EntityId sticker, const EffectiveDims& dims, float zoom) {
  const auto* reactions = world.get<StickerReactions>(sticker);
  const Counts counts = reactions != nullptr ? reactions->counts() : Counts{};
  const bool compact = is_compact(dims.width, dims.height, zoom);
  const auto [z, layer] = sticker_z(world, sticker);
  const float s = ui_scale_for_row(counts, compact, dims.width, dims.height, zoom);
  // Past this point there is at least one count, so the reactions component exists; the uses of it
  // at the end rely on that.
  if (s <= 0.0f || counts.empty()) {
    clear_badges(world, sticker);
    return;
  }
  const std::vector<BadgeLayout> layout = layout_badges(counts, compact, dims.width, dims.height, zoom, s);
  const float u = s / zoom;
  const float icon = kIconSize * u;
  // The outline is 1 / zoom, one pixel on screen at any zoom. The icon's box adds a margin on both
  // sides of at least two screen pixels: at zoom 1 an icon of 10 gets 10 + 2 * 2 = 14, one of 30
  // gets 30 + 2 * 3.6 = 37.2.
  const Sizes sizes{kCornerRadius * u,
                    icon,
                    kCountFontSize * u,
                    icon + 2.0f * std::fmax(2.0f / zoom, 0.12f * icon),
                    1.0f / zoom,
                    ZIndex{static_cast<std::int32_t>(static_cast<std::uint32_t>(z) + kBadgeZOffset), layer}};
  const std::uint64_t id = sticker_id(world, sticker);
  // A copy, as the loop spawns entities and writes components before the link's own list is
  // replaced.
  const auto old = world.get<StickerReactionLink>(sticker)->badges;
  std::vector<std::pair<std::string, EntityId>> badges;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const auto& [emoji, count] = counts[i];
    const float x = dims.x + layout[i].x;
    const float y = dims.y + layout[i].y;
    const std::string count_text = compact ? "" : std::to_string(count);
    // Matching by emoji keeps a badge's entity when its count or its place in the row changes. A
    // listed id whose entity is gone is treated as missing, and a new badge is made.
    const auto found = std::ranges::find(old, emoji, &std::pair<std::string, EntityId>::first);
    EntityId badge;
    if (found != old.end() && world.contains(found->second)) {
      badge = found->second;
      update_badge(world, children, badge, layout[i], x, y, sizes);
    } else {
      badge = spawn_badge(world, children, sticker, emoji, layout[i], x, y, sizes, std::to_string(count), zoom, s);
    }
    world.put(badge, badge_click(world, sticker, id, emoji));
    sync_badge_children(world, children, badge, count_text, compact, sizes, zoom, s);
    badges.emplace_back(emoji, badge);
  }
  for (const auto& [emoji, badge] : old) {
    // What is left over belongs to an emoji that no longer has a count.
    if (std::ranges::find(badges, emoji, &std::pair<std::string, EntityId>::first) == badges.end()) {
      despawn_entity_with_children(world, badge);
    }
  }
  auto* link = world.get_mut<StickerReactionLink>(sticker);
  link->badges = std::move(badges);
  // What sync_all_persistent_badges compares in the next pass to decide whether the note may be
  // skipped.
  link->cached_x = dims.x;
  link->cached_y = dims.y;
  link->cached_zoom = zoom;
  link->cached_entries = reactions->entries.size();
  link->cached_fingerprint = reactions_fingerprint(*reactions);
  sync_reaction_text_reserve(world, sticker);
}

}  // namespace

// The order of the entries counts, and so does a changed display name, since the click action
// carries it. No entries give 0, the same value that the pass uses for a missing component.
std::uint64_t reactions_fingerprint(const StickerReactions& reactions) {
  std::size_t hash = 0;
  for (const auto& entry : reactions.entries) {
    boost::hash_combine(hash, entry.emoji);
    boost::hash_combine(hash, entry.userId);
    boost::hash_combine(hash, entry.displayName);
  }
  return static_cast<std::uint64_t>(hash);
}

// Three steps: despawn badges and triggers whose note is gone, list the notes that matter, then
// rebuild the ones that moved, changed entries or are seen at another zoom.
void sync_all_persistent_badges(VoskWorld& world, const varkel_core::preview::PreviewState* preview, float zoom) {
  // A note can only have gone in a frame that despawned something.
  if (!world.dirty.despawned.empty() || world.dirty.all_changed) {
    // Gathered first and despawned afterwards, so that the world does not change during the walk.
    std::vector<EntityId> orphans;
    world.each<ReactionButtonOwner>([&](EntityId entity, const ReactionButtonOwner& owner) {
      if (!world.contains(owner.sticker)) orphans.push_back(entity);
    });
    for (const EntityId orphan : orphans) despawn_entity_with_children(world, orphan);
  }

  std::vector<EntityId> stickers;
  world.each<StickerMarker, StickerReactionLink>([&](EntityId entity, const StickerMarker&,
                                                     const StickerReactionLink& link) {
    const auto* reactions = world.get<StickerReactions>(entity);
    // A note without entries is still listed while it has badges, because those have to be
    // cleared.
    if ((reactions != nullptr && !reactions->entries.empty()) || !link.badges.empty()) stickers.push_back(entity);
  });
  std::optional<Children> children;
  for (const EntityId sticker : stickers) {
    const auto dims = sticker_effective_dims(world, sticker, preview);
    if (!dims) continue;
    const auto& link = *world.get<StickerReactionLink>(sticker);
    const auto* reactions = world.get<StickerReactions>(sticker);
    const std::size_t entries = reactions != nullptr ? reactions->entries.size() : 0;
    // The entries are hashed only when they were written in this frame.
    const bool written = world.dirty.all_changed || world.dirty.is_component_changed<StickerReactions>(sticker);
    const float dx = link.cached_x - dims->x;
    const float dy = link.cached_y - dims->y;
    // An entry swapped for another leaves their number the same, so a component written in this
    // frame is hashed as well.
    if (dx * dx + dy * dy < kMoveTolerance2 && std::fabs(link.cached_zoom - zoom) < kZoomTolerance &&
        link.cached_entries == entries &&
        (!written || link.cached_fingerprint == (reactions != nullptr ? reactions_fingerprint(*reactions) : 0))) {
      // The author's reserve may have changed even where the badges stay.
      sync_reaction_text_reserve(world, sticker);
      continue;
    }
    if (!children) children = badge_children(world);
    rebuild(world, *children, sticker, *dims, zoom);
  }
}

}  // namespace varkel_plugin_sticker::reaction
