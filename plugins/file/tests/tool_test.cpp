// The file tool's placements, the descriptor's options and fill edits, and the bounds of a
// card with its label and the lines under it.
#include <varkel_plugin_file/tool.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_file/bounds.hpp>
#include <varkel_plugin_file/descriptor.hpp>
#include <varkel_plugin_file/factory.hpp>
#include <varkel_plugin_file/plugin.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_file {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::entity::EntityId;
using varkel_core::preview::CursorStyle;
using varkel_plugin_shape_element::components::Fill;
using ToolHarness = varkel_core::testing::ToolHarness<tool::FileTool>;

// Checks what each placement has in common and returns its record. ASSERT cannot be used in a
// function that returns a value, so the early return guards the indexing below and hands back an
// empty Json when the count is wrong.
Json placed_record(const varkel_core::tools::ToolResponse& response) {
  EXPECT_EQ(response.switch_tool, "select");
  EXPECT_EQ(response.spawn_requests.size(), 1u);
  if (response.spawn_requests.size() != 1) return {};
  EXPECT_TRUE(response.spawn_requests[0].select);
  EXPECT_FALSE(response.spawn_requests[0].enter_interactive);
  return response.spawn_requests[0].components.at(0);
}

TEST(FileTool, PressPlacesACardAndOtherButtonsDoNot) {
  ToolHarness h;
  h.tool.on_activate(h.ctx);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Crosshair));
  EXPECT_EQ(placed_record(h.at(300, -40, tool_input::PointerDown{})),
            Json::parse(R"({"type": "file", "x": 300.0, "y": -40.0, "width": 120.0, "height": 140.0, "label": "DOC",
                            "url": "", "object_key": "", "fileName": "", "sizeBytes": 0})"));
  // These buttons must leave the press unconsumed as well as place nothing, so that it stays free
  // for other uses.
  for (const std::uint16_t button : {1, 2}) {
    tool_input::PointerDown other;
    other.button = button;
    const auto response = h.at(0, 0, other);
    EXPECT_FALSE(response.consumed);
    EXPECT_TRUE(response.spawn_requests.empty());
  }
  tool_input::KeyDown escape;
  escape.key = "Escape";
  EXPECT_EQ(h.at(0, 0, escape).switch_tool, "select");
  h.tool.on_deactivate(h.ctx);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Default));
}

