#pragma once
// Which resize handles a selection offers: the element kinds' answers folded over the
// selection, after the render plugins have had their say.
#include <cstdint>
#include <span>

#include <varkel_core/components/handles.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/tools/tool.hpp>

namespace varkel_editor::host::handle_mode {

using varkel_core::entity::EntityId;
using varkel_core::tools::ToolContext;
using varkel_core::components::handles::HandleMode;

// The first render plugin with an opinion decides; otherwise the elements' own modes when
// they all agree, else all eight handles. A
// single group without a bounds provider of its own answers for its listed members.
[[nodiscard]] HandleMode selection_handle_mode(ToolContext& context, std::span<const EntityId> entities);

}  // namespace varkel_editor::host::handle_mode
