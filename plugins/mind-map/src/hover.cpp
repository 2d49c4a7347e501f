/*
 * Maintains the clickable controls around mind-map nodes: toggles on expanded sides, plus and
 * sibling buttons for one node in focus, and count badges on collapsed nodes.
 * MindMapHoverSystem::update works out the zoom and whether controls are suppressed, then hands
 * both to the two control updates, along with a flag saying that the world's dirty marks have not
 * moved. Controls are replaced when their place or look changes, whereas a badge lives on and is
 * recoloured, relabelled and moved. reconcile_collapse_badges decides which badges exist, and
 * sync_collapse_badge_positions places them.
 */
#include <varkel_plugin_mind_map/hover.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <boost/container_hash/hash.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_plugin_mind_map/actions.hpp>
#include <varkel_plugin_mind_map/connectors.hpp>
#include <varkel_plugin_mind_map/layout.hpp>
#include <varkel_plugin_mind_map/node_upkeep.hpp>
#include <varkel_plugin_mind_map/sizing.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>

namespace varkel_plugin_mind_map::hover {
namespace {

using components::LayoutDirection;
using components::MindMapCollapseBadge;
using components::MindMapHidden;
using components::MindMapNode;
using varkel_base::json::Json;
using varkel_core::click_action::ClickAction;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_text::components::TextBoxContent;
namespace action_kind = actions::kind;

constexpr ShapeColor kPlusFill{0.78f, 0.78f, 0.81f, 0.78f};
constexpr ShapeColor kPlusStroke{0.0f, 0.0f, 0.0f, 0.1f};
constexpr ShapeColor kPlusIcon{0.4f, 0.4f, 0.46f, 1.0f};
constexpr ShapeColor kSiblingIcon{1.0f, 1.0f, 1.0f, 0.95f};
constexpr ShapeColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr std::int32_t kControlZ = 100;
constexpr std::int32_t kBadgeZ = 60;
// In screen pixels: how near the pointer keeps a node's "+" controls, across and along the
// map's axis, and how near a node finds its map.
constexpr float kKeepAlong = 112.0f;
constexpr float kKeepAcross = 67.0f;
constexpr float kNearbyReach = 56.0f;
constexpr int kNearbyCurveSamples = 24;
// World units between a node's edge and its badge.
constexpr float kBadgeGap = 7.0f;

// Bit 1: a child on the positive side; bit 2: one on the negative side.
using SideFlags = std::uint8_t;
constexpr SideFlags kPositive = 1;
constexpr SideFlags kNegative = 2;

// A node without a side gives 0 and so counts for neither side.
SideFlags flag_of(std::optional<Side> side) {
  if (!side) return 0;
  return components::is_negative(*side) ? kNegative : kPositive;
}

// Makes a float fit for comparing and hashing. The clamp comes before the cast because converting
// a float outside the range of int64 is undefined, and non-finite input gives 0 for the same
// reason.
std::int64_t rounded(float value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::round(value), -9.0e18f, 9.0e18f));
}

ShapeColor colour_of(std::string_view text) {
  const auto rgb = node_upkeep::parse_rgb(text);
  return {rgb[0], rgb[1], rgb[2], 1.0f};
}

// The direction is read from the root, where it is kept for the whole map. If the root is gone,
// Horizontal is assumed.
LayoutDirection direction_of_map(const VoskWorld& world, EntityId root) {
  const auto* node = world.get<MindMapNode>(root);
  return node != nullptr ? node->direction : LayoutDirection::Horizontal;
}

Side positive(LayoutDirection d) { return d == LayoutDirection::Horizontal ? Side::Right : Side::Down; }
Side negative(LayoutDirection d) { return d == LayoutDirection::Horizontal ? Side::Left : Side::Up; }

// Moves a point along the map's axis and leaves the other coordinate alone. In a horizontal map,
// (10, 20) moved 5 towards Left becomes (5, 20).
Vec2 towards(Vec2 at, LayoutDirection d, Side side, float distance) {
  const float signed_distance = components::is_negative(side) ? -distance : distance;
  return d == LayoutDirection::Horizontal ? Vec2{at.x + signed_distance, at.y} : Vec2{at.x, at.y + signed_distance};
}

// The id a control's payload names: the synced id when there is one.
std::uint64_t wire_of(const VoskWorld& world, EntityId node) {
  if (const auto synced = world.synced_of(node)) return synced->value;
  return node.to_bits();
}

