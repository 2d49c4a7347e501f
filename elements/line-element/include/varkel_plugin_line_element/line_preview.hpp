#pragma once
// Where a line is drawn while a drag is previewed: its effective transform, and the
// translations that let it move rigidly with what it is bound to or follows. Parent chains
// come from outside data: every walk stops at a cycle and after kMaxAncestorDepth links.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line_element::line_preview {

using varkel_core::Vec2;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;

inline constexpr int kMaxAncestorDepth = 256;

// The entity, then its parent, and so on: true at the first that passes. Chains are short:
// a repeat is found by a scan of the links walked, with nothing allocated.
template <class Test>
[[nodiscard]] bool entity_or_ancestor_matches(const VoskWorld& world, EntityId entity, Test&& test) {
  boost::container::small_vector<EntityId, 8> walked;
  EntityId current = entity;
  for (int depth = 0; depth <= kMaxAncestorDepth; ++depth) {
    if (test(current)) return true;
    walked.push_back(current);
    const auto* parent = world.get<varkel_core::components::Parent>(current);
    if (parent == nullptr || std::ranges::find(walked, parent->entity) != walked.end()) return false;
    current = parent->entity;
  }
  return false;
}

// A bound target as its automatic side choice sees it: its box on the board and its side
// centres (top, right, bottom, left), under one placement; with the target's own box and
// shape, which its anchor is then placed on. The pointers hold while the world is unchanged.
struct TargetSides {
  varkel_core::components::BoundingBox world_box;
  std::array<Vec2, 4> centres;
  const varkel_core::components::BoundingBox* box = nullptr;
  const varkel_plugin_shape_element::components::Geometry* geometry = nullptr;
};
[[nodiscard]] std::optional<TargetSides> target_sides(const VoskWorld& world, EntityId target,
                                                      const Transform& placement);
// The same for a box and shape known already; the result points at both.
[[nodiscard]] TargetSides target_sides_of(const varkel_core::components::BoundingBox& box,
                                          const varkel_plugin_shape_element::components::Geometry* geometry,
                                          const Transform& placement);

// A line entity's records as a frame build reads them, each looked up once. The pointers
// hold while the world is unchanged.
struct LineParts {
  const components::LineGeometry* line = nullptr;
  // Looked up only without `line`.
  const components::PolylineGeometry* polyline = nullptr;
  const varkel_core::components::BoundingBox* box = nullptr;
  const varkel_core::components::Parent* parent = nullptr;
  const binding::LineBinding* binding = nullptr;
  const varkel_core::components::LocalZ* local_z = nullptr;
  // The gap around the line's own label, and those under other lines' labels.
  const components::LineGap* gap = nullptr;
  const components::LineGapList* gaps = nullptr;
  [[nodiscard]] bool drawn() const { return line != nullptr || polyline != nullptr; }
  [[nodiscard]] static LineParts of(const VoskWorld& world, EntityId entity);
};

// What the world alone says of an entity: what places it besides its own transform, that
// transform, and its sides as a bound target under it. A drag changes the preview, not the
// world, so these are kept from frame to frame until the world records a change: the fixed
// targets of a thousand lines are then placed once per drag rather than once per line.
class SettledFacts {
 public:
  struct Entry {
    std::optional<EntityId> parent;
    bool follower = false;
    std::optional<Transform> own;
    // The parent chain's placement, else its own transform.
    std::optional<Transform> placed;
    // `preview_entity_translation` for an entity nothing previews (only for a loose one).
    std::optional<Vec2> still;
    // Under `placed`; asked at most once.
    std::optional<std::optional<TargetSides>> sides;
    // Nothing but its own transform places it.
    [[nodiscard]] bool loose() const { return !parent && !follower; }
  };
  // Forgets every entry unless this is the world of the last call and it has recorded no
  // change since (its version and its count of marks stand).
  void sync(const VoskWorld& world);
  void clear();
  // Changes whenever the entries are forgotten: what was worked out from the world under
  // one epoch holds while the epoch stands.
  [[nodiscard]] std::uint64_t epoch() const { return epoch_; }
  // The entry, worked out on first use; it stays in place until another entity's entry is
  // added, or the next sync or clear.
  [[nodiscard]] Entry& entry(const VoskWorld& world, EntityId entity) {
    if (Entry* known = current(slots_, entity)) return *known;
    return fill(world, entity);
  }
  [[nodiscard]] const std::optional<TargetSides>& sides(const VoskWorld& world, EntityId target, Entry& entry);
  // The line's records, kept like the entries, in a table of their own.
  [[nodiscard]] const LineParts& line_parts(const VoskWorld& world, EntityId line);

