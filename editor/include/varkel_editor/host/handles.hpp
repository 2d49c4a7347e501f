#pragma once
// The handles under the pointer: the eight resize handles and the rotation handle of the
// selection frame, and the handles element kinds draw on their elements.
#include <cstdint>
#include <optional>
#include <utility>

#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_editor/host/selection_frame.hpp>

namespace varkel_editor::host::handles {

using varkel_core::Vec2;
using varkel_core::components::bounds_provider::HandleHit;
using varkel_core::entity::EntityId;
using varkel_core::preview::CursorStyle;
using varkel_core::tools::ToolContext;
using selection_frame::SelectionFrame;

// Screen pixels; zooms below the floors count as the floors.
inline constexpr float kResizeHandleRadiusPx = 13.0f;
inline constexpr float kRotationHandleOffsetPx = 24.0f;
inline constexpr float kRotationHandleRadiusPx = 12.0f;
inline constexpr float kMinHandleZoom = 0.0001f;
// Unselected elements whose box centre lies farther away are not asked for handles.
inline constexpr float kPluginHandleReachPx = 500.0f;
inline constexpr float kMinPluginHandleZoom = 0.01f;
// A plugin handle with this flag may be picked on an element other than the single
// selected one.
inline constexpr std::uint32_t kHandlePickableUnselected = 1u << 3;

// In the frame's own axes, y downward: the top edge is the edge of minimum y.
enum class ResizeHandle : std::uint8_t { TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };

[[nodiscard]] CursorStyle cursor(ResizeHandle handle);

// The resize handle of the selection's frame nearest the pointer within reach; corners
// are tested first and keep a tie.
[[nodiscard]] std::optional<ResizeHandle> hit_test_resize_handle(ToolContext& context, Vec2 pointer);

// The rotation handle's centre: outward from the frame's bottom-left corner along its
// diagonal.
[[nodiscard]] Vec2 rotation_handle_center(const SelectionFrame& frame, float zoom);

// The pointer is on the rotation handle of the selection's frame, when it offers one.
[[nodiscard]] bool hit_test_rotation_handle(ToolContext& context, Vec2 pointer);

// A plugin handle under the pointer: any handle of the single selected element (then one
// of its members' pickable handles), else the topmost pickable handle of an unselected
// element near the pointer or of one member of each selected group.
[[nodiscard]] std::optional<std::pair<EntityId, HandleHit>> pick_handle(ToolContext& context, Vec2 pointer);

}  // namespace varkel_editor::host::handles
