#pragma once
// The controls of a selected table while the pointer is near it: round "+" buttons on the grid
// lines of the hovered row and column, and a pill with three dots beside the table for
// selecting a whole row or column. They are ordinary board entities with a click action that
// the application answers ("table_add_column", "table_add_row", "table_select_column",
// "table_select_row", each with "table_id").
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/systems/world_system.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_table::hover {

using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;

// In screen pixels: how far around the table the pointer counts as near it, the round
// buttons' diameter, the smallest track on screen that gets them, and the pills' sides.
inline constexpr float kHoverZone = 46.0f;
inline constexpr float kAddButton = 17.0f;
inline constexpr float kMinColumnOnScreen = 44.0f;
inline constexpr float kMinRowOnScreen = 34.0f;
inline constexpr float kPillLong = 26.0f;
inline constexpr float kColumnPillShort = 16.0f;
inline constexpr float kRowPillShort = 13.0f;

// What the buttons on show were built for; they are rebuilt only when it changes. Lengths are
// in half screen pixels, the zoom in 1/512 steps.
struct HoverControlsKey {
  std::optional<std::uint64_t> col;
  std::optional<std::uint64_t> row;
  EntityId table;
  std::int64_t zoom = 0;
  std::int64_t origin_x = 0;
  std::int64_t origin_y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool in_zone = false;
  bool col_add = false;
  bool row_add = false;
  friend bool operator==(const HoverControlsKey&, const HoverControlsKey&) = default;
};

// The grid as the cells show it now; boundary i is the grid line before track i (i may be the
// number of tracks: the far outer line).
struct GridLayout {
  std::vector<float> col_widths;
  std::vector<float> row_heights;
  float origin_x = 0.0f;
  float origin_y = 0.0f;
  [[nodiscard]] float col_boundary_x(std::size_t i) const;
  [[nodiscard]] float row_boundary_y(std::size_t i) const;
};

// A button of the table at (x, y), width x height in world units, with its click action.
EntityId spawn_pill(VoskWorld& world, EntityId table, std::string_view kind, varkel_base::json::Json payload, float x,
                    float y, float width, float height, float zoom);
// One bar of the plus glyph, centred on the button.
void add_bar(VoskWorld& world, EntityId button, float width, float height);
// The three dots, along y when vertical.
void add_dots(VoskWorld& world, EntityId button, bool vertical, float zoom);

class TableHoverSystem final : public varkel_core::systems::WorldSystem {
 public:
  void update(VoskWorld& world, PreviewState& preview) override;

  // The buttons on show, in the order built (column add, row add, column pill, row pill).
  [[nodiscard]] const std::vector<EntityId>& controls() const { return controls_; }
  // Every button despawned with its glyph, and forgotten.
  void despawn_controls(VoskWorld& world);

 private:
  // The grid of the selected table, kept until one of its cells (or the table's records)
  // changes, so that a resting pointer costs no pass over the board.
  struct CachedGrid {
    EntityId table;
    GridLayout grid;
    boost::unordered_flat_set<EntityId, std::hash<EntityId>> cells;
    std::uint64_t marks = 0;
  };
  [[nodiscard]] const GridLayout* grid_of(const VoskWorld& world, EntityId table);
  void clear(VoskWorld& world);
  void rebuild(VoskWorld& world, const GridLayout& grid, const HoverControlsKey& key, float zoom);

  std::optional<HoverControlsKey> shown_;
  std::vector<EntityId> controls_;
  std::optional<EntityId> table_;
  std::optional<CachedGrid> cached_;
};

}  // namespace varkel_plugin_table::hover
