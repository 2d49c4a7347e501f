#pragma once
// The board's default tool: presses, drags, releases and keys become selections, moves,
// resizes and rotations, handle edits, marquee and lasso selections, in-place editing,
// nudges and deletes. Its memory between inputs lives in the preview (SelectState); each
// edit it finishes leaves as one "world_commit" event of forward and inverse commands.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_core/input.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_editor/tools/select/select_state.hpp>

namespace varkel_editor::tools::select {

using varkel_core::input::Modifiers;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;
using varkel_core::ui_event::UIEvent;

// A press becomes a drag once the pointer is this far from where it went down.
inline constexpr float kClickDistancePx = 6.0f;
// A hover over an empty selection picks again only after this long.
inline constexpr double kHoverRepickMs = 80.0;

class SelectTool final : public varkel_core::tools::Tool {
 public:
  // The clock must outlive the tool: hover picks, snaps and live previews are timed by it.
  explicit SelectTool(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  [[nodiscard]] std::string_view name() const override;
  [[nodiscard]] std::string_view icon() const override;
  [[nodiscard]] std::optional<std::string_view> shortcut() const override;
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  ToolResponse update(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // "selectionMode", "authorUserId", "authorDisplayName"; values of another type are ignored.
  void apply_options(const Json& options) override;

  [[nodiscard]] bool lasso_mode() const { return lasso_mode_; }
  [[nodiscard]] const std::string& author_user_id() const { return author_user_id_; }
  [[nodiscard]] const std::string& author_display_name() const { return author_display_name_; }
  // The last payload a paste accepted, as the text it came in (a paste then spends the records
  // it read on its new elements instead of copying them); empty until then.
  [[nodiscard]] const std::string& clipboard() const { return clipboard_; }
  void remember_clipboard(std::string_view text) { clipboard_.assign(text); }

  // ---- the press ----
  ToolResponse handle_pointer_down(ToolContext& ctx, SelectState& state, std::uint16_t button, Modifiers modifiers,
                                   Vec2 position, std::uint8_t click_count);
  ToolResponse handle_entity_pick(ToolContext& ctx, SelectState& state, Modifiers modifiers, EntityId entity,
                                  Vec2 position);
  ToolResponse handle_double_click(ToolContext& ctx, SelectState& state);
  // Leaves in-place editing of the innermost element.
  void exit_interactive_mode(ToolContext& ctx, SelectState& state);

  // ---- the release ----
  ToolResponse handle_pointer_up(ToolContext& ctx, SelectState& state, std::uint16_t button, Modifiers modifiers);
  // The members become the selection, kept by the release that follows.
  ToolResponse commit_structured_selection(ToolContext& ctx, SelectState& state, std::vector<EntityId> members);

 private:
  ToolResponse pointer_move(ToolContext& ctx, SelectState& state, const varkel_core::tools::tool_input::PointerMove& move);
  ToolResponse pointer_cancel(ToolContext& ctx, SelectState& state);
  ToolResponse key_down(ToolContext& ctx, SelectState& state, const varkel_core::tools::tool_input::KeyDown& key);
  ToolResponse nudge(ToolContext& ctx, SelectState& state, Vec2 delta);
  void hover(ToolContext& ctx, SelectState& state);
  // A move of the selection from the press position.
  void start_move(ToolContext& ctx, SelectState& state, ToolResponse& response);
  ToolResponse enter_pressed(ToolContext& ctx, SelectState& state, EntityId entity);
  ToolResponse structured_toggle(ToolContext& ctx, SelectState& state, EntityId member, EntityId container);
  ToolResponse structured_range(ToolContext& ctx, SelectState& state, EntityId member, EntityId container);
  ToolResponse finish_handle_edit(ToolContext& ctx, SelectState& state);
  ToolResponse finish_selection(ToolContext& ctx, SelectState& state, Modifiers modifiers);
  ToolResponse finish_transform(ToolContext& ctx, SelectState& state);
  // A press on a target a kind draws on top of elements, answered by its hit area.
  std::optional<ToolResponse> hit_area_press(ToolContext& ctx);
  [[nodiscard]] double now_ms() const { return clock_.now_ms(); }

  const varkel_base::clock::Clock& clock_;
  std::string author_user_id_;
  std::string author_display_name_;
  bool lasso_mode_ = false;
  std::string clipboard_;
};

// ---- what the press, the drag, the keys and the release share ----

// A plugin handle with this flag names its axis in the top byte of its id: 1 horizontal,
// 2 vertical.
inline constexpr std::uint32_t kHandleAxisCursor = 1u << 2;
// "ew-resize" or "ns-resize" for such a handle; none for any other.
[[nodiscard]] std::optional<varkel_core::preview::CursorStyle> axis_cursor(std::uint32_t handle_id,
                                                                           std::uint32_t flags);

// The selection becomes the list, in order, with its frame; answers whether it changed.
bool apply_selection(ToolContext& ctx, std::span<const EntityId> entities);
// One element locked here or held by another user, or a group with a locked member.
[[nodiscard]] bool selection_has_locked(varkel_core::world::VoskWorld& world, std::span<const EntityId> entities);
// Some selected element may be moved.
[[nodiscard]] bool selection_allows_translate(ToolContext& ctx);
// The records a handle edit of the entity may change, as they stand now.
[[nodiscard]] ComponentSnapshot capture_snapshot_components(ToolContext& ctx, EntityId entity);
// The centre of the entity's box on the board; none without a box and a placement.
[[nodiscard]] std::optional<Vec2> structured_member_world_center(const varkel_core::world::VoskWorld& world,
                                                                 EntityId entity);
// The pointer in the element's own unscaled axes from its box's minimum corner.
[[nodiscard]] std::optional<Vec2> local_pos_for_interactive(ToolContext& ctx, EntityId entity);
// True for every "textScroll" event, whether or not it names a live entity.
bool apply_text_scroll_event(varkel_core::world::VoskWorld& world, const UIEvent& event);
// The tool's "world_commit" event: one action of the forward and inverse commands.
[[nodiscard]] UIEvent world_commit_event(std::span<const varkel_core::world_command::WorldCommand> forward,
                                         std::span<const varkel_core::world_command::WorldCommand> inverse);
// Appends the commands that take each entity's snapshotted records from how they stood to how
// they stand now; a record that did not change adds none.
void append_record_changes(ToolContext& ctx, const std::map<EntityId, ComponentSnapshot>& snapshots,
                           std::vector<varkel_core::world_command::WorldCommand>& forward,
                           std::vector<varkel_core::world_command::WorldCommand>& inverse);
// A "set_component" of the entity's "transform" record.
[[nodiscard]] varkel_core::world_command::WorldCommand set_transform_command(EntityId entity,
                                                                             const Transform& transform);
// The "selection" event of the list with the reason.
[[nodiscard]] UIEvent selection_event(ToolContext& ctx, std::span<const EntityId> entities, std::string_view reason);

}  // namespace varkel_editor::tools::select
