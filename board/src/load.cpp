/*
 * Builds a render host, fills its world with a board's entities and works out the view that frames
 * them. A host is made in a fixed order: the bundles are built, the runtime drains its share of
 * them, and the host takes what remains. Loading turns a snapshot into spawn commands, applies
 * them as one synced batch and returns the refused entities to the caller instead of stopping.
 * Framing is a later step, because it reads the content bounds from the filled world.
 */
#include <varkel_board/load.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include <varkel_base/check.hpp>
#include <varkel_base/log.hpp>
#include <varkel_board/bundle_registry.hpp>
#include <varkel_core/viewport.hpp>
#include <varkel_core/yrs_map/canonical_rollback.hpp>
#include <varkel_plugin_grid/default_grid.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/runtime/loop.hpp>
#include <varkel_editor/tools/laser/laser_tool.hpp>
#include <varkel_editor/tools/select/select_tool.hpp>

namespace varkel_board::load {

namespace world_command = varkel_core::world_command;
using world_command::WorldCommand;

std::unique_ptr<RenderHost> assemble_host(varkel_editor::plugin_bundle::PluginBundleRegistry bundles,
                                          std::unique_ptr<varkel_renderer::runtime::loop::RuntimeLoop> runtime,
                                          const varkel_base::clock::Clock& clock) {
  // Call gpu_runtime on the same bundles first. The host parts have no place for these two lists,
  // so anything still in them here would be lost without a word.
  VARKEL_CHECK(bundles.render_plugins.empty() && bundles.registrar.late_world_systems.empty(),
               "the runtime takes the render plugins and late world systems before the host is assembled");
  varkel_editor::host::RenderHostParts parts;
  parts.runtime = std::move(runtime);
  parts.world_systems = std::move(bundles.registrar.world_systems);
  parts.bounds_providers = std::move(bundles.registrar.bounds);
  // The registry becomes shared and const here, so component types can no longer be registered
  // through the host.
  parts.component_registry = std::make_shared<const varkel_core::component_registry::ComponentRegistry>(
      std::move(bundles.registrar.components));
  parts.descriptors = std::move(bundles.registrar.plugins);
  // The default tool comes first: the shortcut order starts with it.
  auto select = std::make_unique<varkel_editor::tools::select::SelectTool>(clock);
  // A plain pointer beside the owning one, taken before the move empties select. It stays valid
  // because moving a unique_ptr does not move the tool itself.
  parts.select_tool = select.get();
  parts.tools.register_tool(std::move(select));
  parts.tools.register_tool(std::make_unique<varkel_editor::tools::laser::LaserTool>(clock));
  // Bundle tools register after the two built-in ones, in bundle order, which places them later in
  // the shortcut order.
  for (auto& tool : bundles.tools) parts.tools.register_tool(std::move(tool));
  parts.click_answers = std::move(bundles.click_answers);
  return std::make_unique<RenderHost>(std::move(parts), clock);
}

// Takes the bundles by reference because it empties only two of their lists; the caller then moves
// the rest into assemble_host.
std::unique_ptr<varkel_renderer::runtime::loop::RuntimeLoop> gpu_runtime(
    varkel_editor::plugin_bundle::PluginBundleRegistry& bundles, const varkel_base::clock::Clock& clock) {
  auto runtime = std::make_unique<varkel_renderer::runtime::loop::GpuRuntimeLoop>(
      std::make_unique<varkel_renderer::backend::WgpuBackend>(), clock);
  for (auto& plugin : bundles.render_plugins) runtime->register_plugin(std::move(plugin));
  for (auto& system : bundles.registrar.late_world_systems) runtime->add_late_world_system(std::move(system));
  // Moving the elements out leaves the vectors at their old length, full of null pointers.
  // Clearing them is what lets the emptiness check in assemble_host pass.
  bundles.render_plugins.clear();
  bundles.registrar.late_world_systems.clear();
  return runtime;
}

std::string describe(const SpawnFailure& failure) {
  // Null when the failure has some other cause than a component; such a failure is described by
  // its plain error text.
  const auto* component = std::get_if<varkel_core::component_registry::ComponentError>(&failure.error.cause);
  const std::string error = world_command::to_string(failure.error);
  // An unknown type's text is the type already.
  if (component == nullptr || component->component.empty() ||
      component->kind == varkel_core::component_registry::ComponentError::Kind::UnknownType) {
    return error;
  }
  return fmt::format("component {}: {}", component->component, error);
}

std::vector<SpawnFailure> load_snapshot(RenderHost& host, Json snapshot, DefaultGrid grid) {
  return load_commands(host, varkel_core::yrs_map::canonical_rollback::commands_from_snapshot(std::move(snapshot)),
                       grid);
}

// A refused entity does not undo the load: its id and error go into the result, and an empty
// result means that everything was accepted.
std::vector<SpawnFailure> load_commands(RenderHost& host, std::vector<WorldCommand> commands, DefaultGrid grid) {
  std::vector<SpawnFailure> failures;
  for (auto& failure : world_command::apply_synced_batch(host.world, *host.component_registry, std::move(commands),
                                                         world_command::SyncedBatchPath::LoadOrReplay)) {
    failures.push_back({failure.entity.to_bits(), std::move(failure.error)});
  }
  // Has to follow the batch: a grid that came with the board is then found and no second one is
  // added.
  if (grid == DefaultGrid::Add) ensure_grid(host.world, *host.component_registry);
  // Raised even when some or all commands were refused, so the whole world counts as changed after
  // any load.
  host.world.dirty.all_changed = true;
  return failures;
}

void ensure_grid(varkel_core::world::VoskWorld& world, const varkel_core::component_registry::ComponentRegistry& registry) {
  if (varkel_plugin_grid::default_grid::has_grid(world)) return;
  // Minted once the board's own entities are in, so that it is an id none of them holds.
  const auto id = world.mint_wire_id();
  if (!id) return;  // the id space is spent: the board opens without a grid
  const std::vector<WorldCommand> spawn{WorldCommand{world_command::Spawn{*id, varkel_plugin_grid::default_grid::records()}}};
  (void)world_command::apply_synced_batch(world, registry, spawn, world_command::SyncedBatchPath::LoadOrReplay);
}

std::unique_ptr<RenderHost> open_host(std::optional<varkel_renderer::gpu::GpuContext> context,
                                      const varkel_base::clock::Clock& clock) {
  auto bundles = bundle_registry::build_bundle_registry(&clock);
  auto runtime = gpu_runtime(bundles, clock);
  auto host = assemble_host(std::move(bundles), std::move(runtime), clock);
  if (context) {
    // Copied out first, since the context is moved into the host before the log line needs the
    // name.
    const auto backend = context->backend;
    host->set_gpu_context(std::move(*context));
    varkel_base::log::logger("varkel_renderer")
        ->debug("Renderer backend = {}", varkel_renderer::gpu::to_string(backend));
  }
  return host;
}

std::vector<SpawnFailure> fill_board(RenderHost& host, std::vector<WorldCommand> commands, const BoardSettings& settings) {
  // The grid entity is ensured here, while its look is set below through the plugin configuration,
  // not through the entity's records.
  auto refused = load_commands(host, std::move(commands), DefaultGrid::Add);
  // A board of thousands of refused entities describes none of them unless warnings are shown.
  if (const auto log = varkel_base::log::logger("varkel::board::loading"); log->should_log(spdlog::level::warn)) {
    for (const auto& failure : refused) log->warn("apply_command failed on entity {}: {}", failure.id, describe(failure));
  }

  Json grid = Json::object();
  grid["gridType"] = settings.grid_type;
  grid["backgroundColor"] = settings.background_color;
  host.set_plugin_config("grid", grid);
  return refused;
}

LoadedBoard load_board(Json snapshot, const BoardSettings& settings,
                                       std::optional<varkel_renderer::gpu::GpuContext> context,
                                       const varkel_base::clock::Clock& clock) {
  auto host = open_host(std::move(context), clock);
  auto refused = fill_board(
      *host, varkel_core::yrs_map::canonical_rollback::commands_from_snapshot(std::move(snapshot)), settings);
  return {std::move(host), std::move(refused)};
}

// Keeps the given view when the content fits at its zoom on both axes. Otherwise it picks a new
// zoom and decides the position for each axis separately.
Framing frame_content(const varkel_core::components::BoundingBox& content, float viewport_width,
                      float viewport_height, View fit) {
  const auto size = content.size();
  // Compares the length on screen with the viewport, and an exact match fits: 2000 units at zoom
  // 0.5 take 1000 pixels, which fit a viewport of 1000 but not one of 999.
  const auto fits = [&](float zoom, float length, float viewport) { return length * zoom <= viewport; };
  Framing out{fit, true, size.x, size.y};
  if (fits(fit.zoom, size.x, viewport_width) && fits(fit.zoom, size.y, viewport_height)) return out;
  // The margin the fitted view keeps on each side, as a share of the viewport.
  constexpr float kFill = 0.9f;
  constexpr float kMargin = (1.0f - kFill) / 2.0f;
  // The floor of one unit keeps content without width, such as a single point, from dividing by
  // zero: a viewport of 800 then gives 800.
  const float by_width = viewport_width / std::fmax(size.x, 1.0f);
  const float by_height = viewport_height / std::fmax(size.y, 1.0f);
  const float zoom = std::clamp(std::fmax(by_width, by_height) * kFill, varkel_core::viewport::kMinZoom,
                                varkel_core::viewport::kMaxZoom);
  const auto centre = content.center();
  // Gives the view's centre on one axis. An axis that fits is centred; one that does not shows its
  // start, set in by the margin. With viewport 1000, zoom 0.5 and min 0 the centre is 0.45 * 1000
  // / 0.5 = 900; the view spans 2000 units, so its edge lies at -100, which is 50 pixels or 5%
  // before the content.
  const auto from_start = [&](float min, float middle, float length, float viewport) {
    return fits(zoom, length, viewport) ? middle : min + (0.5f - kMargin) * viewport / zoom;
  };
  out.whole = false;
  out.view = View{from_start(content.min.x, centre.x, size.x, viewport_width),
                  from_start(content.min.y, centre.y, size.y, viewport_height), zoom};
  return out;
}

// Empty when the runtime reports no bounds or the host has no content view. The viewport is read
// from the host, so resize the host before asking.
std::optional<Framing> content_framing(RenderHost& host) {
  const auto bounds = host.runtime->content_bounds(host.world);
  const auto fit = host.content_view();
  if (!bounds || !fit) return std::nullopt;
  const auto& viewport = host.camera_rig.viewport;
  return frame_content(*bounds, viewport.width, viewport.height, View{fit->x, fit->y, fit->zoom});
}

void set_view(RenderHost& host, View view) { host.set_view({view.x, view.y, view.zoom}); }

}  // namespace varkel_board::load
