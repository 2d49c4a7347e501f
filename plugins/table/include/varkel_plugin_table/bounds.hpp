#pragma once
// The table kind's answers to the select tool. Two instances: the table moves and resizes as
// a whole (every track at least 40); a cell offers no resize handles of its own, but the grid
// lines of its table are handles that drag a row or column boundary with a live preview, and
// its text is edited in place through the text box provider, the arrow keys moving on to the
// neighbouring cell.
#include <cstdint>
#include <optional>
#include <string_view>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_plugin_table/grid.hpp>
#include <varkel_plugin_text/inline_text.hpp>

namespace varkel_plugin_table::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::components::bounds_provider::ChildTransforms;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::HandleHit;
using varkel_core::components::bounds_provider::HandleMode;
using varkel_core::components::bounds_provider::InlineText;
using varkel_core::components::bounds_provider::KeyInput;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::preview::PreviewState;

// ---- grid-line handle ids: axis in bits 24-31, the leading outer line in bit 16, the track
// index in bits 0-15 ----
inline constexpr std::uint32_t kColumnAxis = 1;
inline constexpr std::uint32_t kRowAxis = 2;
inline constexpr std::uint32_t kLeadingLine = 1u << 16;
// The select tool's kinds of a vertical and a horizontal line; both may be picked while the
// whole table is the selection.
inline constexpr std::uint32_t kVerticalLineKind = 13;
inline constexpr std::uint32_t kHorizontalLineKind = 15;

[[nodiscard]] constexpr std::uint32_t table_handle_id(std::uint32_t axis, bool leading, std::uint32_t index) {
  return (axis << 24) | (leading ? kLeadingLine : 0u) | (index & 0xFFFFu);
}

// What the last preview of a grid-line drag was for.
inline constexpr std::string_view kResizePreviewKey = "table.resize.preview";
struct TableResizePreviewState {
  EntityId table;
  std::uint32_t handle = 0;
  float pointer_x = 0.0f;
  float pointer_y = 0.0f;
};

// A grid-line drag applied to the layout: the line follows the pointer, no track below 40;
// the leading line keeps the far edge where it is. False when the id names no track.
bool apply_grid_line_drag(grid::TableLayout& layout, std::uint32_t handle, Vec2 pointer);

enum class Instance : std::uint8_t { Table, Cell };

// A cell's text box, fitted to the cell before each edit begins; arrow keys at the text's
// boundary move editing to the neighbouring cell. Typing records the cell's "shape" record.
class CellText final : public varkel_plugin_text::inline_text::TextBoxInlineText {
 public:
  explicit CellText(const varkel_base::clock::Clock& clock)
      : TextBoxInlineText(clock, "shape", {.drag_selection = true, .host_text = true}) {}

  void enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const override;
  void handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                           std::optional<Vec2> world_point) const override;
  // The cell in the direction of the arrow, past the cell's own span.
  [[nodiscard]] std::optional<EntityId> neighbor_entity(const VoskWorld& world, EntityId entity,
                                                        std::string_view arrow) const override;
  bool begin_edit_seeded(VoskWorld& world, EntityId entity, std::optional<std::string> seed) const override;
};

class TableBoundsProvider final : public BoundsProvider {
 public:
  TableBoundsProvider(Instance instance, const varkel_base::clock::Clock& clock)
      : is_table_(instance == Instance::Table), text_(clock) {}

  [[nodiscard]] bool hit_test_geometry(const Transform& transform, const BoundingBox& local, const VoskWorld& world,
                                       EntityId entity, Vec2 point, float zoom) const override;
  [[nodiscard]] std::optional<HandleHit> hit_test_handle(const Transform& transform, const BoundingBox& local,
                                                         const VoskWorld& world, EntityId entity, Vec2 point,
                                                         float zoom) const override;
  bool apply_handle_edit(std::uint32_t handle, VoskWorld& world, EntityId entity, PreviewState& preview,
                         Vec2 point) const override;
  Vec2 preview_handle_edit(std::uint32_t handle, const VoskWorld& world, EntityId entity, PreviewState& preview,
                           Vec2 point, float third) const override;

  [[nodiscard]] std::optional<EntityId> structured_selection_container(const VoskWorld& world,
                                                                       EntityId entity) const override;
  [[nodiscard]] std::vector<EntityId> structured_selection_members_in_rect(const VoskWorld& world, EntityId entity,
                                                                           const BoundingBox& rect) const override;
  [[nodiscard]] std::vector<EntityId> handle_edit_related_entities(const VoskWorld& world,
                                                                   EntityId entity) const override;
  [[nodiscard]] bool allow_translate(const VoskWorld& /*world*/, EntityId /*entity*/) const override { return is_table_; }
  [[nodiscard]] bool allow_resize_transform(const VoskWorld& /*world*/, EntityId /*entity*/) const override {
    return is_table_;
  }
  [[nodiscard]] bool include_in_multi_selection_frame(const VoskWorld& /*world*/, EntityId /*entity*/) const override {
    return is_table_;
  }

  // All handles on a table, none on a cell.
  [[nodiscard]] HandleMode resize_handle_mode() const override {
    return is_table_ ? HandleMode::CornersAndEdges : HandleMode::None;
  }
  [[nodiscard]] bool uses_dimension_resize() const override { return true; }
  [[nodiscard]] bool uses_dimension_resize_axis(ResizeAxis /*axis*/) const override { return true; }
  // A table scales its tracks; a cell alone takes the size, at least 40 x 40.
  bool apply_dimension_resize(VoskWorld& world, EntityId entity, float width, float height) const override;
  bool apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world, EntityId entity) const override;
  bool apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis axis, VoskWorld& world,
                                   EntityId entity) const override;

  [[nodiscard]] ComponentTypes handle_edit_snapshot_components() const override;
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(TransformGesture gesture) const override;
  // A cell's text box is edited in place; the table itself is not.
  [[nodiscard]] const InlineText* inline_text() const override { return is_table_ ? nullptr : &text_; }
  // The texts of the cells stay where their alignment puts them while the cells stretch.
  [[nodiscard]] std::optional<ChildTransforms> get_child_preview_transforms(const VoskWorld& world, EntityId entity,
                                                                            std::uint32_t handle,
                                                                            Vec2 point) const override;

 private:
  bool is_table_;
  CellText text_;
};

}  // namespace varkel_plugin_table::bounds
