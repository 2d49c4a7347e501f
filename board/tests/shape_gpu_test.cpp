// "shape" records drawn by a loaded board against stored references: every kind with a label
// that fills its text area and is cut at the area's edge (so a wrong area moves the cut), then
// the stroke patterns, gradient fills, cylinder rings, the "bounds" text area and a stroke on
// a scaled shape. Fonts come from the generated asset root, served on the loopback interface.
#include <array>
#include <string>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_board/load.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_gpu/readback.hpp>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape/tool.hpp>
#include <varkel_plugin_shape_element/components.hpp>

#include "board_gpu.hpp"

namespace varkel_board {
namespace {

using varkel_base::json::Json;

constexpr std::array<const char*, 18> kKinds{"circle",   "rect",      "roundedRect", "ellipse",    "document",
                                             "triangle", "diamond",   "pentagon",    "hexagon",    "star",
                                             "octagon",  "arrowRight", "arrowLeft",  "arrowBoth",  "speechBubble",
                                             "cloud",    "db",        "cross"};
constexpr std::array<const char*, 6> kFills{"#F2D7A0", "#BFD9EA", "#D6E8C0", "#EBC8D8", "#E0E0E0", "#D8CCF0"};

// One shape of a kind in a box, centred at (x, y): a circle and an ellipse take radii.
Json shape(const char* kind, double x, double y, double width, double height) {
  Json record{{"type", "shape"}, {"shape", kind}, {"position", Json::array({x, y})}};
  if (std::string(kind) == "circle") {
    record["radius"] = height / 2;
  } else if (std::string(kind) == "ellipse") {
    record["rx"] = width / 2;
    record["ry"] = height / 2;
  } else {
    record["size"] = Json::array({width, height});
  }
  return record;
}

Json stroke(const char* color, double width, const char* style) {
  return {{"color", color}, {"width", width}, {"style", style}};
}

// World (0, 0) at the top-left corner, one pixel per unit.
varkel_gpu::RgbaImage draw(const Json& snapshot, std::uint32_t width, std::uint32_t height) {
  auto texels = gpu_testing::draw_board(varkel_renderer::gpu::Backend::WebGPU, snapshot, width, height,
                                        [](load::RenderHost&) {});
  return varkel_gpu::RgbaImage{texels.width, texels.height, std::move(texels.bytes)};
}

bool matches(const varkel_gpu::RgbaImage& image, const char* name) {
  return varkel_gpu::harness::matches_reference(image, varkel_base::testing::source_path("board/tests/references") / name);
}

// Six columns of 150 by 130: the outline pulled in by half the stroke, curved kinds through
// their handles, the cloud's arcs, and a label longer than any area, cut where the area ends.
TEST(BoardShapeGpu, EveryKindWithItsLabelInItsTextArea) {
  std::vector<Json> records;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    Json record = shape(kKinds[i], 75.0 + 150.0 * (i % 6), 65.0 + 130.0 * (i / 6), 130, 100);
    record["fill"] = kFills[i % 6];
    record["stroke"] = stroke("#303040", 4, "solid");
    record["fontSize"] = 12;
    record["textColor"] = "#202020";
    record["text"] = std::string(kKinds[i]) + " holds this label in its own text area and cuts it off at the edge";
    records.push_back(std::move(record));
  }
  EXPECT_TRUE(matches(draw(gpu_testing::board_of(records), 900, 390), "shape_kinds.png"));
}

// Row one: the three broken patterns on straight, rounded and clouded outlines, and cylinders
// whose top ring follows the pattern. Row two: gradients, a wavy cylinder and text in the
// "bounds" area. Row three: a dashed border on a shape twice as wide as its record, a turned
// labelled triangle, wide strokes.
TEST(BoardShapeGpu, PatternsGradientsRingsAndBoundsText) {
  const auto at = [](const char* kind, int column, int row) {
    return shape(kind, 75.0 + 150.0 * column, 65.0 + 130.0 * row, 120, 96);
  };
  std::vector<Json> records;
  const auto add = [&](Json record, Json fill, Json line) {
    record["fill"] = std::move(fill);
    record["stroke"] = std::move(line);
    records.push_back(std::move(record));
  };
  add(at("rect", 0, 0), "#F2D7A0", stroke("#A03030", 4, "dashed"));
  add(at("roundedRect", 1, 0), "#BFD9EA", stroke("#203070", 4, "dotted"));
  add(at("cloud", 2, 0), "#FFFFFF", stroke("#2060A0", 3, "wavy"));
  add(at("ellipse", 3, 0), "#D6E8C0", stroke("#306030", 4, "dashed"));
  add(at("db", 4, 0), "#EBC8D8", stroke("#502040", 3, "dashed"));
  add(at("db", 5, 0), "#E0E0E0", stroke("#202020", 4, "dotted"));

  add(at("rect", 0, 1), Json{{"type", "linear"}, {"colorStart", "#F0C040"}, {"colorEnd", "#4060C0"}, {"angle", 45}},
      stroke("#303040", 2, "solid"));
  add(at("circle", 1, 1), Json{{"type", "radial"}, {"colorStart", "#FFFFFF"}, {"colorEnd", "#C03060"}},
      stroke("#303040", 2, "solid"));
  add(at("hexagon", 2, 1),
      Json{{"type", "linear"}, {"colorStart", "#40A080"}, {"colorEnd", "#F0F0A0"}, {"angle", 90}, {"opacity", 50}},
      stroke("#303040", 2, "solid"));
  add(at("db", 3, 1), "#BFD9EA", stroke("#203070", 3, "wavy"));
  for (const auto& [kind, column] : {std::pair{"speechBubble", 4}, std::pair{"star", 5}}) {
    Json record = at(kind, column, 1);
    record["textLayoutMode"] = "bounds";
    record["fontSize"] = 12;
    record["text"] = "bounds text fills the box and is cut at the box's edge, not at its inscribed area";
    add(std::move(record), "#F2D7A0", stroke("#303040", 2, "solid"));
  }

  Json wide = shape("rect", 150, 325, 120, 96);
  wide["size"] = Json::array({60, 96});
  wide["scale"] = Json::array({2, 1});
  add(std::move(wide), "#D6E8C0", stroke("#306030", 6, "dashed"));
  Json turned = at("triangle", 2, 2);
  turned["rotation"] = 0.5;
  turned["fontSize"] = 14;
  turned["text"] = "turned";
  add(std::move(turned), "#EBC8D8", stroke("#502040", 3, "solid"));
  add(at("cloud", 3, 2), "#D8CCF0", stroke("#303040", 8, "solid"));
  add(at("arrowBoth", 4, 2), "#BFD9EA", stroke("#203070", 3, "wavy"));
  add(at("cross", 5, 2), "#E0E0E0", stroke("#202020", 6, "dotted"));
  EXPECT_TRUE(matches(draw(gpu_testing::board_of(records), 900, 390), "shape_styles.png"));
}

// A dashed cylinder shown 1.6 times as wide by a resize that is still being dragged: its outline
// and rings follow the previewed scale with dashes of the stroke's width on screen.
TEST(BoardShapeGpu, DashedCylinderInAResizePreview) {
  Json record = shape("db", 100, 100, 100, 140);
  record["fill"] = "#BFD9EA";
  record["stroke"] = stroke("#303040", 3, "dashed");
  const auto image = gpu_testing::draw_board(
      varkel_renderer::gpu::Backend::WebGPU, gpu_testing::board_of({record}), 280, 200, [](load::RenderHost& host) {
        using varkel_plugin_shape_element::components::Geometry;
        host.world.each<Geometry, varkel_core::components::Transform>(
            [&](varkel_core::entity::EntityId entity, const Geometry&, const varkel_core::components::Transform& t) {
              auto previewed = t;
              previewed.position.x = 140.0f;
              previewed.scale = {1.6f, 1.0f};
              host.preview().set_transform(entity, previewed);
            });
      });
  EXPECT_TRUE(matches(varkel_gpu::RgbaImage{image.width, image.height, image.bytes}, "shape_db_resize_preview.png"));
}

// The shape tool's preview of every kind it draws, each dragged over a box of 130 by 100 in a
// grid of four columns, drawn as the preview lines are drawn.
TEST(BoardShapeGpu, ToolPreviewsOfEveryKind) {
  namespace line = varkel_plugin_line_element::components;
  std::vector<line::PolylinePreview> outlines;
  for (std::uint8_t kind = 0; kind < 16; ++kind) {
    const auto name = varkel_plugin_shape::tool::tool_kind_record_name(static_cast<varkel_plugin_shape::tool::ToolKind>(kind));
    varkel_plugin_shape::tool::ShapeTool tool;
    tool.apply_options(Json{{"shapeType", name}, {"strokeColor", "#303040"}});
    varkel_core::world::VoskWorld world;
    varkel_core::tools::tool_input::InputState input;
    varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
    varkel_core::preview::PreviewState preview;
    varkel_core::tools::ToolContext ctx{world, input, bounds, preview};
    const float x = 10.0f + 150.0f * static_cast<float>(kind % 4), y = 10.0f + 120.0f * static_cast<float>(kind / 4);
    input.world_position = {x, y};
    (void)tool.on_input(varkel_core::tools::tool_input::PointerDown{}, ctx);
    input.world_position = {x + 130.0f, y + 100.0f};
    varkel_core::tools::tool_input::PointerMove move;
    move.buttons = 1;
    (void)tool.on_input(move, ctx);
    outlines.push_back(*preview.get_custom<line::PolylinePreview>(line::kPolylinePreviewKey));
    if (const auto* rings = preview.get_custom<std::vector<line::PolylinePreview>>(line::kPolylinePreviewListKey)) {
      outlines.insert(outlines.end(), rings->begin(), rings->end());
    }
  }
  const auto image = gpu_testing::draw_board(varkel_renderer::gpu::Backend::WebGPU, gpu_testing::board_of({}), 600, 490,
                                             [&](load::RenderHost& host) {
                                               host.preview().set_custom(
                                                   varkel_plugin_line_element::components::kPolylinePreviewListKey,
                                                   outlines);
                                             });
  EXPECT_TRUE(matches(varkel_gpu::RgbaImage{image.width, image.height, image.bytes}, "shape_tool_previews.png"));
}

}  // namespace
}  // namespace varkel_board
