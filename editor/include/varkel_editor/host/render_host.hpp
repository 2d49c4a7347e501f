#pragma once
// The board engine as one open board's session drives it: once per drawn frame it advances
// the clock and the camera, runs the active tool and the world systems, refreshes the
// z-order, draws through the runtime loop, commits debounced edits and hands the frame's
// host events to the application's callback. Between frames it moves the camera, resizes,
// switches tools and configures plugins; these only ask for a frame, never draw.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/input.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/systems/world_system.hpp>
#include <varkel_core/systems/z_order.hpp>
#include <varkel_core/tools/tool_input.hpp>
#include <varkel_core/tools/tool_manager.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/viewport.hpp>
#include <varkel_core/world.hpp>
#include <varkel_gpu/handle.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_editor/host/camera_rig.hpp>
#include <varkel_editor/host/click_answers.hpp>
#include <varkel_editor/host/commits.hpp>
#include <varkel_editor/host/event_hub.hpp>
#include <varkel_editor/host/history_action.hpp>
#include <varkel_editor/host/history_replay.hpp>
#include <varkel_editor/host/host_event.hpp>
#include <varkel_editor/host/presence.hpp>
#include <varkel_editor/host/selection_reporter.hpp>
#include <varkel_renderer/runtime/loop.hpp>
#include <varkel_renderer/runtime/render_item.hpp>

namespace varkel_editor::tools::select {
class SelectTool;
}

namespace varkel_editor::host {

using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::preview::PreviewState;
using varkel_core::ui_event::UIEvent;

// What a board's loader assembles from the plugin bundles before the host exists.
struct RenderHostParts {
  std::unique_ptr<varkel_renderer::runtime::loop::RuntimeLoop> runtime;
  std::vector<std::unique_ptr<varkel_core::systems::WorldSystem>> world_systems;
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds_providers;
  std::shared_ptr<const varkel_core::component_registry::ComponentRegistry> component_registry;
  varkel_core::plugin_registry::RenderPluginRegistry descriptors;
  varkel_core::tools::ToolManager tools;
  click_answers::ClickAnswers click_answers;
  // The board's own select tool among `tools`, for the paths that need it as itself (the
  // clipboard); null when the board has none.
  tools::select::SelectTool* select_tool = nullptr;
};

class RenderHost {
 public:
  // Registers the group bounds provider, activates "select" when no tool is active and
  // announces the tool, and sizes the view to 1280 x 720 at scale 1. The clock must
  // outlive the host.
  RenderHost(RenderHostParts parts, const varkel_base::clock::Clock& clock);
  // Commits every pending debounced edit first, so that closing a board loses none.
  ~RenderHost();
  RenderHost(const RenderHost&) = delete;
  RenderHost& operator=(const RenderHost&) = delete;

  // Gives the runtime's back end its context, initialises the plugins that support it, in
  // order, and sizes them to the context.
  void set_gpu_context(varkel_renderer::gpu::GpuContext context);

  // One frame of board time, drawn into the target (device pixels).
  varkel_renderer::runtime::RenderFrame render_to_texture(const varkel_gpu::Texture& target, std::uint32_t width,
                                         std::uint32_t height);

  // One input of the board surface: camera moves for the secondary button and the wheel,
  // tool shortcuts, then the active tool, whose answer is applied at once; the events it
  // caused are flushed before returning.
  void input(varkel_core::input::InputEvent event);

  // Runs a tool's answer through the commit pipeline, then focuses the camera, announces
  // a tool change and asks for a frame as the answer wants.
  void handle_tool_response(varkel_core::tools::ToolResponse response);
  // The application's edits as one commit, then a "selection_update"; asks for a frame.
  void apply_world_commands(std::span<const varkel_core::world_command::WorldCommand> commands);

  // ---- host events ----
  // Queues an event raised by name as its record; see emit_event.
  void emit_ui_event(UIEvent event);
  // Queues an event: a selection completed for the application, a commit with its
  // document mutations and wire ids.
  void emit_event(host_event::HostEvent event);
  void flush_ui_events();
  // A "selection" event for the current selection, when there is one.
  void emit_selection_event_for_current(std::string_view reason);
  // A "selection_update" event for the current selection, when there is one.
  void emit_selection_update_for_current(std::string_view reason);
  // Commits every pending debounced edit now, emits its "world_commit" and flushes the
  // events: called before anything that must see every edit complete (deactivating or
  // closing the board, undo and redo, copy, export).
  void commit_pending_edits();

  // ---- undo and redo ----
  // Applies an entry of the host's own history in the direction and reports the replay as
  // a new commit, delivered at once and kept out of the history, then the selection that
  // remains; answers whether anything was applied. Nothing without a component registry.
  bool replay_history(std::span<const history_action::HistoryAction> entry, history_replay::Direction direction);
  // The application's undo and redo for a board without a canonical replica, after every
  // pending edit is committed: the newest entry of the stack is replayed and moves to the
  // other stack, or stays when nothing was applied. A redone entry joins the undo stack
  // without the trim to its limit, and the redo stack keeps its other entries. Both answer
  // whether an entry was applied.
  bool undo();
  bool redo();
  // The "world_commit" of a step through the canonical replica's own history (or a text
  // edit committed through it), with the next client event id; returned, not queued.
  [[nodiscard]] UIEvent canonical_history_event(std::span<const Json> actions,
                                                std::span<const varkel_core::yrs_map::mutation::YrsMutation> mutations,
                                                std::string_view intent);
  // Selects the entities of the wire ids that resolve, in order.
  void restore_canonical_selection(std::span<const std::uint64_t> wire_ids);