bool read_only(const VoskWorld& world) {
  const auto* mode = world.resource<varkel_core::components::runtime_resources::ReadOnlyMode>();
  return mode != nullptr && mode->value;
}

// Distance from a point to a box given by its centre and size, and 0 inside it. For a 100 by 40
// box at the origin, the point (53, 24) is 3 out in x and 4 out in y, so the result is 5.
float distance_to_box(Vec2 p, Vec2 centre, float w, float h) {
  const float dx = std::max(std::fabs(p.x - centre.x) - w / 2.0f, 0.0f);
  const float dy = std::max(std::fabs(p.y - centre.y) - h / 2.0f, 0.0f);
  return std::hypot(dx, dy);
}

}  // namespace

// A missing viewport or a zoom near zero reads as 1, so that callers can divide by the result.
float current_zoom(const VoskWorld& world) {
  const auto* viewport = world.resource<varkel_core::components::runtime_resources::CameraViewport>();
  return viewport != nullptr && viewport->zoom > 0.0001f ? viewport->zoom : 1.0f;
}

// Gives the badge size in world units. On screen it grows more slowly than the zoom and stays
// between 7 and 18 pixels: zoom 1 gives 13 pixels, while zoom 4 would give about 24, is held at
// 18, and comes to 4.5 world units.
float badge_size(float zoom) {
  return std::clamp(std::pow(std::max(zoom, 0.01f), 0.45f) * 13.0f, 7.0f, 18.0f) / zoom;
}

// Spawns one control and its icon bars at a world position. `size` is in world units, already
// divided by the zoom, and strokes and icons are divided by it here, so a control has to be
// spawned again when the zoom changes.
EntityId spawn_plus(VoskWorld& world, std::string_view kind, EntityId node, std::optional<Side> side, float x, float y,
                    float size, float zoom, ControlStyle style, std::optional<ShapeColor> branch_color) {
  Json payload{{"node_id", wire_of(world, node)}};
  // The side is sent only when given. The map toggles pass none, so their payload names just the
  // node.
  if (side) payload["side"] = components::as_str(*side);
  const ShapeColor branch = branch_color.value_or(colour_of(components::kDefaultBranchColor));
  const EntityId control = world.spawn_empty();
  Transform placed;
  placed.position = {x, y};
  // A Bar may be drawn smaller than a plus button, but its bounding box is at least as large as
  // one. The other styles use their drawn size for both.
  const float half = (style == ControlStyle::Bar ? std::max(size, kPlusSize / zoom) : size) / 2.0f;
  world.put(control, placed);
  world.put(control, Geometry::sized(ShapeKind::RoundedRect, size, size, size / 2.0f));
  world.put(control, Fill::solid(style == ControlStyle::Bar ? kWhite : kPlusFill));
  world.put(control, style == ControlStyle::Bar ? Stroke{branch, 1.6f / zoom} : Stroke{kPlusStroke, 1.0f / zoom});
  world.put(control, BoundingBox{{-half, -half}, {half, half}});
  // update_mindmap_hover relies on this mark: a hovered element without it clears the node's
  // controls, so without NonSelectable a button would vanish as the pointer reached it.
  world.put(control, NonSelectable{});
  world.put(control, ZIndex{kControlZ, varkel_core::components::z_index::kNormalLayer});
  world.put(control, ClickAction{{std::string(kind), std::move(payload)}});
  const float u = 1.0f / zoom;
  switch (style) {
    case ControlStyle::Plus:
      add_bar_at(world, control, kPlusIcon, 10.0f * u, 2.2f * u, 0.0f, 0.0f, 0.0f);
      add_bar_at(world, control, kPlusIcon, 2.2f * u, 10.0f * u, 0.0f, 0.0f, 0.0f);
      break;
    case ControlStyle::Bar: add_bar_at(world, control, branch, 10.0f * u, 2.2f * u, 0.0f, 0.0f, 0.0f); break;
    // Draws a bent arrow: a horizontal and a vertical bar form the shaft, and two short bars
    // tilted by 0.79 radians, about 45 degrees, either way form the head.
    case ControlStyle::Sibling:
      add_bar_at(world, control, kSiblingIcon, 8.5f * u, 2.2f * u, 0.4f * u, 1.4f * u, 0.0f);
      add_bar_at(world, control, kSiblingIcon, 2.2f * u, 8.0f * u, 4.0f * u, -1.4f * u, 0.0f);
      add_bar_at(world, control, kSiblingIcon, 5.0f * u, 2.2f * u, -2.1f * u, -0.4f * u, -0.79f);
      add_bar_at(world, control, kSiblingIcon, 5.0f * u, 2.2f * u, -2.1f * u, 3.2f * u, 0.79f);
      break;
  }
  return control;
}

