#pragma once
// Opening a board: the render host assembled from the plugin bundles and filled with the
// spawn commands of the board's stored snapshot, a default grid when the board has none,
// the board's grid settings and its first view.
#include <memory>
#include <optional>
#include <string>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_editor/host/render_host.hpp>
#include <varkel_editor/plugin_bundle.hpp>
#include <varkel_renderer/runtime/loop.hpp>

namespace varkel_board::load {

using varkel_base::json::Json;
using varkel_editor::host::RenderHost;

// The board record's display settings, handed to the grid plugin.
struct BoardSettings {
  std::string grid_type = "lines";
  std::string background_color = "#f5f5f5";
};

// A camera placement: centre and zoom.
struct View {
  float x = 0.0f;
  float y = 0.0f;
  float zoom = 1.0f;
};

// Spawns the default grid unless the world holds one; its id is a fresh wire id.
void ensure_grid(varkel_core::world::VoskWorld& world, const varkel_core::component_registry::ComponentRegistry& registry);

// The host equipped with the bundles' kinds and tools, drawing through `runtime`. The
// runtime must already hold the bundles' render plugins and late world systems: only the
// GPU loop takes them (see gpu_runtime), and a runtime that draws nothing takes a registry
// without either. The clock must outlive the host.
[[nodiscard]] std::unique_ptr<RenderHost> assemble_host(varkel_editor::plugin_bundle::PluginBundleRegistry bundles,
                                                        std::unique_ptr<varkel_renderer::runtime::loop::RuntimeLoop> runtime,
                                                        const varkel_base::clock::Clock& clock);

// The GPU loop, handed the bundles' render plugins and late world systems.
[[nodiscard]] std::unique_ptr<varkel_renderer::runtime::loop::RuntimeLoop> gpu_runtime(
    varkel_editor::plugin_bundle::PluginBundleRegistry& bundles, const varkel_base::clock::Clock& clock);

// Whether a board without a grid of its own is given the default one.
enum class DefaultGrid : std::uint8_t { Add, None };

// A snapshot entity the world refused: its wire id and why.
struct SpawnFailure {
  std::uint64_t id = 0;
  varkel_core::world_command::CommandError error;
};

// The refusal with what it was on: "component shape-element.fill: ParseError(\"...\")", or the
// error alone when no record is to blame.
[[nodiscard]] std::string describe(const SpawnFailure& failure);

// Spawns the entities of a stored snapshot {"entities": [{"id": N, "components": [...]}]}
// into the host's world, referenced entities first; an entry of another shape is skipped
// (logged). The world is marked changed throughout. A refused entity does not stop the
// others; the refusals are returned in the order they happened.
[[nodiscard]] std::vector<SpawnFailure> load_snapshot(RenderHost& host, Json snapshot, DefaultGrid grid);

// Spawns the commands as load_snapshot does its snapshot's (a default grid first when
// asked), then marks the world changed throughout.
[[nodiscard]] std::vector<SpawnFailure> load_commands(RenderHost& host,
                                                      std::vector<varkel_core::world_command::WorldCommand> commands,
                                                      DefaultGrid grid);

// An opened board and the snapshot entities its world refused.
struct LoadedBoard {
  std::unique_ptr<RenderHost> host;
  std::vector<SpawnFailure> refused;
};

// The host of a board with nothing spawned yet, its plugins' pipelines built for `context`
// when there is one. It reads no board: the board's document may be read meanwhile.
[[nodiscard]] std::unique_ptr<RenderHost> open_host(std::optional<varkel_renderer::gpu::GpuContext> context,
                                                    const varkel_base::clock::Clock& clock);

// Spawns a snapshot's commands into the host as load_commands does, a default grid added,
// logs the refusals and hands the grid its settings; returns the refusals.
[[nodiscard]] std::vector<SpawnFailure> fill_board(RenderHost& host,
                                                   std::vector<varkel_core::world_command::WorldCommand> commands,
                                                   const BoardSettings& settings);

// open_host, then fill_board: the host of the board whose snapshot is given, drawn through `context` when there is
// one. The view is left at its defaults: see content_framing.
[[nodiscard]] LoadedBoard load_board(Json snapshot, const BoardSettings& settings,
                                                     std::optional<varkel_renderer::gpu::GpuContext> context,
                                                     const varkel_base::clock::Clock& clock);

// How an image frames a board's content of the given size: all of it, or only its start.
struct Framing {
  View view;
  bool whole = true;
  float content_width = 0.0f;
  float content_height = 0.0f;
};

// The framing of `content` in a viewport of the given size, given the host's fitted view
// `fit` of it. When all of the content fits at that zoom, `fit` itself. Otherwise the
// smallest zoom would only show an illegible middle: the zoom instead fits the content's
// shorter side with the same margin, and the view shows the content from its top-left
// corner along each side that does not fit.
[[nodiscard]] Framing frame_content(const varkel_core::components::BoundingBox& content, float viewport_width,
                                    float viewport_height, View fit);

// The framing of the board's content in the host's viewport; none for a board without
// content or for a viewport under 1 x 1.
[[nodiscard]] std::optional<Framing> content_framing(RenderHost& host);

// Places the camera at once, cancelling any transition, and asks for a frame.
void set_view(RenderHost& host, View view);

}  // namespace varkel_board::load
