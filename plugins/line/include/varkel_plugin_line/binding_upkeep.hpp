#pragma once
// Bound connectors kept on their elements, once per frame: while a drag moves the elements
// (against the preview) and after edits are committed. Ends move onto the targets' anchors,
// curves get handles along the side normals, elbows their route, bounds are refreshed and the
// label stays where it was. Outside drags only connectors touched by the frame's changes are
// visited.
#include <optional>
#include <span>

#include <varkel_core/entity.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line/binding_index.hpp>
#include <varkel_plugin_line/ortho_upkeep.hpp>
#include <varkel_plugin_line/reroute.hpp>

namespace varkel_plugin_line::binding_upkeep {

using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;

// The connector whose label handle is being dragged, if any.
[[nodiscard]] std::optional<EntityId> label_drag_line(const PreviewState* preview);

// `dropped`: the connectors a drag that ended this frame touched, visited whatever changed (the
// drag may have left them where its last preview frame had them). `index`, up to date with the
// frame's bindings, spares the pass over every bound connector when the frame's marks tell
// which ones to visit.
void update_line_bindings(VoskWorld& world, const PreviewState* preview, ortho_upkeep::DragRouteCache& cache,
                          const reroute::Router& router, std::span<const EntityId> dropped = {},
                          binding_index::BindingIndex* index = nullptr);

}  // namespace varkel_plugin_line::binding_upkeep
