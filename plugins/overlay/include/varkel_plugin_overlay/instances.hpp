#pragma once
// The editor chrome as GPU records: every overlay primitive becomes instances of one unit
// quad (lines, circles, filled rectangles), the rotate handle an icon rectangle, and laser
// trails one triangle-list ribbon whose soft edges live in per-vertex alpha. Widths and
// radii are screen pixels, so the chrome keeps its size at any zoom.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_renderer/camera.hpp>

namespace varkel_plugin_overlay::instances {

using varkel_core::Vec2;
using varkel_core::preview::Colour;
using varkel_core::preview::OverlayPrimitive;
using varkel_core::world::VoskWorld;
using varkel_renderer::camera::Camera;

enum ShapeType : std::uint32_t { kWorldLine = 0, kCircle = 1, kScreenLine = 2, kFilledRect = 3 };

// One instance of the unit quad, as the instance buffer holds it. Icons use p0 and p1 only:
// the icon's rectangle in screen pixels.
struct OverlayInstance {
  std::array<float, 2> p0{};  // line start, circle centre, rectangle minimum
  std::array<float, 2> p1{};  // line end, rectangle maximum; zero for circles
  Colour fill_color{};        // straight alpha
  Colour stroke_color{};      // a circle's border; zero otherwise
  float stroke_width = 0.0f;  // px
  float shape_type = 0.0f;    // a ShapeType
  float radius = 0.0f;        // px, circles only
  float _padding = 0.0f;
  friend bool operator==(const OverlayInstance&, const OverlayInstance&) = default;
};
static_assert(sizeof(OverlayInstance) == 64);

struct LaserVertex {
  std::array<float, 2> world_pos{};
  std::array<float, 4> color{};  // premultiplied
  friend bool operator==(const LaserVertex&, const LaserVertex&) = default;
};
static_assert(sizeof(LaserVertex) == 24);

inline constexpr Colour kBlue{0.231f, 0.51f, 0.965f, 1.0f};
inline constexpr Colour kOrange{1.0f, 0.56f, 0.0f, 1.0f};
inline constexpr float kIconSize = 24.0f;  // px

struct OverlayLists {
  std::vector<OverlayInstance> layer_instances;    // drawn among the board's content
  std::vector<OverlayInstance> overlay_instances;  // drawn above it
  std::vector<OverlayInstance> icon_instances;
  std::vector<LaserVertex> laser_vertices;
};

// Appends the instances of each primitive in order (update_instances). A primitive holding
// a non-finite coordinate or colour is dropped: such values come from documents and peers.
void update_instances(const VoskWorld& world, std::span<const OverlayPrimitive> overlays, const Camera& camera,
                      OverlayLists& lists);

// A dashed screen-space polyline: dashes of `dash` px and 4 px gaps, the phase running on
// across corners; segments of 0.001 px or less are skipped.
void push_dashed_polyline_with_style(std::vector<OverlayInstance>& out, std::span<const Vec2> points, Colour colour,
                                     float dash, float width);

// Laser trails younger than their lifetime become the ribbon (into laser_vertices, which
// is emptied first) and head dots (appended to overlay_instances). Whether any trail kept a
// point. Non-finite points and trails of non-finite colour are skipped.
bool build_laser_stroke(const varkel_core::components::runtime_resources::LaserTrails* trails, const Camera& camera,
                        double now_ms, OverlayLists& lists);

}  // namespace varkel_plugin_overlay::instances
