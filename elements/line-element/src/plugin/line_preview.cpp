/*
 * Works out where a line stands during a preview, and whether it moves as one piece with what it
 * is bound to or follows. SettledFacts keeps answers about the world without the preview, and sync
 * outdates them by advancing an epoch. PreviewFacts serves one preview state, answers from the
 * settled facts where nothing is overridden, and remembers the rest. place_line goes through
 * resolve, which tries the parent's override, then a common translation, then the line's own
 * placement. A shared SettledFacts has to be synced before it is used, or it answers for an older
 * world.
 */
#include <varkel_plugin_line_element/line_preview.hpp>

#include <cmath>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_line_element/anchors.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_shape_element/components.hpp>

#include "vec_math.hpp"

namespace varkel_plugin_line_element::line_preview {
namespace {

using namespace vec_math;
using varkel_core::components::BoundingBox;
using varkel_core::components::Follower;
using varkel_core::components::Parent;

// Compared with squared lengths as well as with plain angles: for positions and scales it means a
// distance of 0.01, for rotations a difference of 0.0001.
constexpr float kEpsilon = 1e-4f;

// The placement through the parent chain, or the entity's own transform when the chain gives none.
// Empty when the entity has no transform either.
std::optional<Transform> chain_or_own(const VoskWorld& world, EntityId entity) {
  if (auto t = varkel_core::world_transform::resolve_world_transform(world, entity)) return t;
  if (const auto* own = world.get<Transform>(entity)) return *own;
  return std::nullopt;
}

std::optional<Transform> previewed_or_own(const VoskWorld& world, const PreviewState& preview, EntityId entity) {
  if (auto t = preview.resolve_world_transform(world, entity)) return t;
  if (const auto* own = world.get<Transform>(entity)) return *own;
  return std::nullopt;
}

// True when two placements differ at most in position. Only then can the step from one to the
// other be told as a single translation.
bool same_shape(const Transform& a, const Transform& b) {
  return length_squared(sub(a.scale, b.scale)) <= kEpsilon && std::abs(a.rotation - b.rotation) <= kEpsilon;
}

bool non_zero(Vec2 t) { return length_squared(t) > kEpsilon; }
bool agree(Vec2 a, Vec2 b) { return length_squared(sub(a, b)) <= kEpsilon; }

std::optional<Vec2> target_translation(PreviewFacts& facts, const std::optional<binding::LineBindingEnd>& end) {
  if (!end) return std::nullopt;
  return facts.translation(end->target);
}

// The line moved alike with its bound target(s), given how far it moved itself.
std::optional<Vec2> common_line_binding_translation(PreviewFacts& facts, const std::optional<Vec2>& own,
                                                    const binding::LineBinding& binding) {
  // A line that stays put, or moves by 0.01 or less, is refused before the targets are looked up.
  if (!own || !non_zero(*own)) return std::nullopt;
  std::optional<Vec2> reference;
  // With one end bound, that target alone sets the reference. With both bound, the two targets
  // must first agree with each other; with neither, the call below finds nothing and the line has
  // no common translation.
  if (binding.start.has_value() != binding.end.has_value()) {
    reference = target_translation(facts, binding.start ? binding.start : binding.end);
  } else {
    reference = preview_common_binding_translation(facts, binding);
  }
  if (!reference || !agree(*own, *reference)) return std::nullopt;
  return own;
}

// `rigid`, when given, learns whether a common translation of any kind moves the line.
// The line's own facts are looked up once and serve every rule.
std::optional<Transform> resolve(const VoskWorld& world, PreviewFacts* facts, EntityId entity,
                                 const binding::LineBinding* binding, bool* rigid = nullptr) {
  // Without a preview there is nothing to shift, so neither the binding nor the overrides are
  // consulted.
  if (facts == nullptr) return chain_or_own(world, entity);
  const PreviewState& preview = facts->preview();
  const bool overridden = facts->overridden(entity);
  std::optional<Vec2> shift;
  if (binding != nullptr) {
    const SettledFacts::Entry& line = facts->settled(entity);
    const bool follower = line.follower;
    // What `translation` answers for a line nothing but its own transform places.
    const std::optional<Vec2> own = line.loose() && !overridden ? line.still : facts->translation(entity);
    // The targets' entries may move the line's: it is not read past this point.
    shift = common_line_binding_translation(*facts, own, *binding);
    // The line did not move like its targets by itself, but the targets may still share one
    // translation, and the line is then carried along by it.
    if (!shift) shift = preview_common_binding_translation(*facts, *binding);
    if (rigid != nullptr) {
      *rigid = shift || (follower && preview_common_follower_leader_translation(*facts, entity, *binding));
    }
  }
  // Looked up again rather than reusing `line`, since the target lookups above may have moved the
  // entry.
  const SettledFacts::Entry& settled = facts->settled(entity);
  // Neither a transform nor an override of its own: every rule below finds nothing.
  if (!settled.own && !overridden) return std::nullopt;
  // A parent that is itself overridden comes before the common translation. The line is placed
  // from its own transform inside the parent's previewed one, relative to the centre of the
  // parent's box.
  if (settled.parent && facts->overridden(*settled.parent)) {
    const auto p = preview.resolve_world_transform(world, *settled.parent);
    if (settled.own && p) {
      const Transform& own = *settled.own;
      const auto* box = world.get<BoundingBox>(*settled.parent);
      const Vec2 c = box != nullptr ? box->center() : Vec2{};
      Transform out = own;
      // With the parent at (100, 0), scale 2, no rotation and a box centre of (10, 10), a line at
      // (15, 10) lands at (100 + 20 + 10, 0 + 20 + 0) = (130, 20). A parent without a box uses its
      // origin as the centre.
      out.position = add(add(p->position, mul(c, p->scale)), rotate(mul(sub(own.position, c), p->scale), p->rotation));
      out.scale = mul(own.scale, p->scale);
      out.rotation = own.rotation + p->rotation;
      return out;
    }
  }
  // The shift is added to the settled placement, not to the previewed one, so an override that
  // already carries the same movement is not counted twice.
  if (shift && settled.placed) {
    Transform base = *settled.placed;
    base.position = add(base.position, *shift);
    return base;
  }
  // Without a parent the previewed placement is the override, else its own transform.
  if (!settled.parent) return overridden ? std::optional<Transform>(preview.transforms.find(entity)->second) : settled.own;
  if (auto t = preview.resolve_world_transform(world, entity)) return t;
  return settled.placed;
}

}  // namespace

// Nothing is erased here: a new epoch is enough to outdate what was found. The world's address is
// part of the comparison, since two worlds could have equal versions and marks. While all_changed
// is set, each call advances the epoch.
void SettledFacts::sync(const VoskWorld& world) {
  const std::uint64_t version = world.version(), marks = world.dirty.marks();
  if (world_ == &world && version_ == version && marks_ == marks && !world.dirty.all_changed) return;
  ++epoch_;
  world_ = &world;
  version_ = version;
  marks_ = marks;
}

// A null world matches no real one, so the next sync advances the epoch again whatever the version
// and marks say.
void SettledFacts::clear() {
  ++epoch_;
  world_ = nullptr;
}

// Reads an entity's facts into its slot. An entity that is gone gets no slot: it shares absent_,
// which is reset here because sides() can write into an entry it was handed.
SettledFacts::Entry& SettledFacts::fill(const VoskWorld& world, EntityId entity) {
  if (!world.contains(entity)) {
    absent_ = {};
    return absent_;
  }
  Entry& out = claim(slots_, entity);
  out = {};
  if (const auto* parent = world.get<Parent>(entity)) out.parent = parent->entity;
  out.follower = world.get<Follower>(entity) != nullptr;
  if (const auto* own = world.get<Transform>(entity)) out.own = *own;
  // The parent chain is walked only for an entity that has a parent; otherwise the own transform
  // is already the placement.
  out.placed = out.parent ? chain_or_own(world, entity) : out.own;
  // What preview_entity_translation finds for an entity only its own transform places,
  // the same before and after, without walking for it twice.
  if (out.own && same_shape(*out.own, *out.own)) out.still = sub(out.own->position, out.own->position);
  return out;
}

// A LineGeometry hides a PolylineGeometry on the same entity: the polyline is looked up only
// without one, so at most one of the two pointers is set.
LineParts LineParts::of(const VoskWorld& world, EntityId entity) {
  LineParts out;
  out.line = world.get<components::LineGeometry>(entity);
  if (out.line == nullptr) out.polyline = world.get<components::PolylineGeometry>(entity);
  out.box = world.get<BoundingBox>(entity);
  out.parent = world.get<Parent>(entity);
  out.binding = world.get<binding::LineBinding>(entity);
  out.local_z = world.get<varkel_core::components::LocalZ>(entity);
  out.gap = world.get<components::LineGap>(entity);
  out.gaps = world.get<components::LineGapList>(entity);
  return out;
}

// What is remembered are pointers into the world's components, which is why a change of the world
// has to outdate them through sync. A missing entity gets the shared empty parts and is not
// remembered.
const LineParts& SettledFacts::line_parts(const VoskWorld& world, EntityId line) {
  if (const LineParts* known = current(parts_, line)) return *known;
  if (!world.contains(line)) return kNoParts;
  return claim(parts_, line) = LineParts::of(world, line);
}

// Two optionals are nested: the outer one says the sides were looked for, the inner one whether
// there are any. A target without a placement or a box therefore stores an empty inner value and
// is not searched again.
const std::optional<TargetSides>& SettledFacts::sides(const VoskWorld& world, EntityId target, Entry& entry) {
  if (!entry.sides) entry.sides = entry.placed ? target_sides(world, target, *entry.placed) : std::nullopt;
  return *entry.sides;
}

// Without shared facts the object uses its own, which last no longer than it does. few_ lists the
// overridden entities when they fit; with more of them it stays unfilled while few_count_ still
// holds the true number.
PreviewFacts::PreviewFacts(const VoskWorld& world, const PreviewState& preview, SettledFacts* settled)
    : world_(world), preview_(preview), settled_(settled != nullptr ? settled : &own_settled_) {
  few_count_ = preview.transforms.size();
  if (few_count_ > few_.size()) return;
  std::size_t i = 0;
  for (const auto& entry : preview.transforms) few_[i++] = entry.first;
}

// What nothing previews is answered from the settled facts; only chains, groups and what
// the preview overrides are remembered here, so a frame of many lines fills its memos with
// few entries.
std::optional<Vec2> PreviewFacts::translation(EntityId entity) {
  const SettledFacts::Entry& settled = this->settled(entity);
  if (settled.loose() && !overridden(entity)) return settled.still;
  // Reached for an overridden entity, or one that something besides its own transform may place.
  // The walk is done once per entity and the result kept, an empty one included.
  return translations_.get(entity, [&] { return preview_entity_translation(world_, preview_, entity); });
}

std::optional<Transform> PreviewFacts::placement(EntityId entity) {
  const SettledFacts::Entry& settled = this->settled(entity);
  if (!settled.parent) {
    // Without a parent, previewed_or_own is the override, else the entity's own transform.
    if (overridden(entity)) return preview_.transforms.find(entity)->second;
    return settled.own;
  }
  return placements_.get(entity, [&] { return previewed_or_own(world_, preview_, entity); });
}

// An entity without a parent has no chain to search, so its own override settles the question and
// no memo entry is made.
bool PreviewFacts::moved(EntityId entity) {
  if (!settled(entity).parent) return overridden(entity);
  return moved_.get(entity, [&] {
    return entity_or_ancestor_matches(world_, entity, [&](EntityId e) { return overridden(e); });
  });
}

std::optional<TargetSides> PreviewFacts::sides(EntityId target) {
  SettledFacts::Entry& settled = settled_->entry(world_, target);
  // A target nothing moves keeps its sides until the world changes; only one the preview
  // moves is worked out again, once per frame however many lines share it.
  if (!settled.parent && !overridden(target)) return settled_->sides(world_, target, settled);
  return sides_.get(target, [&]() -> std::optional<TargetSides> {
    const auto at = placement(target);
    if (!at) return std::nullopt;
    return target_sides(world_, target, *at);
  });
}

// Takes a placement the caller has already found. sides_ is keyed by the target alone and shared
// with the overload above, so `placed` must be what placement(target) would give; otherwise
// whichever call came first decides the answer for both.
std::optional<TargetSides> PreviewFacts::sides(EntityId target, const std::optional<Transform>& placed) {
  SettledFacts::Entry& settled = settled_->entry(world_, target);
  if (!settled.parent && !overridden(target)) {
    // `placed` is then the target's own transform, under which the settled sides were found.
    return placed ? settled_->sides(world_, target, settled) : std::nullopt;
  }
  return sides_.get(target, [&]() -> std::optional<TargetSides> {
    if (!placed) return std::nullopt;
    return target_sides(world_, target, *placed);
  });
}

std::optional<TargetSides> target_sides(const VoskWorld& world, EntityId target, const Transform& placement) {
  const auto* box = world.get<BoundingBox>(target);
  if (box == nullptr) return std::nullopt;
  return target_sides_of(*box, world.get<varkel_plugin_shape_element::components::Geometry>(target), placement);
}

// The result keeps pointers to `box` and `geometry`, so both must outlive it.
TargetSides target_sides_of(const BoundingBox& box, const varkel_plugin_shape_element::components::Geometry* geometry,
                            const Transform& placement) {
  TargetSides out{box.to_world_rotated(placement.position, placement.scale, placement.rotation), {}, &box, geometry};
  // coords::local_to_world four times, with one cosine and sine.
  const auto [c, s] = cos_sin(placement.rotation);
  for (const binding::Side side : {binding::Side::Top, binding::Side::Right, binding::Side::Bottom, binding::Side::Left}) {
    const Vec2 local = anchors::side_center_local_geom(box, side, geometry);
    // The centres are stored by the value of the side, so the order of the loop does not matter.
    // At position (100, 50) with scale 2 and no rotation, a local centre of (20, 0) goes to (140,
    // 50).
    out.centres[static_cast<std::size_t>(side)] = add(placement.position, rotate(mul(local, placement.scale), c, s));
  }
  return out;
}

// Builds fresh facts on each call, so it suits a single lookup. A loop over many lines should
// share one PreviewFacts through place_line.
std::optional<Transform> resolve_effective_transform_for_line_entity(const VoskWorld& world,
                                                                     const PreviewState* preview, EntityId entity) {
  const anchors::ContourScope timed;
  if (preview == nullptr) return resolve(world, nullptr, entity, nullptr);
  PreviewFacts facts(world, *preview);
  return resolve(world, &facts, entity, world.get<binding::LineBinding>(entity));
}

LinePlacement place_line(PreviewFacts& facts, EntityId line, const binding::LineBinding* binding) {
  const anchors::ContourScope timed;
  LinePlacement out;
  out.transform = resolve(facts.world(), &facts, line, binding, &out.rigid);
  return out;
}

// Compares the placement before and after the preview. It is empty when either is missing or when
// scale or rotation changes, because the movement is then not a plain translation.
std::optional<Vec2> preview_entity_translation(const VoskWorld& world, const PreviewState& preview,
                                               EntityId entity) {
  const auto before = chain_or_own(world, entity);
  if (!before) return std::nullopt;
  auto after = previewed_or_own(world, preview, entity);
  if (!after) return std::nullopt;
  // A follower with no override of its own is moved by its leader's step: if the leader goes from
  // (0, 0) to (30, 0), a follower at (5, 5) is taken to (35, 5) and its translation is (30, 0). A
  // leader that turns or scales adds nothing.
  if (!preview.transforms.contains(entity)) {
    if (const auto* follower = world.get<Follower>(entity)) {
      const auto leader_before = chain_or_own(world, follower->leader);
      const auto leader_after = previewed_or_own(world, preview, follower->leader);
      if (leader_before && leader_after && same_shape(*leader_before, *leader_after)) {
        after->position = add(after->position, sub(leader_after->position, leader_before->position));
      }
    }
  }
  if (!same_shape(*before, *after)) return std::nullopt;
  return sub(after->position, before->position);
}

// Needs both ends bound and both targets moved by the same amount, within 0.01. The second target
// is looked up only after the first is known to have moved.
std::optional<Vec2> preview_common_binding_translation(PreviewFacts& facts, const binding::LineBinding& binding) {
  if (!binding.start || !binding.end) return std::nullopt;
  const auto start = target_translation(facts, binding.start);
  if (!start || !non_zero(*start)) return std::nullopt;
  const auto end = target_translation(facts, binding.end);
  if (!end || !agree(*start, *end)) return std::nullopt;
  return start;
}

std::optional<Vec2> preview_common_line_binding_translation(PreviewFacts& facts, EntityId line,
                                                            const binding::LineBinding& binding) {
  return common_line_binding_translation(facts, facts.translation(line), binding);
}

std::optional<Vec2> preview_common_follower_leader_translation(PreviewFacts& facts, EntityId line,
                                                               const binding::LineBinding& binding) {
  const VoskWorld& world = facts.world();
  // The settled flag is a cheap way out for lines that follow nothing, before any component is
  // read.
  if (!facts.settled(line).follower) return std::nullopt;
  const auto* follower = world.get<Follower>(line);
  if (follower == nullptr || (!binding.start && !binding.end)) return std::nullopt;
  // Each bound target must follow the same leader as the line. A target with another leader, or
  // with none, would not keep its distance to the line.
  for (const auto* end : {&binding.start, &binding.end}) {
    if (!end->has_value()) continue;
    const auto* target = world.get<Follower>((*end)->target);
    if (target == nullptr || target->leader != follower->leader) return std::nullopt;
  }
  const auto t = facts.translation(follower->leader);
  if (!t || !non_zero(*t)) return std::nullopt;
  return t;
}

// This overload and the two after it make facts for a single question. Callers with several
// questions about one preview should keep a PreviewFacts and use the overloads above.
std::optional<Vec2> preview_common_binding_translation(const VoskWorld& world, const PreviewState& preview,
                                                       const binding::LineBinding& binding) {
  PreviewFacts facts(world, preview);
  return preview_common_binding_translation(facts, binding);
}

std::optional<Vec2> preview_common_line_binding_translation(const VoskWorld& world, const PreviewState& preview,
                                                            EntityId line, const binding::LineBinding& binding) {
  PreviewFacts facts(world, preview);
  return preview_common_line_binding_translation(facts, line, binding);
}

std::optional<Vec2> preview_common_follower_leader_translation(const VoskWorld& world, const PreviewState& preview,
                                                               EntityId line, const binding::LineBinding& binding) {
  PreviewFacts facts(world, preview);
  return preview_common_follower_leader_translation(facts, line, binding);
}

}  // namespace varkel_plugin_line_element::line_preview