// Adds one rounded bar to a control's icon. dx and dy are offsets from the control rather than
// world positions, because the bar is attached to it as a child.
void add_bar_at(VoskWorld& world, EntityId control, ShapeColor color, float w, float h, float dx, float dy,
                float rotation) {
  const EntityId bar = world.spawn_empty();
  Transform offset;
  offset.position = {dx, dy};
  offset.rotation = rotation;
  // This link is also how despawn_control_list finds the bars, as no list of them is kept.
  world.put(bar, Parent{control});
  world.put(bar, NonSelectable{});
  world.put(bar, offset);
  world.put(bar, Geometry::sized(ShapeKind::RoundedRect, w, h, std::min(w, h) / 2.0f));
  world.put(bar, Fill::solid(color));
  world.put(bar, BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}});
  world.put(bar, LocalZ{1});
}

// Removes controls together with their icon bars and leaves the caller's list empty. Bars are
// collected first and despawned afterwards, so the world is not changed while it is being walked.
void despawn_control_list(VoskWorld& world, std::vector<EntityId>& controls) {
  const auto gone = std::exchange(controls, {});
  // Spares the walk over all Parent components when there is nothing to remove.
  if (gone.empty()) return;
  std::vector<EntityId> bars;
  world.each<Parent>([&](EntityId bar, const Parent& parent) {
    if (std::ranges::find(gone, parent.entity) != gone.end()) bars.push_back(bar);
  });
  for (const EntityId bar : bars) (void)world.despawn(bar);
  for (const EntityId control : gone) (void)world.despawn(control);
}

// With several nodes selected, the first one in selection order is used.
std::optional<EntityId> selected_node(const VoskWorld& world, const PreviewState* preview) {
  if (preview == nullptr) return std::nullopt;
  for (const EntityId entity : preview->selection) {
    if (world.get<MindMapNode>(entity) != nullptr) return entity;
  }
  return std::nullopt;
}

// Finds the map nearest to the pointer within a fixed distance on screen: 56 pixels are 28 world
// units at zoom 2.
std::optional<EntityId> nearby_map_root(const VoskWorld& world, Vec2 pointer) {
  const float reach = kNearbyReach / current_zoom(world);
  std::optional<EntityId> best;
  float best_distance = std::numeric_limits<float>::infinity();
  world.each<MindMapNode, Transform>([&](EntityId, const MindMapNode& node, const Transform& transform) {
    const float distance = distance_to_box(pointer, transform.position, node.width, node.height);
    if (distance <= reach && distance < best_distance) {
      best_distance = distance;
      best = node.root;
    }
  });
  // Connectors are tried only if no node box was within reach, so a node wins even when a curve
  // lies closer.
  if (best) return best;
  using varkel_plugin_line_element::components::LineGeometry;
  world.each<connectors::MindMapConnector, LineGeometry>(
      [&](EntityId, const connectors::MindMapConnector& connector, const LineGeometry& line) {
        // A line without control points uses its ends instead, which makes the curve a straight
        // line.
        const Vec2 c1 = line.ctrl1.value_or(line.start);
        const Vec2 c2 = line.ctrl2.value_or(line.end);
        // The curve is tested at 25 points, both ends included, rather than by its exact distance.
        // A long connector can therefore be missed midway between two points.
        for (int i = 0; i <= kNearbyCurveSamples; ++i) {
          const float t = static_cast<float>(i) / kNearbyCurveSamples;
          const Vec2 p = connectors::cubic_point(line.start, c1, c2, line.end, t);
          const float distance = std::hypot(p.x - pointer.x, p.y - pointer.y);
          if (distance <= reach && distance < best_distance) {
            best_distance = distance;
            best = connector.root;
          }
        }
      });
  return best;
}

