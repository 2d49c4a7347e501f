#pragma once
// The eraser "eraser" (key E): while the primary button is held, every pen, highlighter or
// freehand stroke the pointer passes within 8 screen pixels of is marked; on release the
// marked strokes are despawned in one response, one edit. Locked strokes, and strokes another
// user holds locked, are never marked. A fading trail follows the pointer, and a ring shows
// the eraser's reach while it is not erasing.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_core/spatial/index.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/world_command.hpp>

namespace varkel_plugin_eraser::tool {

using varkel_core::Vec2;
using varkel_core::entity::EntityId;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

inline constexpr std::string_view kEraserTool = "eraser";
// The eraser's reach on screen, in pixels.
inline constexpr float kRadiusPx = 8.0f;
// How long a trail segment lives.
inline constexpr double kTrailMs = 250.0;
// A move needing more marks than this is a jump (no hand drags that far between two events):
// it is marked at its end only.
inline constexpr std::size_t kMaxMarksPerMove = 4096;
// How soon an eraser with a trail wants its next update.
inline constexpr double kRedrawAfterMs = 30.0;

// The eraser's radius in world units: 8 screen pixels, the zoom floored at 0.01.
[[nodiscard]] float radius(float zoom);
// Where a move from l to c is marked: evenly along it at most 0.75 r apart, both ends
// included; a jump needing more than kMaxMarksPerMove marks only at c.
[[nodiscard]] std::vector<Vec2> move_marks(Vec2 l, Vec2 c, float r);

struct TrailSegment {
  Vec2 start;
  Vec2 end;
  double time_ms = 0.0;
};

class EraserTool final : public varkel_core::tools::Tool {
 public:
  // The clock must outlive the tool: it times the trail.
  explicit EraserTool(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  [[nodiscard]] std::string_view name() const override { return kEraserTool; }
  [[nodiscard]] std::string_view icon() const override { return "eraser"; }
  [[nodiscard]] std::optional<std::string_view> shortcut() const override { return "KeyE"; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  // Fades the trail and keeps asking for updates while any of it is left.
  ToolResponse update(ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;

  // Marks the pen, highlighter and freehand strokes within r of the world point p, in that
  // order of kinds.
  void mark_entities_at_point(ToolContext& ctx, Vec2 p, float r);
  // Drops trail segments 250 ms old or older.
  void cleanup_old_trail();
  // The trail's segments while younger than 243.75 ms, and the ring at c while not erasing.
  void update_overlays(varkel_core::preview::PreviewState& preview, Vec2 c) const;
  void clear_state();
  // One despawn per marked stroke, in the order they were first marked; the marks are dropped.
  [[nodiscard]] std::vector<varkel_core::world_command::WorldCommand> take_despawn_commands();

  [[nodiscard]] const std::vector<EntityId>& marked() const { return marked_; }
  [[nodiscard]] const std::vector<TrailSegment>& trail() const { return trail_; }
  [[nodiscard]] bool erasing() const { return erasing_; }

 private:
  // The strokes' world boxes, built again when the world has changed since.
  void refresh_index(ToolContext& ctx);
  [[nodiscard]] bool touches(ToolContext& ctx, EntityId entity, Vec2 p, float r) const;
  void mark(EntityId entity);
  // Marks along the move from the last point to c, and lays the trail segment.
  void mark_move(ToolContext& ctx, Vec2 c, float r);

  const varkel_base::clock::Clock& clock_;
  std::vector<TrailSegment> trail_;
  std::vector<EntityId> marked_;
  std::unordered_set<EntityId, std::hash<EntityId>> marked_set_;
  std::optional<Vec2> last_point_;
  bool erasing_ = false;
  varkel_core::spatial::index::SpatialIndex strokes_;
  const varkel_core::world::VoskWorld* indexed_world_ = nullptr;
  std::optional<std::uint64_t> indexed_version_;
};

}  // namespace varkel_plugin_eraser::tool
