// Shapes in use. Prints
//   shape stroke_system shapes=10000 idle_us=<t> moved_us=<t> idle_ratio=<r>
// the stroke system's frame pass over a board of 10,000 shapes with nothing changed and with
// 100 of them moved, and the idle pass against one query over the shapes (goal r <= 4: the
// idle pass is three queries and generates no outline). And
//   shape resize_step us=<t> ratio=<r>
// one step of a corner drag on a shape with text (its dimension resize, the stroke pass and
// the text layout it causes) against that text layout alone (goal r <= 1.5).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <varkel_base/testing/paths.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_shape/bounds.hpp>
#include <varkel_plugin_shape/descriptor.hpp>
#include <varkel_plugin_shape/factory.hpp>
#include <varkel_plugin_shape/stroke_system.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>

#include "../../text/bench/styled_text.hpp"
#include "../../text/tests/generated_fonts.hpp"

namespace {

using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape::stroke_system::ShapeStrokeSystem;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::kShapeKindCount;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::bench::median_us;

// The grid in spawn_board is 100 columns wide, so this count gives 100 full rows.
constexpr std::size_t kShapes = 10000;
// Divides kShapes evenly: with a full board the stride between moved shapes is 10000 / 100 = 100,
// so indices 0, 100, ... 9900 are touched.
constexpr std::size_t kMoved = 100;

// Fills the world through the record reader, so each shape gets its geometry, stroke and text box
// the way a stored one does. The registry is needed only while spawning; the world outlives it.
std::vector<EntityId> spawn_board(VoskWorld& world) {
  varkel_core::component_registry::ComponentRegistry registry;
  varkel_core::components::register_core_factories(registry);
  varkel_plugin_shape::ShapePluginDescriptor{}.register_components(registry);
  std::vector<EntityId> shapes;
  for (std::size_t i = 0; i < kShapes; ++i) {
    // The kinds repeat in turn, so the timings cover a mix of outlines rather than one.
    const auto kind = varkel_plugin_shape::factory::shape_kind_name(static_cast<ShapeKind>(i % kShapeKindCount));
    // Columns are 200 apart and rows 150, so shapes of 160 by 100 never overlap. Shape 250 lands
    // in column 50 of row 2, at (10000, 300).
    const Json shape{{"type", "shape"},
                     {"shape", kind},
                     {"position", {static_cast<double>(i % 100) * 200.0, static_cast<double>(i / 100) * 150.0}},
                     {"size", {160.0, 100.0}},
                     {"strokeWidth", 2.0},
                     {"text", "Shape"}};
    const EntityId entity = world.reserve_entity();
    // A refused record is left out, so the count printed later is the number of shapes really on
    // the board.
    if (registry.spawn_entity_at(world, entity, std::vector<Json>{shape})) shapes.push_back(entity);
  }
  world.dirty.clear();
  return shapes;
}

void stroke_system_line() {
  VoskWorld world;
  const auto shapes = spawn_board(world);
  ShapeStrokeSystem system;
  varkel_core::preview::PreviewState preview;
  // One untimed pass does the work a fresh board still needs. Clearing the marks after it leaves
  // the idle runs with nothing changed.
  system.update(world, preview);
  world.dirty.clear();

  const double idle_us = median_us(101, [&] {
    system.update(world, preview);
    return std::size_t{1};
  });
  // The query reads what it visits, so that it is not folded into a count.
  const double query_us = median_us(101, [&] {
    float sum = 0.0f;
    world.each<Geometry, Transform, PolylineGeometry>(
        [&](EntityId, const Geometry& geometry, const Transform& transform, const PolylineGeometry& stroke) {
          sum += geometry.a + transform.position.x + stroke.thickness;
        });
    return sum != 0.0f ? std::size_t{1} : std::size_t{0};
  });
  // Grows with each run, so every run shifts its shapes by a new, nonzero distance: 1, then 2,
  // then 3, which is 6 in total after three runs.
  float step = 0.0f;
  const double moved_us = median_us(101, [&] {
    step += 1.0f;
    for (std::size_t i = 0; i < kMoved; ++i) {
      world.get_mut<Transform>(shapes[i * (shapes.size() / kMoved)])->position.x += step;
      world.dirty.mark_component_changed<Transform>(shapes[i * (shapes.size() / kMoved)]);
    }
    system.update(world, preview);
    // Leaves the next run with only its own moves marked; the cost of clearing is part of
    // moved_us.
    world.dirty.clear();
    return kMoved;
  });
  // A query time of zero prints a ratio of 0 instead of dividing by it. An idle pass of 120 us
  // against a query of 40 us prints 3.00.
  std::printf("shape stroke_system shapes=%zu idle_us=%.2f moved_us=%.2f idle_ratio=%.2f\n", shapes.size(), idle_us,
              moved_us, query_us > 0.0 ? idle_us / query_us : 0.0);
}

void resize_step_line(varkel_plugin_text_element::font_manager::FontManager& fonts) {
  VoskWorld world;
  varkel_core::component_registry::ComponentRegistry registry;
  varkel_core::components::register_core_factories(registry);
  varkel_plugin_shape::ShapePluginDescriptor{}.register_components(registry);
  const EntityId shape = world.reserve_entity();
  const Json record{{"type", "shape"},
                    {"shape", "roundedRect"},
                    {"size", {300.0, 200.0}},
                    {"strokeWidth", 2.0},
                    {"strokeStyle", "dashed"},
                    {"text", "A shape whose text wraps and clips as its corner is dragged about the board."}};
  // Without the shape there is nothing to time, so no result line is printed.
  if (!registry.spawn_entity_at(world, shape, std::vector<Json>{record})) {
    std::fprintf(stderr, "the shape was refused\n");
    return;
  }
  (void)varkel_plugin_text::system::sync_textbox(shape, world, fonts);
  // The provider takes the clock by reference, so the clock is declared first and destroyed after
  // it.
  const varkel_base::clock::SteadyClock clock;
  const varkel_plugin_shape::bounds::ShapeWithTextBoundsProvider provider{clock};
  ShapeStrokeSystem system;
  varkel_core::preview::PreviewState preview;
  world.dirty.clear();

  float grow = 0.0f;
  const double step_us = median_us(201, [&] {
    // Climbs from 0 to 101 and drops back to 0, so the size differs from the previous run's each
    // time. An unchanged size would leave the fitted text box as it was and give the layout
    // nothing to do.
    grow = grow > 100.0f ? 0.0f : grow + 1.0f;
    const float w = 300.0f + grow, h = 200.0f + grow / 2.0f;
    // Comes first because it sets the geometry and text box that the stroke pass and the layout
    // then work from.
    provider.apply_dimension_resize_axis(BoundingBox{{0.0f, 0.0f}, {w, h}}, ResizeAxis::Both, world, shape);
    system.update(world, preview);
    const bool laid_out = varkel_plugin_text::system::sync_textbox(shape, world, fonts);
    world.dirty.clear();
    return laid_out ? std::size_t{1} : std::size_t{0};
  });
  const double layout_us = median_us(201, [&] {
    grow = grow > 100.0f ? 0.0f : grow + 1.0f;
    // The record has text and no marker switching it off, so the box exists.
    auto* box = world.get_mut<varkel_plugin_text::components::TextBoxContent>(shape);
    // Runs from 280 to 381, always 20 below the shape's width at the same step, to keep the
    // wrapping work comparable.
    box->width = 280.0f + grow;
    // Set by hand because the width is written here directly, not through the provider's resize.
    box->needsLayout = true;
    const bool laid_out = varkel_plugin_text::system::sync_textbox(shape, world, fonts);
    world.dirty.clear();
    return laid_out ? std::size_t{1} : std::size_t{0};
  });
  // A step of 150 us against a layout of 100 us prints 1.50: half a layout's time spent on
  // resizing and the outline.
  std::printf("shape resize_step us=%.2f ratio=%.2f\n", step_us, layout_us > 0.0 ? step_us / layout_us : 0.0);
}

}  // namespace

// The stroke line needs no fonts, so it is printed even when the faces are absent and the exit
// code is 1.
int main() {
  stroke_system_line();
  auto fonts = varkel_plugin_text::testing::generated_roboto(varkel_base::testing::build_path("asset-root"));
  if (!fonts) {
    std::fprintf(stderr, "the generated asset root lacks the roboto faces\n");
    return 1;
  }
  resize_step_line(*fonts);
  return 0;
}