// Brings the badges in line with the collapsed nodes in three steps: list the badges wanted,
// despawn those no longer wanted, then create or update the rest. Positions are left to
// sync_collapse_badge_positions.
void reconcile_collapse_badges(VoskWorld& world) {
  struct Wanted {
    EntityId node;
    Side side;
    std::size_t count;
    ShapeColor colour;
  };
  const auto index = actions::child_index(world);
  std::vector<Wanted> wanted;
  world.each<MindMapNode>([&](EntityId entity, const MindMapNode& node) {
    // A collapsed node that is itself hidden inside a collapsed branch shows no badge.
    if (!node.collapsed || world.get<MindMapHidden>(entity) != nullptr) return;
    const ShapeColor colour = colour_of(node.branch_color);
    // A child node grows to one side, so it gets a single badge counting everything below it. A
    // root can have branches on both sides and gets a badge for each side that has some.
    if (node.parent) {
      const std::size_t count = actions::descendant_count(index, entity);
      if (count > 0) wanted.push_back({entity, node.side.value_or(Side::Right), count, colour});
      return;
    }
    const auto children = index.find(entity);
    for (const Side side : {positive(node.direction), negative(node.direction)}) {
      std::size_t count = 0;
      if (children != index.end()) {
        for (const EntityId child : children->second) {
          const auto* record = world.get<MindMapNode>(child);
          if (record != nullptr && flag_of(record->side) == flag_of(side)) {
            // The 1 stands for the child itself. Two children on a side, with 3 and 0 descendants,
            // give 4 + 1 = 5.
            count += actions::descendant_count(index, child) + 1;
          }
        }
      }
      if (count > 0) wanted.push_back({entity, side, count, colour});
    }
  });

  using BadgeKey = std::pair<std::uint64_t, Side>;
  const auto key = [](EntityId node, Side side) { return BadgeKey{node.to_bits(), side}; };
  boost::unordered_flat_map<BadgeKey, EntityId, boost::hash<BadgeKey>> kept;
  std::vector<EntityId> gone;
  world.each<MindMapCollapseBadge>([&](EntityId badge, const MindMapCollapseBadge& at) {
    const bool is_wanted = std::ranges::any_of(wanted, [&](const Wanted& w) { return w.node == at.node && w.side == at.side; });
    // emplace fails for a second badge with the same node and side, so a duplicate falls through
    // and is despawned with the unwanted ones.
    if (is_wanted && kept.emplace(key(at.node, at.side), badge).second) return;
    gone.push_back(badge);
  });
  for (const EntityId badge : gone) (void)world.despawn(badge);

  auto* fonts = sizing::font_manager(world);
  for (const Wanted& w : wanted) {
    EntityId badge;
    if (const auto found = kept.find(key(w.node, w.side)); found != kept.end()) {
      badge = found->second;
      // A branch colour changed in the toolbar reaches the badge too.
      if (const auto* fill = world.get<Fill>(badge); fill == nullptr || fill->color != w.colour) {
        world.put(badge, Fill::solid(w.colour));
        world.put(badge, Stroke{w.colour, 1.5f});
      }
    } else {
      badge = world.spawn_empty();
      // The badge has one fixed size here. Zoom is handled by the Transform's scale alone, so the
      // label need not be laid out again for each zoom step.
      const float half = kBadgeBox / 2.0f;
      world.put(badge, Transform{});
      world.put(badge, Geometry::sized(ShapeKind::RoundedRect, kBadgeBox, kBadgeBox, half));
      world.put(badge, Fill::solid(w.colour));
      world.put(badge, Stroke{w.colour, 1.5f});
      world.put(badge, BoundingBox{{-half, -half}, {half, half}});
      world.put(badge, NonSelectable{});
      world.put(badge, ZIndex{kBadgeZ, varkel_core::components::z_index::kNormalLayer});
      // The payload is fixed when the badge is made and names just the node, so both badges of a
      // root send the same action.
      world.put(badge, ClickAction{{std::string(action_kind::kMindmapToggleCollapse),
                                             Json{{"node_id", wire_of(world, w.node)}}}});
      world.put(badge, MindMapCollapseBadge{w.node, w.side});
      TextBoxContent label(kBadgeBox);
      label.height = kBadgeBox;
      label.fontSize = label.baseFontSize = 11.0f;
      label.color = {1.0f, 1.0f, 1.0f, 1.0f};
      label.padding = 0.0f;
      label.alignment = varkel_plugin_text::components::TextAlignment::Center;
      label.verticalAlign = varkel_plugin_text::components::VerticalAlign::Center;
      label.centered = true;
      world.put(badge, std::move(label));
      world.put(badge, varkel_core::components::SkipTextScaleBake{});
    }
    const std::string text = std::to_string(w.count);
    auto* label = world.get_mut<TextBoxContent>(badge);
    // An unchanged count skips the label layout, the costly part of keeping a badge.
    if (label == nullptr || label->content.to_plain_text() == text) continue;
    label->set_text(text);
    label->needsLayout = true;
    world.dirty.mark_component_changed<TextBoxContent>(badge);
    // Without a font manager the layout is not done here and needsLayout stays set.
    if (fonts != nullptr) (void)varkel_plugin_text::system::sync_textbox(badge, world, *fonts);
  }
}

