/*
 * Turns the "voting" configuration into badge entities, a circle with a label as its child, and
 * keeps them in step with the board. On an update the configuration is read again if its version
 * changed, then the candidates are resolved to entities with an anchor and a count. Two hashes sum
 * up the result: content (who, counts, mode) and layout (anchors, zoom). Equal hashes end the
 * frame, a new layout moves the standing badges, and new content or a lost badge entity rebuilds
 * them all.
 */
#include <varkel_plugin_voting/system.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <boost/unordered/unordered_flat_set.hpp>
#include <varkel_base/log.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_plugin_button/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text_element/components.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>
#include <varkel_plugin_text_element/text_layout.hpp>

namespace varkel_plugin_voting {
namespace {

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
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_text_element::components::TextContent;

// Screen pixels. Dividing by the zoom gives world units: at zoom 2 the circle is 13 units wide and
// still covers 26 pixels.
constexpr float kDiameter = 26.0f;
// How far the circle's centre sits left of and below the corner, in screen pixels as well.
constexpr float kInset = 7.0f;
constexpr std::int32_t kBadgeZ = 60;
constexpr std::uint8_t kOverlayLayer = 2;
constexpr Rgba kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Rgba kBlue{0.36f, 0.40f, 0.95f, 1.0f};
constexpr Rgba kGrey{0.62f, 0.64f, 0.70f, 1.0f};
constexpr Rgba kDark{0.2f, 0.15f, 0.1f, 1.0f};

// The whole text must be an unsigned decimal number. "12x", "-1", " 5", the empty string and
// values beyond 64 bits give nullopt.
std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Yields 0 for a missing key, a string or a fraction such as 3.0. Unsigned values above INT64_MAX
// are capped before the cast, which would otherwise turn them negative.
std::int64_t integer_of(const Json& config, const char* key) {
  const auto it = config.find(key);
  if (it == config.end() || !it->is_number_integer()) return 0;
  return it->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), INT64_MAX))
                                  : it->get<std::int64_t>();
}

ShapeColor shape_color(const Rgba& c) { return {c[0], c[1], c[2], c[3]}; }

// A rounded rectangle whose corner radius is half its side is a circle.
Geometry circle_geometry(float d) { return Geometry::sized(ShapeKind::RoundedRect, d, d, d / 2.0f); }
// Stroke and shadow are fractions of the diameter, so they keep their proportions at any zoom: 26
// gives a stroke of 1.82.
Stroke circle_stroke(float d) { return {{1.0f, 1.0f, 1.0f, 0.95f}, 0.07f * d}; }
Shadow circle_shadow(float d) { return {{0.0f, 0.0f, 0.0f, 0.22f}, 0.0f, 0.04f * d, 0.08f * d, 1.0f, 1.2f}; }
BoundingBox square(float half) { return {{-half, -half}, {half, half}}; }

Transform placed(float x, float y) {
  Transform transform;
  transform.position = {x, y};
  return transform;
}

// The run's width: measured once fonts are there, else estimated from its characters.
float label_width(const VoskWorld& world, const TextContent& run) {
  const auto* fonts = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
  if (fonts != nullptr && fonts->manager) {
    const float measured = varkel_plugin_text_element::text_layout::measure(run, *fonts->manager).width;
    // A measured width of zero is not trusted as a layout and falls through to the estimate.
    if (measured > 0.0f) return measured;
  }
  // Counts code points, not bytes, and at least one, so the width is not zero for empty text. Two
  // digits at size 14 give 2 * 14 * 0.62 = 17.36.
  const auto chars = std::max<std::size_t>(varkel_plugin_text_element::text_layout::code_points(run.text).size(), 1);
  return static_cast<float>(chars) * run.font_size * 0.62f;
}

// Placement and box of a label under its circle for its font size.
void lay_out_label(VoskWorld& world, EntityId label) {
  // Reads the text back from the world, so the label's TextContent must already be stored with its
  // final font size.
  const auto* run = world.get<TextContent>(label);
  if (run == nullptr) return;
  const float s = run->font_size;
  const float w = label_width(world, *run);
  // Half the box width, with the font size as the least full width, so a narrow "1" does not get a
  // sliver of a box.
  const float h = std::max(w, s) / 2.0f;
  world.put(label, placed(-w / 2.0f, 0.36f * s));
  world.put(label, BoundingBox{{-h, -0.6f * s}, {h, 0.6f * s}});
}

