// A stack's frames: its five layers built and kept, and the hover curl of its top sheet.
#include <varkel_plugin_sticker/render_plugin.hpp>
#include <varkel_plugin_sticker/upkeep.hpp>

#include <gtest/gtest.h>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/colors.hpp>
#include <varkel_plugin_sticker/components.hpp>

#include "sticker_world.hpp"

namespace varkel_plugin_sticker::plugin {
namespace {

using namespace components;
using testing::StickerWorld;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;

// Tests mark a stack as changed, run frame() to build its layers and then look at them through
// visual(), which reads its slot unchecked and so needs that first frame. The clock is declared
// before the plugin made from it.
struct StackFrames : StickerWorld {
  varkel_base::clock::ManualClock clock;
  StickerPlugin plugin{clock};

  // One frame; whether it marked nothing.
  bool frame() {
    plugin.update_world(world, {}, 0.0);
    // This is read before the clear, which would otherwise make every frame look idle. Clearing
    // gives the next frame a fresh set of marks.
    const bool idle = world.dirty.is_empty();
    world.dirty.clear();
    return idle;
  }
  EntityId visual(EntityId stack, std::size_t k) const {
    return *get<StickerStackVisualLink>(stack).slots[StickerStackVisualLink::visual_slot(k)];
  }
  // Inserting the resource sets the hover state for later frames; an empty value means that
  // nothing is hovered.
  void hover(std::optional<EntityId> entity) {
    world.insert_resource(varkel_core::hovered::HoveredEntity{entity, {}, 1.0f});
  }
  float progress(EntityId stack) const { return get<StickerStackAnimation>(stack).progress; }
};

// The curling sheet is drawn by the plugin from its own instance, so this child must have none of
// the shape parts that the other four layers carry.
bool has_no_shape(const VoskWorld& world, EntityId sheet) {
  return world.get<Geometry>(sheet) == nullptr && world.get<Fill>(sheet) == nullptr &&
         world.get<Stroke>(sheet) == nullptr && world.get<Shadow>(sheet) == nullptr &&
         world.get<BoundingBox>(sheet) == nullptr;
}

TEST(StickerStackUpkeep, FiveLayersOfThePad) {
  StackFrames f;
  const EntityId stack = f.stack(R"({"type": "sticker-stack", "color": "#A0D8FF"})");
  f.world.put(stack, varkel_core::click_action::ClickAction{});
  // The marks left by the setup are dropped and one is set again, so the frame below has the
  // stack's own change as its reason to build the layers.
  f.world.dirty.clear();
  f.world.dirty.mark_component_changed<StickerStack>(stack);
  EXPECT_FALSE(f.frame());

  const ShapeColor base = colors::parse_hex_color("#A0D8FF");
  struct Layer {
    Geometry geometry;
    float y;
    ShapeColor fill;
  };
  // Sizes and offsets are fractions of the side of 176. The first layer is the card: 1.55 × 176 =
  // 272.8 high and centred at -23.76, it runs from -160.16 to 112.64. The third is offset by half
  // a unit, not half the pad. The empty fourth entry keeps the indices in step with the layers.
  const Layer layers[] = {
      {Geometry::sized(ShapeKind::RoundedRect, 1.28f * 176.0f, 1.55f * 176.0f, 17.6f), -0.135f * 176.0f,
       {1.0f, 1.0f, 1.0f, 0.98f}},
      {Geometry::sized(ShapeKind::Rect, 0.66f * 176.0f, 0.04f * 176.0f), 0.495f * 176.0f, {0.25f, 0.19f, 0.04f, 0.0f}},
      {Geometry::sized(ShapeKind::Rect, 176.0f, 0.84f * 176.0f), 0.5f,
       colors::mix_shape_color(base, {0.58f, 0.46f, 0.1f, 1.0f}, 0.3f)},
      {},
      {Geometry::sized(ShapeKind::Rect, 176.0f, 17.6f), 0.43f * 176.0f,
       colors::mix_shape_color(base, {0.48f, 0.38f, 0.08f, 1.0f}, 0.34f)},
  };
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const EntityId child = f.visual(stack, k);
    EXPECT_EQ(f.get<Parent>(child).entity, stack);
    EXPECT_NE(f.world.get<NonSelectable>(child), nullptr);
    EXPECT_EQ(f.get<LocalZ>(child).value, k);
    // The sheet has no geometry to compare, so the loop must leave before the reads below.
    if (k == 3) {
      EXPECT_TRUE(has_no_shape(f.world, child));
      continue;
    }
    const Geometry& geometry = f.get<Geometry>(child);
    EXPECT_EQ(geometry.kind, layers[k].geometry.kind);
    EXPECT_NEAR(geometry.a, layers[k].geometry.a, 1e-3f);
    EXPECT_NEAR(geometry.b, layers[k].geometry.b, 1e-3f);
    EXPECT_NEAR(geometry.c, layers[k].geometry.c, 1e-3f);
    EXPECT_NEAR(f.get<Transform>(child).position.y, layers[k].y, 1e-3f);
    EXPECT_EQ(f.get<Fill>(child), Fill::solid(layers[k].fill));
    // Each layer's box is centred on its child, so its right edge is half the width.
    EXPECT_NEAR(f.get<BoundingBox>(child).max.x, geometry.a / 2.0f, 1e-3f);
  }
  EXPECT_EQ(f.get<Stroke>(f.visual(stack, 0)), (Stroke{{0.86f, 0.87f, 0.9f, 1.0f}, 1.4f}));
  // The frame has taken away the click action that was put on the stack before it.
  EXPECT_EQ(f.world.get<varkel_core::click_action::ClickAction>(stack), nullptr);

  // Nothing moved: visited again, nothing is written.
  f.world.dirty.mark_component_changed<StickerStack>(stack);
  // The update is called directly because frame() would clear the marks before they could be
  // examined.
  f.plugin.update_world(f.world, {}, 0.0);
  EXPECT_FALSE(f.world.dirty.is_component_changed<Geometry>(f.visual(stack, 2)));
}

TEST(StickerStackUpkeep, ASmallPadIsLaidOutAtTheLeastSize) {
  StackFrames f;
  const EntityId stack = f.stack(R"({"type": "sticker-stack", "width": 20, "height": 20})");
  f.world.dirty.mark_component_changed<StickerStack>(stack);
  f.frame();
  // The side of 20 is laid out as 48, and the applied width records that raised value. A resize
  // can leave a pad as small as 32, so this case arises in use.
  EXPECT_FLOAT_EQ(f.get<Geometry>(f.visual(stack, 2)).a, 48.0f);
  EXPECT_FLOAT_EQ(f.get<StickerStackAnimation>(stack).applied_width, 48.0f);
}

TEST(StickerStackUpkeep, HoverCurlsTheSheetAndLeavingFlattensIt) {
  StackFrames f;
  const EntityId stack = f.stack();
  const EntityId other = f.stack();
  f.world.insert_resource(varkel_core::components::runtime_resources::FrameDeltaSeconds{0.05f});
  f.world.dirty.mark_component_changed<StickerStack>(stack);
  // Both stacks are marked so that both get their layers; the second is never hovered and serves
  // as the control.
  f.world.dirty.mark_component_changed<StickerStack>(other);
  f.frame();
  EXPECT_FALSE(f.plugin.animating());

  f.hover(stack);
  int frames = 0;
  // The cap of 100 frames ends the loop if the curl never arrives, so such a failure shows in the
  // checks below and not as a hang.
  for (float before = 0.0f; f.progress(stack) < 1.0f && frames < 100; ++frames) {
    f.frame();
    // One frame may move the curl by 0.16 at most, however long the frame was. Six frames then
    // reach 0.96 at best, which is why more than six are expected below.
    EXPECT_LE(f.progress(stack) - before, 0.16f + 1e-6f);
    EXPECT_GT(f.progress(stack), before);
    before = f.progress(stack);
    EXPECT_TRUE(has_no_shape(f.world, f.visual(stack, 3)));
  }
  // The comparison is exact because the easing has to land on its end value; stopping just short
  // would keep the board repainting.
  EXPECT_EQ(f.progress(stack), 1.0f);
  EXPECT_GT(frames, 6);
  EXPECT_EQ(f.progress(other), 0.0f);
  f.frame();
  EXPECT_FALSE(f.plugin.animating());

  // Left fully curled, the sheet flattens; the board repaints while it does.
  f.hover(std::nullopt);
  // This first frame runs outside the loop so that animating() can be asked while the sheet is on
  // its way down.
  f.frame();
  EXPECT_TRUE(f.plugin.animating());
  frames = 0;
  for (float before = 1.0f; f.progress(stack) > 0.0f && frames < 200; ++frames) {
    f.frame();
    EXPECT_LT(f.progress(stack), before);
    before = f.progress(stack);
  }
  EXPECT_EQ(f.progress(stack), 0.0f);
  // Leaving is slower: 1 − e^(−7.5 / 45) a frame.
  EXPECT_GT(frames, 20);
  // Once flat, a further frame marks nothing and the plugin asks for no more updates, so a resting
  // board costs no repaints.
  EXPECT_TRUE(f.frame());
  EXPECT_FALSE(f.plugin.animating());
  EXPECT_FALSE(f.plugin.requires_continuous_update());
  EXPECT_EQ(f.plugin.continuous_update_delay_ms(), std::nullopt);
}

}  // namespace
}  // namespace varkel_plugin_sticker::plugin