// Keeps each badge beside its node, following a drag through the preview, and at its size for the
// current zoom. A badge whose node is gone is removed. Moves are gathered first and applied after
// the walk.
void sync_collapse_badge_positions(VoskWorld& world, const PreviewState* preview) {
  const float b = badge_size(current_zoom(world));
  const float scale = b / kBadgeBox;
  struct Move {
    EntityId badge;
    Vec2 position;
  };
  std::vector<Move> moves;
  std::vector<EntityId> gone;
  world.each<MindMapCollapseBadge, Transform>([&](EntityId badge, const MindMapCollapseBadge& at,
                                                  const Transform& transform) {
    const auto* node = world.get<MindMapNode>(at.node);
    if (node == nullptr) {
      gone.push_back(badge);
      return;
    }
    const Transform drawn = layout::node_visual_transform(world, preview, at.node);
    const LayoutDirection d = direction_of_map(world, node->root);
    // The half size includes the drawn scale, so the badge stays at the visible edge while a node
    // is being resized.
    const float half = d == LayoutDirection::Horizontal ? node->width * std::fabs(drawn.scale.x) / 2.0f
                                                        : node->height * std::fabs(drawn.scale.y) / 2.0f;
    // A horizontal node 200 wide at scale 1 with a badge of 13 puts the badge's centre 100 + 7 +
    // 6.5 = 113.5 units from the node's centre.
    const Vec2 position = towards(drawn.position, d, at.side, half + kBadgeGap + b / 2.0f);
    const float dx = position.x - transform.position.x;
    const float dy = position.y - transform.position.y;
    const float sx = scale - transform.scale.x;
    const float sy = scale - transform.scale.y;
    // Tiny differences are left alone so that a badge at rest is not patched on each call. The
    // scale limit is squared, so 0.0001 means a difference of 0.01. The last test is needed
    // because NaN fails the comparisons before it.
    if (std::hypot(dx, dy) > 0.1f || sx * sx + sy * sy > 0.0001f || !std::isfinite(dx + dy)) {
      moves.push_back({badge, position});
    }
  });
  for (const EntityId badge : gone) (void)world.despawn(badge);
  for (const Move& move : moves) {
    (void)world.patch<Transform>(move.badge, [&](Transform& t) {
      t.position = move.position;
      t.scale = {scale, scale};
    });
  }
}

// Resets everything known about the map's toggles together. map_controls_ and map_control_places_
// are matched by index, so clearing one without the other would pair controls with the wrong
// places.
void MindMapHoverSystem::clear_map(VoskWorld& world) {
  despawn_control_list(world, map_controls_);
  map_control_places_.clear();
  map_root_.reset();
  map_built_ = false;
}

// Forgetting the signature as well makes the next hover build the controls afresh.
void MindMapHoverSystem::clear_node(VoskWorld& world) {
  despawn_control_list(world, node_controls_);
  hover_node_.reset();
  node_signature_.reset();
}

