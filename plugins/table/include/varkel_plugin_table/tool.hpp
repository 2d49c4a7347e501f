#pragma once
// The table tool "table" (key B): a primary press places a new table centred on the pointer,
// every row 120 high and every column 220 wide, and hands back to the select tool; asked to
// spawn, it places one at the centre of the view on its next update.
#include <cstdint>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/world_command.hpp>

namespace varkel_plugin_table::tool {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;
using varkel_core::world_command::WorldCommand;

inline constexpr std::string_view kTableTool = "table";
inline constexpr std::uint64_t kDefaultTracks = 3;
inline constexpr std::uint64_t kMaxToolTracks = 12;
inline constexpr float kNewColumnWidth = 220.0f;
inline constexpr float kNewRowHeight = 120.0f;

// The "shape" record of a fresh cell: a white rectangle at opacity 0 with a grey border and
// empty centred text.
[[nodiscard]] Json new_cell_shape_record(float center_x, float center_y, float width, float height);
// The records of a fresh cell of the table at the slot, its box of width x height centred on
// (center_x, center_y).
[[nodiscard]] std::vector<Json> new_cell_records(EntityId table, std::uint64_t row, std::uint64_t col, float center_x,
                                                 float center_y, float width, float height);

// The table, then its cells row by row, each row left to right, on ids reserved now.
[[nodiscard]] std::vector<WorldCommand> build_spawn_commands(std::uint64_t rows, std::uint64_t cols,
                                                             const varkel_core::world::VoskWorld& world, float x,
                                                             float y);

class TableTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return kTableTool; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  ToolResponse update(ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  [[nodiscard]] std::optional<std::string_view> shortcut() const override { return "KeyB"; }
  // "rows" and "cols": missing, invalid or 0 gives 3; above 12 gives 12. "spawn" true asks
  // for a table at the view's centre.
  void apply_options(const Json& options) override;

  [[nodiscard]] std::uint64_t rows() const { return rows_; }
  [[nodiscard]] std::uint64_t cols() const { return cols_; }

 private:
  [[nodiscard]] ToolResponse place(ToolContext& ctx, varkel_core::Vec2 at) const;

  std::uint64_t rows_ = kDefaultTracks;
  std::uint64_t cols_ = kDefaultTracks;
  bool spawn_pending_ = false;
};

}  // namespace varkel_plugin_table::tool