std::uint64_t hash_of(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// Hashes the raw bytes of the values in order. Pass plain numbers and flags only: padding bytes or
// pointers in a struct would make equal values hash differently.
template <class... T>
std::uint64_t hash_values(const T&... values) {
  std::string bytes;
  (bytes.append(reinterpret_cast<const char*>(&values), sizeof(values)), ...);
  return hash_of(bytes);
}

// Used to put positions and zoom on a coarse grid before hashing, so tiny changes leave the
// signature as it was.
std::int64_t rounded(float value) { return static_cast<std::int64_t>(std::round(static_cast<double>(value))); }

// The id a vote is cast for: the synced id where there is one, else the entity's own bits. Both
// forms are ones that update can resolve when they come back in the candidate list.
std::string id_text(const VoskWorld& world, EntityId candidate) {
  const auto synced = world.synced_of(candidate);
  return std::to_string(synced ? synced->value : candidate.to_bits());
}

}  // namespace

VotingState parse_voting_state(const Json* config) {
  VotingState state;
  if (config == nullptr || !config->is_object()) return state;
  // The returned view points into the configuration, so it must not outlive it. Anything that is
  // not a string reads as empty and matches no status.
  const auto text = [&](const char* key) -> std::string_view {
    const auto it = config->find(key);
    return it != config->end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : "";
  };
  state.active = text("status") == "active";
  state.ended = text("status") == "ended";
  state.joined = text("myStatus") == "joined";
  if (const auto it = config->find("myFinished"); it != config->end() && it->is_boolean()) state.my_finished = it->get<bool>();
  // Using more votes than allowed clamps to 0 instead of wrapping to a huge unsigned count: 3 - 5
  // gives 0.
  const std::int64_t remaining = integer_of(*config, "votesPerParticipant") - integer_of(*config, "myVotesUsed");
  state.remaining_votes = static_cast<std::uint32_t>(std::clamp<std::int64_t>(remaining, 0, UINT32_MAX));
  if (const auto ids = config->find("candidateIds"); ids != config->end() && ids->is_array()) {
    // A repeated id keeps its first place in the order. Without this the same candidate would get
    // two entries.
    boost::unordered_flat_set<std::uint64_t> seen;
    for (const Json& id : *ids) {
      // Checked before the next id is read, so a list of exactly kMaxCandidates ids passes without
      // a warning, and a longer one stops here.
      if (state.candidate_ids.size() == kMaxCandidates) {
        static const auto logger = varkel_base::log::logger("varkel_plugin_voting");
        logger->warn("voting: {} candidate ids, only the first {} are shown", ids->size(), kMaxCandidates);
        break;
      }
      // Ids are accepted as strings only: the JSON number 10 is skipped, "10" is taken.
      if (!id.is_string()) continue;
      const auto value = decimal(id.get_ref<const std::string&>());
      if (value && seen.insert(*value).second) state.candidate_ids.push_back(*value);
    }
  }
  if (const auto counts = config->find("counts"); counts != config->end() && counts->is_object()) {
    for (const auto& [key, value] : counts->items()) {
      const auto id = decimal(key);
      // A negative or fractional count is dropped, and update then treats that candidate as having
      // 0. Counts too large for 32 bits are capped below.
      if (!id || !value.is_number_unsigned()) continue;
      state.counts[*id] = static_cast<std::uint32_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), UINT32_MAX));
    }
  }
  return state;
}

// Ended sessions blend from a pale to a strong warm tone by t = count / highest. With 2 votes of a
// highest 4, t is 0.5 and the fill is (0.925, 0.565, 0.415); the label stays dark because white
// needs t above 0.5.
BadgeLook badge_look(const VotingState& state, std::uint32_t count, std::uint32_t highest) {
  if (state.ended) {
    if (count == 0) return {kGrey, "0", kWhite, 14.0f, false};
    // The guards matter for direct callers: they avoid a division by zero and keep t at 1 when
    // count exceeds the highest.
    const float t = highest == 0 ? 0.0f : std::min(1.0f, static_cast<float>(count) / static_cast<float>(highest));
    return {{0.99f - 0.13f * t, 0.89f - 0.65f * t, 0.72f - 0.61f * t, 1.0f}, std::to_string(count),
            t > 0.5f ? kWhite : kDark, 14.0f, false};
  }
  // Takes votes without asking can_vote, because update drops zero-count candidates of an active
  // session when no vote can be cast. Loosening that filter would make this badge clickable when
  // it should not be.
  if (count == 0) return {kWhite, "+", kBlue, 20.0f, true};
  return {kBlue, std::to_string(count), kWhite, 14.0f, state.can_vote()};
}

