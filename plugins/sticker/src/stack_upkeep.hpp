#pragma once
// A frame of the stacks' upkeep: which stacks need a visit besides the changed ones, and the
// visit itself (the title laid out, the sheet's curl moved on, the layers rebuilt when the
// curl, the size or the colour moved).
#include <optional>
#include <vector>

#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>

namespace varkel_plugin_sticker::stack_upkeep {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// Curl per second toward the pointer and back, and the most a frame may move it.
inline constexpr float kHoverRate = 13.5f;
inline constexpr float kLeaveRate = 7.5f;
inline constexpr float kMaxStep = 0.16f;

// The hovered entity when it is a stack.
[[nodiscard]] std::optional<EntityId> hovered_stack(const VoskWorld& world);
// Adds the hovered stack and every stack still in motion to the visits; whether any stack's
// curl is away from where it is heading.
bool scan_animations(const VoskWorld& world, std::optional<EntityId> hovered, std::vector<EntityId>& visits);
// The frame's time step, clamped to [1/240, 1/45] s; 1/60 s without one.
[[nodiscard]] float frame_step(const VoskWorld& world);
void visit_stack(VoskWorld& world, EntityId stack, std::optional<EntityId> hovered, float dt,
                 varkel_plugin_text_element::font_manager::FontManager* fonts);

}  // namespace varkel_plugin_sticker::stack_upkeep