 private:
  template <class T>
  struct Slot {
    std::uint64_t epoch = 0;
    std::uint32_t generation = 0;
    T value;
  };
  // A slot of this epoch was filled for a live entity, and the world has not changed since.
  template <class T>
  [[nodiscard]] T* current(std::vector<Slot<T>>& slots, EntityId entity) const {
    if (entity.index >= slots.size()) return nullptr;
    Slot<T>& slot = slots[entity.index];
    return slot.epoch == epoch_ && slot.generation == entity.generation ? &slot.value : nullptr;
  }
  // The entity's slot, made current; only for a live entity.
  template <class T>
  [[nodiscard]] T& claim(std::vector<Slot<T>>& slots, EntityId entity) {
    if (entity.index >= slots.size()) slots.resize(std::size_t{entity.index} + 1);
    Slot<T>& slot = slots[entity.index];
    slot.epoch = epoch_;
    slot.generation = entity.generation;
    return slot.value;
  }
  Entry& fill(const VoskWorld& world, EntityId entity);

  const VoskWorld* world_ = nullptr;
  std::uint64_t version_ = 0;
  std::uint64_t marks_ = 0;
  // Slots of another epoch are forgotten: a change of the world empties the cache at once.
  std::uint64_t epoch_ = 1;
  // By entity index, asked many times a frame. Only live entities take a slot, so the
  // tables never outgrow the world's.
  std::vector<Slot<Entry>> slots_;
  std::vector<Slot<LineParts>> parts_;
  // What an entity that is not there answers.
  Entry absent_;
  static constexpr LineParts kNoParts{};
};

// One frame's answers about the preview, each worked out at most once per entity: a frame
// build asks them for every line it draws, and many lines share a target or a leader. Valid
// while the world and the preview stay as they were when it was made. What the world alone
// decides comes from `settled`, given one kept across frames, else from a fresh one.
class PreviewFacts {
 public:
  PreviewFacts(const VoskWorld& world, const PreviewState& preview, SettledFacts* settled = nullptr);
  PreviewFacts(const PreviewFacts&) = delete;
  PreviewFacts& operator=(const PreviewFacts&) = delete;
  [[nodiscard]] const VoskWorld& world() const { return world_; }
  [[nodiscard]] const PreviewState& preview() const { return preview_; }
  // The preview overrides the entity's transform. A drag usually overrides a few entities,
  // which are then compared one by one rather than hashed.
  [[nodiscard]] bool overridden(EntityId entity) const {
    if (few_count_ > few_.size()) return preview_.transforms.contains(entity);
    for (std::size_t i = 0; i < few_count_; ++i) {
      if (few_[i] == entity) return true;
    }
    return false;
  }
  // `preview_entity_translation`.
  [[nodiscard]] std::optional<Vec2> translation(EntityId entity);
  // The previewed world transform, else the entity's own Transform.
  [[nodiscard]] std::optional<Transform> placement(EntityId entity);
  // The entity or an ancestor has a preview override.
  [[nodiscard]] bool moved(EntityId entity);
  // `target_sides` under `placement`; none without a box or a placement.
  [[nodiscard]] std::optional<TargetSides> sides(EntityId target);
  // The same under the placement that `placement(target)` gave, which the caller holds.
  [[nodiscard]] std::optional<TargetSides> sides(EntityId target, const std::optional<Transform>& placed);
  // What the world alone says of the entity.
  [[nodiscard]] const SettledFacts::Entry& settled(EntityId entity) { return settled_->entry(world_, entity); }