  // ---- arrange commands on the selection ----
  // Groups the selection; the group becomes the selection and its action leaves with the
  // next frame's commit.
  void group_selection();
  // Dissolves the selected unlocked groups; their members and what stayed become the
  // selection, and the action leaves with the next frame's commit.
  void ungroup_selection();
  // "left", "center-h", "right", "top", "center-v", "bottom", "distribute-h" or
  // "distribute-v"; the commit is delivered at once. Any other text does nothing.
  void align_selection(std::string_view action);
  // Forward for a step of 1 or more, backward for a negative one, no move for 0.
  void nudge_selection_z_index(std::int32_t step);

  // ---- other users ----
  // The board session hands each presence message of another user to both, laser first.
  void apply_remote_laser(const std::string& user_id, const Json& payload);
  void apply_remote_preview(const std::string& user_id, Json payload);
  // The application's switch for other users' cursors: the list, or an empty one, at once.
  void set_remote_cursors_visible(bool visible);

  // ---- camera, size, tools, configuration ----
  void pan_to_viewport(float x, float y, float zoom);
  // Shows the world box in 82 % of the view.
  void focus_bounds(const BoundingBox& box);
  // Shows the element: its world box, else (a group) the union of its live members' boxes;
  // a group without a stored box is given one first. Nothing when there is no box at all.
  void focus_entity(varkel_core::entity::EntityId entity);
  // Places the camera at once, cancelling any transition, and asks for a frame.
  void set_view(camera_rig::Placement placement);
  // The placement that shows the content with a margin (fit x 0.9 in [0.02, 4]); none for a
  // board without content or for a view under 1 x 1.
  [[nodiscard]] std::optional<camera_rig::Placement> content_view() const;
  // Logical size, device size (a zero side counts as 1) and device pixels per logical pixel.
  void resize(std::uint32_t width, std::uint32_t height, std::uint32_t physical_width, std::uint32_t physical_height,
              float scale_factor);
  void set_tool(std::string_view name, const Json& options);
  // Emits "tool" once per change of the active tool, however it changed.
  void maybe_emit_active_tool();
  void set_plugin_config(const std::string& plugin_id, const Json& config);
  // The colour behind the board: the back end's clear colour and every plugin's, those that
  // draw it updated on the next frame.
  void set_background(WGPUColor colour);
  // Texts shown or hidden under privacy mode, the whole board drawn again.
  void set_privacy_mode(bool enabled);
  void emit_viewport(bool interactive);
  void remove_despawned_from_selection();

  // ---- frame requests: flags the board session reads and clears once per frame ----
  void request_render() { render_requested = true; }
  // The request is made at once; the board session keeps drawing for a while after it.
  void request_render_with_delay(double delay_ms);
  [[nodiscard]] bool needs_continuous_update() const;

  [[nodiscard]] PreviewState& preview() { return tools.preview(); }
  [[nodiscard]] const varkel_base::clock::Clock& clock() const { return clock_; }

  // ---- the record ----
  varkel_core::systems::z_order::ZOrderSystem z_order;
  std::unique_ptr<varkel_renderer::runtime::loop::RuntimeLoop> runtime;
  std::vector<std::unique_ptr<varkel_core::systems::WorldSystem>> world_systems;
  varkel_core::world::VoskWorld world;
  event_hub::EventCallback event_callback;
  // Whether the application takes the "selection" and "selection_update" events of the
  // current selection. One that reads the selection through selection_snapshot instead turns
  // this off, and the host then neither builds nor queues them: a toolbar command on many
  // selected elements would otherwise complete each one's options for nobody.
  bool announces_selection = true;
  std::shared_ptr<const varkel_core::bounds_provider_registry::BoundsProviderRegistry> bounds_providers;
  std::shared_ptr<const varkel_core::component_registry::ComponentRegistry> component_registry;
  varkel_core::plugin_registry::RenderPluginRegistry descriptors;
  // Holds the preview shared with the tools.
  varkel_core::tools::ToolManager tools;
  // What each kind answers to the click actions of its elements.
  click_answers::ClickAnswers click_answers;
  // Owned by `tools`; see RenderHostParts.
  tools::select::SelectTool* select_tool = nullptr;
  varkel_core::tools::tool_input::InputState input_state;
  std::string last_emitted_tool;
  varkel_core::preview::CursorStyle cursor;
  // The parts, each built from the members declared above it.
  // The only writer of the camera.
  camera_rig::CameraRig camera_rig{world, input_state};
  selection_reporter::SelectionReporter selection;
  // Tool answers, commits, wire ids, the event queue and the undo history.
  commits::CommitPipeline commits;
  // Other users' previews, cursors, lasers and locks.
  presence::RemotePresence presence;
  std::array<std::uint32_t, 2> physical_size{1, 1};
  float scale_factor = 1.0f;
  double last_frame_ms = 0.0;
  double last_hover_dispatch_ms = 0.0;
  bool toolbar_hidden = false;
  bool render_requested = true;

 private:
  void run_tool_update();
  void register_spawn_mappings();
  void announce_interactive_changes();
  void commit_world_commit_payload();

  const varkel_base::clock::Clock& clock_;
};

}  // namespace varkel_editor::host
