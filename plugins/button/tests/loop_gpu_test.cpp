// The button plugin run by the runtime loop: a resize is folded in the frame that makes it,
// and the hover colour comes and goes with the pointer although no component of the button
// changes when it does.
#include <memory>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_plugin_button/factory.hpp>
#include <varkel_plugin_button/render_plugin.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_renderer/runtime/loop.hpp>

namespace varkel_plugin_button {
namespace {

using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::hovered::HoveredEntity;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeColor;
namespace loop = varkel_renderer::runtime::loop;

// A board of 64 × 64 with a real loop and an offscreen target. The clock is declared before the
// loop because the loop's initialiser uses it, and it is destroyed after it. The clock is never
// advanced, so all frames share one time.
struct LoopBoard {
  varkel_base::clock::ManualClock clock{1000.0};
  loop::GpuRuntimeLoop runtime{std::make_unique<varkel_renderer::backend::WgpuBackend>(), clock};
  varkel_core::world::VoskWorld world;
  varkel_core::preview::PreviewState preview;
  varkel_renderer::camera::Camera camera{64.0f, 64.0f, 0.0f, 0.0f, 1.0f};
  varkel_gpu::harness::OffscreenTarget target{varkel_gpu::harness::test_gpu(), 64, 64};

  LoopBoard() {
    runtime.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(varkel_gpu::harness::test_gpu()));
    runtime.register_plugin(std::make_unique<plugin::ButtonPlugin>());
  }
  // The body of a destructor runs before the members are destroyed, so the target is read while
  // the loop and the world still exist. The pixels themselves are dropped.
  ~LoopBoard() { (void)target.read(); }
  LoopBoard(const LoopBoard&) = delete;
  LoopBoard& operator=(const LoopBoard&) = delete;
  // The result is ignored because the test looks at the components in the world, not at the
  // picture.
  void tick() { (void)runtime.tick_to_texture(world, camera, preview, target.colour(), 1.0f, 64, 64); }
  EntityId button(std::string_view record) {
    const EntityId entity = world.spawn_empty();
    EXPECT_TRUE(factory::ButtonFactory{}.add_to_entity(world, entity, *varkel_base::json::parse(record)));
    return entity;
  }
  // Sets the hover without marking any entity changed. The resource is dereferenced, so it must
  // already exist; the test runs frames before its first hover.
  void hover(std::optional<EntityId> entity) { world.resource_mut<HoveredEntity>()->entity = entity; }
};

TEST(ButtonLoopGpu, AResizeIsFoldedInItsFrameAndHoverComesAndGoes) {
  LoopBoard board;
  const EntityId button = board.button(R"({"label": "OK"})");
  const EntityId other = board.button(R"({"x": 100, "label": "No"})");
  // These frames get the plugin's first full pass out of the way. After it the resize can reach
  // the plugin only through the changed Transform.
  board.tick();
  board.tick();

  ASSERT_TRUE(board.world.patch<Transform>(button, [](Transform& t) { t.scale = {2.0f, 0.5f}; }));
  board.tick();
  // The default width of 60 times 2, exact in float.
  EXPECT_EQ(board.world.get<Geometry>(button)->a, 120.0f);
  EXPECT_EQ(board.world.get<Transform>(button)->scale, (varkel_core::Vec2{1.0f, 1.0f}));

  const ShapeColor white{1.0f, 1.0f, 1.0f, 1.0f};
  board.hover(button);
  board.tick();
  EXPECT_NE(board.world.get<Fill>(button)->color, white);
  EXPECT_EQ(board.world.get<Fill>(other)->color, white);
  // The hover moves straight from one button to the other, so a single frame has to restore the
  // first and colour the second.
  board.hover(other);
  board.tick();
  EXPECT_EQ(board.world.get<Fill>(button)->color, white);
  EXPECT_NE(board.world.get<Fill>(other)->color, white);
  // With nothing hovered, the last button must also get its own colour back.
  board.hover(std::nullopt);
  board.tick();
  EXPECT_EQ(board.world.get<Fill>(other)->color, white);
}

}  // namespace
}  // namespace varkel_plugin_button
