#pragma once
// Where a line is drawn while a drag is previewed: its effective transform, and the
// translations that let it move rigidly with what it is bound to or follows. Parent chains
// come from outside data: every walk stops at a cycle and after kMaxAncestorDepth links.
#include <algorithm>
#include <optional>

#include <boost/container/small_vector.hpp>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/binding.hpp>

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

// The first rule that applies: a previewed parent composed onto the line's own transform;
// without a preview the world transform; a common binding translation added to it; else
// the previewed world transform. Its run time is added to the resolve accumulator.
[[nodiscard]] std::optional<Transform> resolve_effective_transform_for_line_entity(const VoskWorld& world,
                                                                                   const PreviewState* preview,
                                                                                   EntityId entity);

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

}  // namespace varkel_plugin_line_element::line_preview