// Shows the toggles of one map. The map under the pointer comes first, whether a node or a
// connector is hovered, then the map of the selected node, then one near the pointer. Without any
// of these the toggles are removed.
void MindMapHoverSystem::update_map_toggles(VoskWorld& world, const PreviewState& preview, float zoom,
                                            bool suppressed, bool unchanged) {
  if (suppressed) return clear_map(world);
  const auto* hovered = world.resource<varkel_core::hovered::HoveredEntity>();
  std::optional<EntityId> root;
  if (hovered != nullptr && hovered->entity) {
    if (const auto* node = world.get<MindMapNode>(*hovered->entity)) {
      root = node->root;
    } else if (const auto* connector = world.get<connectors::MindMapConnector>(*hovered->entity)) {
      root = connector->root;
    }
  }
  if (!root) {
    if (const auto selected = selected_node(world, &preview)) root = world.get<MindMapNode>(*selected)->root;
  }
  if (!root && hovered != nullptr) root = nearby_map_root(world, hovered->world_position);
  if (!root) return clear_map(world);
  // Nothing is rebuilt while the world, the map and the zoom are all the same. The zoom matters
  // because control sizes are stored in world units.
  if (unchanged && map_built_ && map_root_ == root && map_zoom_ == zoom) return;

  struct Gathered {
    EntityId entity;
    const MindMapNode* node;
    Vec2 position;
  };
  // The node pointers lead into the world's storage. They are used just to work out the places,
  // before any control is despawned or spawned.
  std::vector<Gathered> gathered;
  world.each<MindMapNode, Transform>([&](EntityId entity, const MindMapNode& node, const Transform& transform) {
    if (node.root == *root) gathered.push_back({entity, &node, transform.position});
  });
  boost::unordered_flat_map<EntityId, SideFlags, std::hash<EntityId>> flags;
  for (const Gathered& g : gathered) {
    // A new entry starts at 0, so each parent collects the sides of all its children: one on
    // either side gives 1 | 2 = 3.
    if (g.node->parent) flags[*g.node->parent] |= flag_of(g.node->side);
  }
  // A control per side of every shown, expanded node with children there.
  const LayoutDirection d = direction_of_map(world, *root);
  const float b = badge_size(zoom);
  std::vector<ControlPlace> places;
  for (const Gathered& g : gathered) {
    const auto found = flags.find(g.entity);
    // Collapsed nodes are left out because their badge already offers the same toggle action.
    if (found == flags.end() || g.node->collapsed || world.get<MindMapHidden>(g.entity) != nullptr) continue;
    const float e = (d == LayoutDirection::Horizontal ? g.node->width : g.node->height) / 2.0f;
    // Half the node, the gap and half the control, so that the control's near edge lies one gap
    // outside the node.
    const float distance = e + kControlGap / zoom + b / 2.0f;
    for (const Side side : {positive(d), negative(d)}) {
      if ((found->second & flag_of(side)) == 0) continue;
      places.push_back({g.entity, side, towards(g.position, d, side, distance), b, zoom, colour_of(g.node->branch_color)});
    }
  }
  // A control that stays within half a pixel of its place, at its size and colour, is kept: an
  // edit that moves one node leaves the other controls of its map alone.
  const auto same = [](const ControlPlace& a, const ControlPlace& b) {
    // Positions are compared in steps of half a pixel. At zoom 1, x values of 10.1 and 10.2 both
    // round to 20 and match, while 10.3 rounds to 21 and does not.
    return a.node == b.node && a.side == b.side && a.size == b.size && a.zoom == b.zoom && a.colour == b.colour &&
           rounded(2.0f * a.zoom * a.at.x) == rounded(2.0f * b.zoom * b.at.x) &&
           rounded(2.0f * a.zoom * a.at.y) == rounded(2.0f * b.zoom * b.at.y);
  };
  using PlaceKey = std::pair<std::uint64_t, Side>;
  boost::unordered_flat_map<PlaceKey, std::size_t, boost::hash<PlaceKey>> before;
  for (std::size_t i = 0; i < map_control_places_.size(); ++i) {
    // The stored index serves both map_control_places_ and map_controls_, which run in parallel.
    before.emplace(PlaceKey{map_control_places_[i].node.to_bits(), map_control_places_[i].side}, i);
  }
  std::vector<std::optional<EntityId>> built(places.size());
  std::vector<char> reused(map_controls_.size(), 0);
  for (std::size_t i = 0; i < places.size(); ++i) {
    const auto kept = before.find(PlaceKey{places[i].node.to_bits(), places[i].side});
    if (kept != before.end() && same(map_control_places_[kept->second], places[i])) {
      reused[kept->second] = 1;
      built[i] = map_controls_[kept->second];
      // Keeps the place where the control really stands, not the new one. Otherwise a series of
      // moves too small to count would add up, each compared with the last, and the control would
      // be left behind.
      places[i] = map_control_places_[kept->second];
    }
  }
  std::vector<EntityId> gone;
  for (std::size_t i = 0; i < map_controls_.size(); ++i) {
    if (reused[i] == 0) gone.push_back(map_controls_[i]);
  }
  despawn_control_list(world, gone);
  // The list is refilled in the order of `places`, reused and new controls alike, which restores
  // the match by index for the next run.
  map_controls_.clear();
  for (std::size_t i = 0; i < places.size(); ++i) {
    const ControlPlace& p = places[i];
    map_controls_.push_back(built[i] ? *built[i]
                                     : spawn_plus(world, action_kind::kMindmapToggleCollapse, p.node, std::nullopt,
                                                  p.at.x, p.at.y, p.size, zoom, ControlStyle::Bar, p.colour));
  }
  map_control_places_ = std::move(places);
  map_built_ = true;
  map_root_ = root;
  map_zoom_ = zoom;
}