// Position and diameter are in world units, already divided by the zoom. Without an action the
// circle gets no ClickAction component, which is how a badge that takes no votes is told apart.
EntityId spawn_circle(VoskWorld& world, EntityId candidate, float x, float y, float diameter, const Rgba& fill,
                      std::optional<ClickAction> action) {
  const EntityId circle = world.spawn_empty();
  world.put(circle, placed(x, y));
  world.put(circle, circle_geometry(diameter));
  world.put(circle, Fill::solid(shape_color(fill)));
  world.put(circle, circle_stroke(diameter));
  world.put(circle, circle_shadow(diameter));
  world.put(circle, square(diameter / 2.0f));
  world.put(circle, NonSelectable{});
  world.put(circle, varkel_plugin_button::components::ButtonMarker{});
  world.put(circle, VotingEntity{candidate});
  world.put(circle, ZIndex{kBadgeZ, kOverlayLayer});
  if (action) world.put(circle, std::move(*action));
  return circle;
}

// The zoom must be above zero, since the font size is divided by it; update ensures this with its
// lower limit.
EntityId add_label(VoskWorld& world, EntityId circle, std::string_view text, float base_font, float zoom,
                   const Rgba& color) {
  const EntityId label = world.spawn_empty();
  TextContent run;
  run.text = std::string(text);
  run.font_size = base_font / zoom;
  run.color = {color[0], color[1], color[2], color[3]};
  world.put(label, Parent{circle});
  world.put(label, NonSelectable{});
  world.put(label, std::move(run));
  // Has to follow the put of the text, which it reads to find the width.
  lay_out_label(world, label);
  world.put(label, LocalZ{1});
  return label;
}

// The despawn results are ignored because a board reload may already have removed some of these
// entities. Clearing the map drops the stale ids.
void VotingBadgeSystem::despawn_nodes(VoskWorld& world) {
  for (const auto& [candidate, nodes] : badges_) {
    (void)world.despawn(nodes.label);
    (void)world.despawn(nodes.circle);
  }
  badges_.clear();
}

// Rewrites what depends on position or zoom and leaves colour, text and click action alone, since
// the content is unchanged. The entities keep their ids. The placement must use the same formulas
// as rebuild, or badges would jump between a move and a rebuild.
void VotingBadgeSystem::move_badges(VoskWorld& world, float zoom) {
  const float d = kDiameter / zoom;
  for (const Entry& entry : entries_) {
    const auto found = badges_.find(entry.candidate);
    if (found == badges_.end()) continue;
    const auto [circle, label] = found->second;
    world.put(circle, placed(entry.anchor_x - kInset / zoom, entry.anchor_y + kInset / zoom));
    world.put(circle, circle_geometry(d));
    world.put(circle, circle_stroke(d));
    world.put(circle, circle_shadow(d));
    world.put(circle, square(d / 2.0f));
    const auto* run = world.get<TextContent>(label);
    if (run == nullptr) continue;
    // The label's base size is what its text implies: "+" is the larger one.
    const float base = run->text == "+" ? 20.0f : 14.0f;
    (void)world.patch<TextContent>(label, [&](TextContent& text) { text.font_size = base / zoom; });
    // Runs after the font size is patched, because width and box are derived from it.
    lay_out_label(world, label);
  }
}

// Starts from nothing, so a badge whose candidate left the session goes away along with the
// outdated ones.
void VotingBadgeSystem::rebuild(VoskWorld& world, float zoom, std::uint32_t highest) {
  despawn_nodes(world);
  const float d = kDiameter / zoom;
  for (const Entry& entry : entries_) {
    BadgeLook look = badge_look(state_, entry.count, highest);
    std::optional<ClickAction> action;
    if (look.votes) {
      action = ClickAction{{std::string(kVoteCast),
                            Json{{"candidate", id_text(world, entry.candidate)}}}};
    }
    const EntityId circle = spawn_circle(world, entry.candidate, entry.anchor_x - kInset / zoom,
                                         entry.anchor_y + kInset / zoom, d, look.fill, std::move(action));
    const EntityId label = add_label(world, circle, look.label, look.base_font, zoom, look.label_color);
    // Remembered per candidate so that move_badges and despawn_nodes can find the pair again.
    badges_[entry.candidate] = {circle, label};
  }
}

