#pragma once
// The factories of the eleven core component records.
#include <cstdint>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/transform.hpp>

namespace varkel_core::components {

inline constexpr std::string_view kTransformType = "transform";
inline constexpr std::string_view kBoundsType = "bounds";
inline constexpr std::string_view kLockedType = "locked";
inline constexpr std::string_view kEntityTypeType = "entity_type";
inline constexpr std::string_view kBackLayerType = "layer.back";
inline constexpr std::string_view kOverlayLayerType = "layer.overlay";
inline constexpr std::string_view kParentType = "parent";
inline constexpr std::string_view kGroupType = "group";
inline constexpr std::string_view kGroupMembersType = "group.members";
inline constexpr std::string_view kGroupMemberType = "group.member";
inline constexpr std::string_view kFixedScreenSizeType = "fixed_screen_size";

inline constexpr std::int16_t kEntityTypeSpawnPriority = 0;
inline constexpr std::int16_t kTransformSpawnPriority = 1;
inline constexpr std::int16_t kParentSpawnPriority = 200;

// The "transform" record of a placement: {"type": "transform", "position": [x, y],
// "rotation": r, "scale": [sx, sy]}, every number a floating-point one.
[[nodiscard]] varkel_base::json::Json transform_to_value(const Transform& transform);

// Registers the eleven core factories in this order: "transform", "bounds",
// "locked", "entity_type", "layer.back", "layer.overlay", "parent", "group",
// "group.members", "group.member", "fixed_screen_size".
void register_core_factories(component_registry::ComponentRegistry& registry);

}  // namespace varkel_core::components