// Shows the plus and sibling buttons of a single node and leaves them untouched while nothing
// visible about it has changed.
void MindMapHoverSystem::update_mindmap_hover(VoskWorld& world, const PreviewState& preview, float zoom,
                                              bool suppressed, bool unchanged) {
  if (suppressed) return clear_node(world);
  const auto* hovered = world.resource<varkel_core::hovered::HoveredEntity>();
  std::optional<EntityId> node;
  // The hovered node comes first. Over another selectable element the buttons go away, even if a
  // node is selected. Otherwise the selected node is used, and last the node that already has the
  // buttons, as long as the pointer stays near it.
  if (hovered != nullptr && hovered->entity && world.get<MindMapNode>(*hovered->entity) != nullptr) {
    node = hovered->entity;
  } else if (hovered != nullptr && hovered->entity && world.get<NonSelectable>(*hovered->entity) == nullptr) {
    return clear_node(world);  // over another element
  } else if (const auto selected = selected_node(world, &preview)) {
    node = selected;
  } else if (hover_node_ && hovered != nullptr) {
    const auto* kept = world.get<MindMapNode>(*hover_node_);
    const auto* transform = world.get<Transform>(*hover_node_);
    if (kept != nullptr && transform != nullptr) {
      // If the root is gone, the node's own direction is used instead of the default of
      // direction_of_map.
      const bool horizontal = (world.get<MindMapNode>(kept->root) != nullptr ? direction_of_map(world, kept->root)
                                                                              : kept->direction) ==
                              LayoutDirection::Horizontal;
      // The margin is wider along the map's axis, where a plus button can sit beyond a toggle. In
      // a horizontal map at zoom 2 the pointer may be 56 units past the node's edge in x and 33.5
      // in y.
      const float m1 = (horizontal ? kKeepAlong : kKeepAcross) / zoom;
      const float m2 = (horizontal ? kKeepAcross : kKeepAlong) / zoom;
      const Vec2 p = hovered->world_position;
      if (std::fabs(p.x - transform->position.x) <= kept->width / 2.0f + m1 &&
          std::fabs(p.y - transform->position.y) <= kept->height / 2.0f + m2) {
        node = hover_node_;
      }
    }
  }
  if (!node) return clear_node(world);

  const MindMapNode& n = *world.get<MindMapNode>(*node);
  const LayoutDirection d = direction_of_map(world, n.root);
  SideFlags flags = 0;
  // The child sides found last time still hold if neither the world nor the node changed, which
  // saves a search for children.
  if (unchanged && hover_node_ == node) {
    flags = node_child_sides_;
  } else {
    for (const auto& [child, record] : actions::children_of(world, *node)) flags |= flag_of(record.side);
  }
  node_child_sides_ = flags;
  const Transform drawn = layout::node_visual_transform(world, &preview, *node);
  // A node whose shorter side is too small on screen gets no buttons, as they would crowd or cover
  // it.
  if (std::min(std::fabs(drawn.scale.x) * n.width * zoom, std::fabs(drawn.scale.y) * n.height * zoom) <
      kMinNodeOnScreen) {
    return clear_node(world);
  }
  // Sums up what the buttons depend on, rounded to half a pixel for lengths and to 1/512 for the
  // zoom, so that tiny jitter does not bring about a rebuild.
  std::size_t signature = 0;
  boost::hash_combine(signature, node->to_bits());
  boost::hash_combine(signature, rounded(512.0f * zoom));
  boost::hash_combine(signature, rounded(2.0f * zoom * drawn.position.x));
  boost::hash_combine(signature, rounded(2.0f * zoom * drawn.position.y));
  boost::hash_combine(signature, rounded(2.0f * zoom * n.width));
  // The collapsed bit and the side flags add at most 1 + 6 = 7, below the factor of 256, so they
  // cannot be mistaken for a change in height. A height of 40 at zoom 1, collapsed with children
  // on both sides, gives 256 * 80 + 7 = 20487.
  boost::hash_combine(signature, 256 * rounded(2.0f * zoom * n.height) + (n.collapsed ? 1 : 0) + 2 * flags);
  // The node is compared as well, since two different inputs can hash to the same value.
  if (node_signature_ == signature && hover_node_ == node) return;

  despawn_control_list(world, node_controls_);
  const float e = (d == LayoutDirection::Horizontal ? n.width : n.height) / 2.0f;
  const float s = kPlusSize / zoom;
  const float g = kControlGap / zoom;
  // Two distances for a plus button: `near` sits right beside the node, while `far` leaves room
  // for the toggle of update_map_toggles and a second gap. A side with children needs `far`, or
  // the two controls would overlap.
  const float near = e + g + s / 2.0f;
  const float far = e + g + badge_size(zoom) + g + s / 2.0f;
  const auto plus = [&](std::string_view kind, Side side, float distance) {
    const Vec2 at = towards(drawn.position, d, side, distance);
    node_controls_.push_back(
        spawn_plus(world, kind, *node, side, at.x, at.y, s, zoom, ControlStyle::Plus, std::nullopt));
  };
  // A child gets one button to add a child on its own side and one to add a sibling. A collapsed
  // child gets neither.
  if (n.parent) {
    const Side k = n.side.value_or(Side::Right);
    if (!n.collapsed) {
      plus(action_kind::kMindmapAddChild, k, flags != 0 ? far : near);
      // The sibling button sits across the map's axis, below the node in a horizontal map and to
      // its right in a vertical one, which keeps it clear of the add-child button.
      const Vec2 at = d == LayoutDirection::Horizontal
                          ? Vec2{drawn.position.x, drawn.position.y + n.height / 2.0f + g + s / 2.0f}
                          : Vec2{drawn.position.x + n.width / 2.0f + g + s / 2.0f, drawn.position.y};
      node_controls_.push_back(spawn_plus(world, action_kind::kMindmapAddSibling, *node, k, at.x, at.y, s, zoom,
                                          ControlStyle::Sibling, std::nullopt));
    }
  } else {
    // A root can grow both ways, so each side is decided separately. On a collapsed root a side
    // with children gets no button, as its badge is there, but an empty side still does.
    for (const Side k : {positive(d), negative(d)}) {
      if ((flags & flag_of(k)) != 0) {
        if (!n.collapsed) plus(action_kind::kMindmapAddBranch, k, far);
      } else {
        plus(action_kind::kMindmapAddBranch, k, near);
      }
    }
  }
  hover_node_ = node;
  node_signature_ = signature;
}

