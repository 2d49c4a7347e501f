#pragma once
// Connector labels kept readable, once a frame after the plugins' world updates: each label's
// text stands on its line, upright or turned along it, as wide as its text needs; its own line
// is left out around it (LineGap) and so is every other line passing under it (LineGapList).
// Labels whose text is gone are removed, a label text that lost its line is given back to it.
// Incremental: only the lines this frame touched and those near their labels are visited, and
// a label being dragged carries its text and every gap with it before the drag is committed.
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/dirty.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/spatial/index.hpp>
#include <varkel_core/systems/world_system.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line/label_geometry.hpp>

namespace varkel_plugin_line::label_gaps {

using label_geometry::LabelRegion;
using varkel_core::Vec2;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// A world resource: the label regions of the last gap pass, by line.
struct LineLabelRegionCache {
  std::unordered_map<EntityId, LabelRegion> regions;
};

// A label being dragged along its line: the line and the pointer (world).
struct LabelDrag {
  EntityId line;
  Vec2 point;
};

// The lines that take gaps (drawn lines, no derived or shape outlines) and their board boxes
// grown by 2, kept from pass to pass and brought up to date from the changes each pass sees.
class GapLines {
 public:
  void refresh(const VoskWorld& world);
  [[nodiscard]] bool contains(EntityId e) const { return members_.contains(e); }
  // In storage order.
  [[nodiscard]] const std::vector<EntityId>& lines() const { return lines_; }
  [[nodiscard]] std::vector<EntityId> query(const varkel_core::components::BoundingBox& box) const;

 private:
  void rebuild(const VoskWorld& world);

  bool stale_ = true;
  std::vector<EntityId> lines_;
  varkel_core::dirty::EntitySet members_;
  varkel_core::spatial::index::SpatialIndex index_;
};

// One gap pass. The previewed text keeps the transform its preview gives it. `lines`, kept by
// the caller from pass to pass, spares gathering the lines each time.
void update_line_label_gaps_preserving_preview_text(VoskWorld& world, std::optional<EntityId> previewed_text,
                                                    std::optional<LabelDrag> drag, GapLines* lines = nullptr);

// The gaps other lines' labels cut into `line`, from `regions`; stored only when they changed.
void apply_cross_line_label_gaps(VoskWorld& world, EntityId line, std::span<const LabelRegion> regions);

// The label text's box fitted to its text (20 to 250 wide); its width afterwards, 0 without a
// text box.
float fit_label_width(VoskWorld& world, EntityId text);

class LineLabelGapSystem final : public varkel_core::systems::WorldSystem {
 public:
  void update(VoskWorld& world, varkel_core::preview::PreviewState& preview) override;

 private:
  GapLines lines_;
};

}  // namespace varkel_plugin_line::label_gaps