 private:
  // Answers by entity, the last one asked kept at hand: the lines of a frame ask one after
  // another about the target they share.
  template <class V>
  class Memo {
   public:
    // `make` must not ask this memo.
    template <class Make>
    const V& get(EntityId entity, Make&& make) {
      if (last_ != nullptr && last_entity_ == entity) return *last_;
      const auto [it, fresh] = table_.try_emplace(entity);
      if (fresh) it->second = make();
      last_entity_ = entity;
      last_ = &it->second;
      return *last_;
    }

   private:
    boost::unordered_flat_map<EntityId, V, std::hash<EntityId>> table_;
    EntityId last_entity_{};
    // Into the table, which moves its values only when an entry is added here.
    const V* last_ = nullptr;
  };
  const VoskWorld& world_;
  const PreviewState& preview_;
  // The overridden entities when there are at most four of them; else more than four.
  std::array<EntityId, 4> few_{};
  std::size_t few_count_ = 0;
  SettledFacts own_settled_;
  SettledFacts* settled_;
  Memo<std::optional<Vec2>> translations_;
  Memo<std::optional<Transform>> placements_;
  Memo<bool> moved_;
  Memo<std::optional<TargetSides>> sides_;
};

// The first rule that applies: a previewed parent composed onto the line's own transform;
// without a preview the world transform; a common binding translation added to it; else
// the previewed world transform. Its run time is added to the resolve accumulator.
[[nodiscard]] std::optional<Transform> resolve_effective_transform_for_line_entity(const VoskWorld& world,
                                                                                   const PreviewState* preview,
                                                                                   EntityId entity);

// On one frame's facts: the effective transform, and whether the line moves rigidly (one of
// the three common translations below applies, so its bound ends are not re-resolved).
struct LinePlacement {
  std::optional<Transform> transform;
  bool rigid = false;
};
// `binding` is the line's own, if it has one.
[[nodiscard]] LinePlacement place_line(PreviewFacts& facts, EntityId line, const binding::LineBinding* binding);

// How far the preview moves the entity, when it only moves it (no scale or rotation change).
[[nodiscard]] std::optional<Vec2> preview_entity_translation(const VoskWorld& world, const PreviewState& preview,
                                                             EntityId entity);
// Both ends bound and moved alike.
[[nodiscard]] std::optional<Vec2> preview_common_binding_translation(const VoskWorld& world,
                                                                     const PreviewState& preview,
                                                                     const binding::LineBinding& binding);
// The line moved with its bound target(s).
[[nodiscard]] std::optional<Vec2> preview_common_line_binding_translation(const VoskWorld& world,
                                                                          const PreviewState& preview,
                                                                          EntityId line,
                                                                          const binding::LineBinding& binding);
// The line and every bound target follow one leader, which moved.
[[nodiscard]] std::optional<Vec2> preview_common_follower_leader_translation(const VoskWorld& world,
                                                                             const PreviewState& preview,
                                                                             EntityId line,
                                                                             const binding::LineBinding& binding);
// The three above on one frame's facts.
[[nodiscard]] std::optional<Vec2> preview_common_binding_translation(PreviewFacts& facts,
                                                                     const binding::LineBinding& binding);
[[nodiscard]] std::optional<Vec2> preview_common_line_binding_translation(PreviewFacts& facts, EntityId line,
                                                                          const binding::LineBinding& binding);
[[nodiscard]] std::optional<Vec2> preview_common_follower_leader_translation(PreviewFacts& facts, EntityId line,
                                                                             const binding::LineBinding& binding);

}  // namespace varkel_plugin_line_element::line_preview