void VotingBadgeSystem::update(VoskWorld& world, varkel_core::preview::PreviewState& /*preview*/) {
  // config_version_ starts empty, which differs from any version, so the first configuration seen
  // is parsed. Without the resource the last state stays in force.
  if (const auto* configs = world.resource<varkel_core::components::runtime_resources::PluginConfigs>();
      configs != nullptr && configs->version != config_version_) {
    config_version_ = configs->version;
    const auto it = configs->configs.find(kConfigName);
    state_ = parse_voting_state(it != configs->configs.end() ? &it->second : nullptr);
  }
  if (!state_.active && !state_.ended) {
    // A set content signature means badges were built. Resetting it makes later idle frames cheap
    // and forces a rebuild when a session starts again, even with identical content.
    if (content_signature_) {
      despawn_nodes(world);
      content_signature_.reset();
    }
    layout_signature_ = 0;
    return;
  }
  float zoom = 1.0f;
  if (const auto* camera = world.resource<varkel_core::components::runtime_resources::CameraZoom>()) {
    zoom = camera->value;
  } else if (const auto* hovered = world.resource<varkel_core::hovered::HoveredEntity>()) {
    zoom = hovered->zoom;
  }
  // Written as a negation so that NaN is caught as well as zero and negative values. It bounds the
  // divisions by zoom: the widest circle is 26 / 0.01 = 2600 units.
  if (!(zoom >= 0.01f)) zoom = 0.01f;

  entries_.clear();
  const bool can_vote = state_.can_vote();
  for (const std::uint64_t id : state_.candidate_ids) {
    std::optional<EntityId> candidate = world.lookup_synced(varkel_core::entity::SyncedId{id});
    // Synced ids come first. An unknown id is tried as a local entity's bits from 2^32 upwards, so
    // a small one such as 999 cannot hit an unrelated entity.
    if (!candidate && id >= (1ull << 32)) {
      if (const auto local = EntityId::from_bits(id); local && world.contains(*local)) candidate = *local;
    }
    if (!candidate) continue;
    const auto count_it = state_.counts.find(id);
    const std::uint32_t count = count_it != state_.counts.end() ? count_it->second : 0;
    // In an active session a candidate without votes is shown just while the user can vote; in an
    // ended one, zero counts are shown too.
    if (!(count > 0 || can_vote || !state_.active)) continue;
    const auto* box = world.get<BoundingBox>(*candidate);
    if (box == nullptr) continue;
    const Transform* own = world.get<Transform>(*candidate);
    const Transform transform = own != nullptr ? *own : Transform{};
    const float c = std::cos(transform.rotation), s = std::sin(transform.rotation);
    // The anchor is the top-right corner of the upright box around the scaled and rotated element,
    // with y growing downwards. All four corners are needed, as rotation or a negative scale can
    // make any of them the outermost: a box of ±50 turned by 45 degrees reaches about 70.7 to the
    // right and -70.7 up.
    float max_x = -INFINITY, min_y = INFINITY;
    for (const auto& corner : {box->min, varkel_core::Vec2{box->max.x, box->min.y}, box->max,
                               varkel_core::Vec2{box->min.x, box->max.y}}) {
      const float x = corner.x * transform.scale.x, y = corner.y * transform.scale.y;
      max_x = std::max(max_x, x * c - y * s + transform.position.x);
      min_y = std::min(min_y, x * s + y * c + transform.position.y);
    }
    entries_.push_back({*candidate, max_x, min_y, count});
  }
  // Stays 0 in an active session, where no colour depends on it.
  std::uint32_t highest = 0;
  if (state_.ended) {
    for (const Entry& entry : entries_) highest = std::max(highest, entry.count);
  }
  // Summing the hashes makes them independent of order, so a reshuffled candidate list alone
  // causes no rebuild. Unsigned overflow simply wraps.
  std::uint64_t content = 0, layout = 0;
  for (const Entry& entry : entries_) {
    const std::uint64_t bits = entry.candidate.to_bits();
    content += hash_values(bits, entry.count);
    // Anchors count in quarter units: a move from 100 to 100.1 stays at 400 and is ignored, while
    // 100.25 gives 401. Slow drift still shows once it crosses a step, as the stored signature is
    // not updated until then.
    layout += hash_values(bits, rounded(4.0f * entry.anchor_x), rounded(4.0f * entry.anchor_y));
  }
  // can_vote belongs to the content because it decides which badges carry a click action. Without
  // it, badges would stay clickable after the last vote was spent if the counts stayed the same.
  content = hash_values(content, can_vote, state_.ended, highest);
  // Zoom counts in steps of 1/200: 1.0 gives 200, 1.002 still gives 200.
  layout = hash_values(layout, rounded(200.0f * zoom));

  // A reloaded board took the badges with it: they are made again, not moved.
  const bool standing = std::ranges::all_of(badges_, [&](const auto& badge) {
    return world.contains(badge.second.circle) && world.contains(badge.second.label);
  });
  if (content_signature_ && *content_signature_ == content && standing) {
    if (layout == layout_signature_) return;
    layout_signature_ = layout;
    move_badges(world, zoom);
    return;
  }
  // Both signatures are stored, since a rebuild also places the badges at the current layout;
  // otherwise the next frame would move them for nothing.
  content_signature_ = content;
  layout_signature_ = layout;
  rebuild(world, zoom, highest);
}

}  // namespace varkel_plugin_voting