// Expected to run with the current preview, in this order: connectors and badges are placed first,
// then the text of hidden nodes is hidden, and the controls come last.
void MindMapHoverSystem::update(VoskWorld& world, PreviewState& preview) {
  const bool unchanged = seen_marks_ == world.dirty.marks();
  // Connectors follow a drag preview; at rest the frame update has already placed them.
  if (preview.dragging) connectors::sync_connector_geometry(world, &preview);
  sync_collapse_badge_positions(world, &preview);
  // Gathered before the calls, so that hide_node_text does not work on the world during the walk.
  std::vector<EntityId> hidden;
  world.each<MindMapHidden>([&](EntityId entity, const MindMapHidden&) { hidden.push_back(entity); });
  for (const EntityId entity : hidden) node_upkeep::hide_node_text(world, entity);
  const float zoom = current_zoom(world);
  // Controls are withheld when zoomed far out, during a drag and in read-only mode. Badges are
  // handled before this test and so remain.
  const bool suppressed = zoom < kMinControlZoom || preview.dragging || read_only(world);
  update_map_toggles(world, preview, zoom, suppressed, unchanged);
  update_mindmap_hover(world, preview, zoom, suppressed, unchanged);
  // Taken after this function's own spawns and patches, so that they do not look like outside
  // changes on the next call and force a rebuild each time.
  seen_marks_ = world.dirty.marks();
}

}  // namespace varkel_plugin_mind_map::hover
