#include <varkel_board/load.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <varkel_base/log.hpp>
#include <varkel_board/bundle_registry.hpp>
#include <varkel_core/yrs_map/canonical_rollback.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/host/commits.hpp>
#include <varkel_renderer/host/id_translation.hpp>
#include <varkel_renderer/host/selection_payload.hpp>
#include <varkel_renderer/runtime/loop.hpp>

namespace varkel_board::load {

namespace {

namespace world_command = varkel_core::world_command;
using world_command::WorldCommand;

// Covers any board: drawn behind everything.
Json default_grid_components() {
  return Json::parse(R"([{"type": "grid"}, {"type": "bounds", "size": [10000000.0, 10000000.0]},
                         {"type": "layer.back"}])");
}

bool has_grid(const WorldCommand& command) {
  const auto* spawn = std::get_if<world_command::Spawn>(&command.value);
  return spawn != nullptr && std::ranges::any_of(spawn->components, [](const Json& record) {
           return record.is_object() && record.value("type", Json()) == "grid";
         });
}

varkel_renderer::host::RenderHostParts parts_from(bundle_registry::PluginBundleRegistry bundles,
                                                  const varkel_base::clock::Clock& clock) {
  namespace host = varkel_renderer::host;
  auto runtime = std::make_unique<varkel_renderer::runtime::loop::GpuRuntimeLoop>(
      std::make_unique<varkel_renderer::backend::WgpuBackend>(), clock);
  for (auto& plugin : bundles.render_plugins) runtime->register_plugin(std::move(plugin));
  for (auto& system : bundles.registrar.late_world_systems) runtime->add_late_world_system(std::move(system));

  host::RenderHostParts parts;
  parts.runtime = std::move(runtime);
  parts.world_systems = std::move(bundles.registrar.world_systems);
  parts.bounds_providers = std::move(bundles.registrar.bounds);
  parts.component_registry = std::make_shared<const varkel_core::component_registry::ComponentRegistry>(
      std::move(bundles.registrar.components));
  parts.descriptors = std::move(bundles.registrar.plugins);
  for (auto& tool : bundles.tools) parts.tools.register_tool(std::move(tool));
  parts.tool_responses = std::make_unique<host::commits::HostToolResponses>();
  parts.selection_events = std::make_unique<host::selection_payload::HostSelectionEvents>();
  parts.synced_ids = std::make_unique<host::id_translation::HostSyncedIds>();
  return parts;
}

}  // namespace

void ensure_grid(varkel_core::world::VoskWorld& world, std::vector<WorldCommand>& commands) {
  if (std::ranges::any_of(commands, has_grid)) return;
  std::set<std::uint64_t> taken;
  for (const WorldCommand& command : commands) taken.insert(command.entity().to_bits());
  std::optional<varkel_core::entity::EntityId> id;
  while (!id || taken.contains(id->to_bits())) {
    auto minted = world.mint_wire_id();
    if (!minted) return;  // the id space is spent: the board opens without a grid
    id = *minted;
  }
  world_command::Spawn spawn{*id, {}};
  for (const Json& record : default_grid_components()) spawn.components.push_back(record);
  commands.insert(commands.begin(), WorldCommand{std::move(spawn)});
}

std::unique_ptr<RenderHost> load_board(const Json& snapshot, const BoardSettings& settings,
                                       std::optional<varkel_renderer::gpu::GpuContext> context,
                                       const varkel_base::clock::Clock& clock) {
  auto host = std::make_unique<RenderHost>(parts_from(bundle_registry::build_bundle_registry(), clock), clock);
  if (context) {
    const auto backend = context->backend;
    host->set_gpu_context(std::move(*context));
    varkel_base::log::logger("varkel_renderer")
        ->debug("Renderer backend = {}", varkel_renderer::gpu::to_string(backend));
  }

  std::vector<WorldCommand> commands = varkel_core::yrs_map::canonical_rollback::commands_from_snapshot(snapshot);
  ensure_grid(host->world, commands);
  const auto failures = world_command::apply_synced_batch(host->world, *host->component_registry, commands,
                                                          world_command::SyncedBatchPath::LoadOrReplay);
  for (const auto& failure : failures) {
    varkel_base::log::logger("varkel::board::loading")
        ->warn("apply_command failed: {}", world_command::to_string(failure.error));
  }
  host->world.dirty.all_changed = true;

  Json grid = Json::object();
  grid["gridType"] = settings.grid_type;
  grid["backgroundColor"] = settings.background_color;
  host->set_plugin_config("grid", grid);
  return host;
}

std::optional<View> content_view(RenderHost& host) {
  auto* loop = dynamic_cast<varkel_renderer::runtime::loop::GpuRuntimeLoop*>(host.runtime.get());
  if (loop == nullptr) return std::nullopt;
  const auto bounds = loop->runtime().compute_export_bounds(host.world);
  if (!bounds || host.viewport.width < 1.0f || host.viewport.height < 1.0f) return std::nullopt;
  const auto size = bounds->size();
  const float by_width = host.viewport.width / std::fmax(size.x, 1.0f);
  const float by_height = host.viewport.height / std::fmax(size.y, 1.0f);
  float zoom = std::fmin(by_width, by_height);
  if (std::isnan(zoom)) zoom = by_width;
  zoom = std::clamp(zoom * 0.9f, varkel_core::viewport::kMinZoom, varkel_core::viewport::kMaxZoom);
  const auto centre = bounds->center();
  return View{centre.x, centre.y, zoom};
}

void set_view(RenderHost& host, View view) {
  host.viewport.easing.reset();
  host.viewport.x = view.x;
  host.viewport.y = view.y;
  host.viewport.zoom = view.zoom;
  host.camera.centre_x = view.x;
  host.camera.centre_y = view.y;
  host.camera.zoom = view.zoom;
  host.input_state.camera_position = {view.x, view.y};
  host.input_state.zoom = view.zoom;
  host.request_render();
}

}  // namespace varkel_board::load