TEST(FileTool, OptionsAccumulateAndSpawnPlacesAtTheViewCentre) {
  ToolHarness h;
  h.tool.apply_options(Json::parse(R"({"fileName": "Q3 report.xlsx", "sizeBytes": 20480, "spawn": true})"));
  // Set after the options on purpose: the position is read when update runs, not when the spawn is
  // asked for.
  h.input.camera_position = {50.0f, 60.0f};
  const Json record = placed_record(h.tool.update(h.ctx));
  EXPECT_EQ(record["label"], "XLSX");
  EXPECT_EQ(record["fileName"], "Q3 report.xlsx");
  EXPECT_EQ(record["sizeBytes"], 20480);
  EXPECT_EQ(record["x"], 50.0);
  EXPECT_FALSE(h.tool.spawn_pending());
  // The first update has spent the request, so a second one returns an empty response.
  EXPECT_TRUE(h.tool.update(h.ctx).spawn_requests.empty());

  // The rows share one tool and run in order, so each builds on what the earlier ones left. README
  // yields no label and shows the PDF of the row before. The blank url gives "" while none is
  // stored, but later keeps the stored one, spaces included. -3 is no valid count, so the 20480
  // from the first options stays. Reordering the rows would change the results.
  const struct {
    const char* options;
    const char* key;
    Json expected;
  } cases[] = {
      {R"({"label": "", "fileName": "a.pdf"})", "label", ""},
      {R"({"fileName": "a.pdf"})", "label", "PDF"},
      {R"({"fileName": "README"})", "label", "PDF"},
      {R"({"width": 0, "height": -5})", "width", 1.0},
      {R"({"width": 0, "height": -5})", "height", 1.0},
      {R"({"url": "   "})", "url", ""},
      {R"({"url": " https://a/b "})", "url", " https://a/b "},
      {R"({"url": "   "})", "url", " https://a/b "},
      {R"({"sizeBytes": -3})", "sizeBytes", 20480},
  };
  for (const auto& c : cases) {
    h.tool.apply_options(Json::parse(c.options));
    EXPECT_EQ(placed_record(h.at(0, 0, tool_input::PointerDown{}))[c.key], c.expected) << c.options;
  }
}

// Holds one card built by the factory and edits it through the descriptor, as a selection of one.
// world must be declared before card, which is spawned from it.
struct CardBoard {
  varkel_core::world::VoskWorld world;
  factory::FileComponentFactory factory;
  plugin::FilePluginDescriptor descriptor;
  EntityId card = world.spawn_empty();

  explicit CardBoard(std::string_view record = R"({"type": "file"})") {
    EXPECT_TRUE(factory.add_to_entity(world, card, Json::parse(record)));
  }
  void edit(std::string_view update) {
    const std::array<EntityId, 1> selected{card};
    descriptor.update_selection(world, selected, Json::parse(update));
  }
  const Fill* fill() const { return world.get<Fill>(card); }
};

TEST(FileDescriptor, OptionsNameTheCardAndItsFill) {
  CardBoard b(R"({"label": "", "fileName": "README", "sizeBytes": 7, "fillColor": "#9CA3AF", "fillOpacity": 50})");
  const Json options = *b.descriptor.get_options(b.world, b.card);
  // The label is empty and README has no extension, so fileType falls back to FILE.
  EXPECT_EQ(options, Json::parse(R"({"url": "", "object_key": "", "fileName": "README", "sizeBytes": 7,
                                     "fileType": "FILE", "fillColor": "#9CA3AF", "fillOpacity": 50})"));
  varkel_core::preview::PreviewState preview;
  plugin::FileSystem{}.update(b.world, preview);
  // The frame has filled the empty label with DOC, and fileType now follows it, so this option can
  // change with the first update.
  EXPECT_EQ((*b.descriptor.get_options(b.world, b.card))["fileType"], "DOC");
  EXPECT_EQ(b.descriptor.get_options(b.world, b.world.spawn_empty()), std::nullopt);
}

// Each row starts from white at half opacity. Eight digits are read as red, green, blue and alpha:
// #80FF0000 is red 128/255, green 1, blue 0, alpha 0. The hash may be left out, #FFF is white, and
// the five digits of #0000F give blue 15/255. A colour without an opacity replaces the old alpha
// too. NONE in capitals, #zz and unrelated keys change nothing.
TEST(FileDescriptor, FillEditsReadTheToolbarsColourText) {
  const struct {
    const char* update;
    std::array<float, 4> expected;
  } cases[] = {
      {R"({"fillColor": "#80FF0000"})", {128.0f / 255.0f, 1.0f, 0.0f, 0.0f}},
      {R"({"fillColor": "00FF00", "fillOpacity": 40})", {0.0f, 1.0f, 0.0f, 0.4f}},
      {R"({"fillOpacity": 250})", {1.0f, 1.0f, 1.0f, 1.0f}},
      {R"({"fillColor": "NONE"})", {1.0f, 1.0f, 1.0f, 0.5f}},
      {R"({"fillColor": "#FFF"})", {1.0f, 1.0f, 1.0f, 1.0f}},
      {R"({"fillColor": "#0000F"})", {0.0f, 0.0f, 15.0f / 255.0f, 1.0f}},
      {R"({"fillColor": "#zz"})", {1.0f, 1.0f, 1.0f, 0.5f}},
      {R"({"fill": {"color": "#000000", "opacity": 20}})", {0.0f, 0.0f, 0.0f, 0.2f}},
      {R"({"other": 1})", {1.0f, 1.0f, 1.0f, 0.5f}},
  };
  for (const auto& c : cases) {
    CardBoard b(R"({"fillColor": "#FFFFFF", "fillOpacity": 50})");
    b.edit(c.update);
    ASSERT_NE(b.fill(), nullptr) << c.update;
    const auto& color = b.fill()->color;
    EXPECT_NEAR(color.r, c.expected[0], 1e-6f) << c.update;
    EXPECT_NEAR(color.g, c.expected[1], 1e-6f) << c.update;
    EXPECT_NEAR(color.b, c.expected[2], 1e-6f) << c.update;
    EXPECT_NEAR(color.a, c.expected[3], 1e-6f) << c.update;
  }
  CardBoard removed;
  // Unlike NONE in the rows above, the lower-case word takes the Fill component away.
  removed.edit(R"({"fillColor": "none"})");
  EXPECT_EQ(removed.fill(), nullptr);
  CardBoard locked;
  locked.world.put(locked.card, varkel_core::components::Locked{});
  locked.edit(R"({"fillColor": "none"})");
  // The edit that removed the fill above does nothing here: update_selection passes over a Locked
  // card even when it is selected.
  EXPECT_NE(locked.fill(), nullptr);
}

TEST(FileBounds, TheFrameHoldsTheLabelAndTheLinesUnder) {
  const BoundingBox card{{-61.0f, -71.0f}, {61.0f, 71.0f}};
  const BoundingBox local = bounds::file_selection_bounds_local(card);
  // The function gets only the card's box, 122 by 142 with the stroke, not the 120 by 140 page.
  // 124 is the box's full width plus 2, as the lines below are twice as wide as the card, and the
  // top is 71 plus 2.
  EXPECT_FLOAT_EQ(local.min.x, -124.0f);
  EXPECT_FLOAT_EQ(local.min.y, -73.0f);
  EXPECT_FLOAT_EQ(local.max.x, 124.0f);
  EXPECT_NEAR(local.max.y, 145.29f, 1e-3f);
  const bounds::FileBoundsProvider provider;
  Transform at;
  at.position = {100.0f, 0.0f};
  // Outside the page but on the label's overhang, and on the name under the card.
  EXPECT_TRUE(provider.hit_test(at, card, {100.0f - 76.0f, -30.0f}));
  EXPECT_TRUE(provider.hit_test(at, card, {100.0f + 110.0f, 90.0f}));
  EXPECT_FALSE(provider.hit_test(at, card, {100.0f + 130.0f, 90.0f}));
  // Both axes get the same factor, so the card keeps its proportions. For Both it is the smaller
  // one, 1.5 out of 2 and 1.5. For Width it is the one that differs from 1, even if that is the
  // second: {1, 0.5} gives 0.5.
  EXPECT_EQ(provider.resize_scale({2.0f, 1.5f}, ResizeAxis::Both), (Vec2{1.5f, 1.5f}));
  EXPECT_EQ(provider.resize_scale({2.0f, 1.0f}, ResizeAxis::Width), (Vec2{2.0f, 2.0f}));
  EXPECT_EQ(provider.resize_scale({1.0f, 0.5f}, ResizeAxis::Width), (Vec2{0.5f, 0.5f}));
}

}  // namespace
}  // namespace varkel_plugin_file
