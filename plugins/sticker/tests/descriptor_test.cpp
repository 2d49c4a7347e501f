// The toolbar's view of a selected note and the changes it sends back.
#include <varkel_plugin_sticker/descriptor.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "sticker_world.hpp"

namespace varkel_plugin_sticker {
namespace {

using testing::parse;
using varkel_core::entity::EntityId;
using testing::StickerWorld;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::GradientKind;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;

const varkel_base::clock::ManualClock& test_clock() {
  static const varkel_base::clock::ManualClock clock;
  return clock;
}

TEST(StickerDescriptor, OptionsOfANote) {
  StickerWorld w;
  const StickerPluginDescriptor descriptor(test_clock());
  struct Case {
    const char* size;
    const char* type;
  };
  for (const Case& c : {Case{R"("width": 200, "height": 100)", "wide"}, Case{R"("width": 134, "height": 100)", "normal"},
                        Case{R"("width": 100, "height": 0)", "normal"}}) {
    SCOPED_TRACE(c.size);
    const EntityId note = w.note(std::string(R"({"type": "sticker", "x": 10, "y": 20, "color": "#FFF7AE80", )") + c.size + "}");
    const Json options = *descriptor.get_options(w.world, note);
    EXPECT_EQ(options["stickerSizeType"], c.type);
    EXPECT_EQ(options["fillColor"], "#FFF7AE");
  }
  const EntityId note = w.note(R"({"type": "sticker", "x": 10, "y": 20, "text": "hi"})");
  const Json options = *descriptor.get_options(w.world, note);
  EXPECT_EQ(options["stickerWidth"], 160.0);
  EXPECT_EQ(options["stickerHeight"], 180.0);
  // The note less 11.2 on every side, around (10, 20).
  const Json& bounds = options["text"]["textWorldBounds"];
  EXPECT_NEAR(bounds["min"]["x"].get<double>(), -58.8, 1e-4);
  EXPECT_NEAR(bounds["min"]["y"].get<double>(), -58.8, 1e-4);
  EXPECT_NEAR(bounds["max"]["x"].get<double>(), 78.8, 1e-4);
  EXPECT_NEAR(bounds["max"]["y"].get<double>(), 98.8, 1e-4);
  EXPECT_TRUE(options["text"].contains("alignment")) << options.dump();
  EXPECT_EQ(descriptor.get_capabilities(w.world, note), (std::vector<std::string>{"text", "sticker"}));

  const EntityId other = w.world.spawn_empty();
  EXPECT_EQ(descriptor.get_options(w.world, other), std::nullopt);
  EXPECT_TRUE(descriptor.get_capabilities(w.world, other).empty());
}

TEST(StickerDescriptor, WideNormalAndColour) {
  StickerWorld w;
  const StickerPluginDescriptor descriptor(test_clock());
  const EntityId note = w.note(R"({"type": "sticker", "fillType": "linear"})");
  const EntityId ids[] = {note};
  descriptor.update_selection(w.world, ids, parse(R"({"stickerSizeType": "wide"})"));
  EXPECT_EQ(w.get<Geometry>(note), Geometry::sized(ShapeKind::Rect, 360.0f, 180.0f));
  EXPECT_EQ(w.get<BoundingBox>(note), (BoundingBox{{-180.0f, -90.0f}, {180.0f, 90.0f}}));
  EXPECT_FLOAT_EQ(w.get<TextBoxContent>(note).width, 334.8f);  // padding 12.6
  EXPECT_FLOAT_EQ(*w.get<TextBoxContent>(note).height, 154.8f);
  EXPECT_TRUE(w.changed<components::StickerMarker>(note));

  w.world.dirty.clear();
  descriptor.update_selection(w.world, ids, parse(R"({"stickerSizeType": "wide", "fillColor": 7})"));
  EXPECT_TRUE(w.world.dirty.is_empty());

  descriptor.update_selection(w.world, ids, parse(R"({"stickerSizeType": "normal", "fillColor": "#102030"})"));
  EXPECT_FLOAT_EQ(w.get<Geometry>(note).a, 160.0f);
  EXPECT_EQ(w.get<Fill>(note), Fill::solid(ShapeColor::from_rgb_hex(0x102030)));  // the gradient went

  w.world.dirty.clear();
  descriptor.update_selection(w.world, ids, parse(R"({"fillColor": "#102030", "stickerSizeType": "tall"})"));
  EXPECT_TRUE(w.world.dirty.is_empty());
}

}  // namespace
}  // namespace varkel_plugin_sticker
