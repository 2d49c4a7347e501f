#pragma once
// The "selection" and "selection_update" events: the payload the host builds for a list
// of elements (wire ids, types, bounds, lock state, capabilities, group members), its
// completion with the owning plugin, the plugins' options and screen boxes for the
// toolbar.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/world.hpp>
#include <varkel_renderer/camera.hpp>

namespace varkel_editor::host::selection_payload {

using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::entity::EntityId;
using varkel_core::bounds_provider_registry::BoundsProviderRegistry;
using varkel_core::plugin_registry::RenderPluginRegistry;
using varkel_core::ui_event::UIEvent;
using varkel_core::world::VoskWorld;

// Element rotations above this get screen boxes of their own for the toolbar.
inline constexpr float kScreenRotationThreshold = 0.001f;

// {"min": {"x", "y"}, "max": {"x", "y"}} in world units.
[[nodiscard]] Json bounds_to_json(const BoundingBox& box);
// The same shape in view pixels: the min and max corners mapped, then ordered per axis.
[[nodiscard]] Json bounds_to_screen_json(const varkel_renderer::camera::Camera& camera, const BoundingBox& box);

// The synced id when the world maps one, else the local 64-bit form.
[[nodiscard]] std::uint64_t wire_id_of(const VoskWorld& world, EntityId entity);
// The item fields every builder writes alike: "id", "id_str", "locked" and "capabilities".
[[nodiscard]] Json item_identity(VoskWorld& world, const RenderPluginRegistry* descriptors, EntityId entity);
using TypeOf = std::function<std::optional<std::string>(EntityId)>;
// A group's member objects, each typed by `type_of`; null without GroupMembers.
[[nodiscard]] Json group_members_json(VoskWorld& world, EntityId entity, const TypeOf& type_of);
// The EntityType kind; without one, a group is a plain group (groups::kPlainGroupKind); else none.
[[nodiscard]] std::optional<std::string> own_entity_type(const VoskWorld& world, EntityId entity);

// The EntityType kind, else the id of the owning descriptor, else as own_entity_type.
[[nodiscard]] std::optional<std::string> entity_type_for(VoskWorld& world, const RenderPluginRegistry& descriptors,
                                                         EntityId entity);

// The host's "selection" event: each element's own selection bounds, the frame handed in
// as "overall_bounds".
[[nodiscard]] UIEvent build_selection_event(VoskWorld& world, const BoundsProviderRegistry& bounds,
                                            const RenderPluginRegistry& descriptors,
                                            std::span<const EntityId> entities,
                                            const std::optional<BoundingBox>& frame, std::string_view reason);

}  // namespace varkel_editor::host::selection_payload
