// The text plugin in the board's frame build: it draws nothing itself, so a camera move or a
// drag step hands it no more boxes than changed.
#include <varkel_plugin_text/render_plugin.hpp>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_renderer/runtime/render_runtime.hpp>

namespace varkel_plugin_text::plugin {
namespace {

using components::TextBoxContent;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
namespace renderer = varkel_renderer;

TEST(TextPluginFrame, ACameraMoveOrADragStepHandsItOnlyWhatChanged) {
  VoskWorld world;
  std::vector<EntityId> boxes;
  // Fifty labelled boxes, all in view.
  for (int i = 0; i < 50; ++i) {
    Transform at;
    // Ten columns by five rows, 70 and 100 apart: x runs from -350 to 280 and y from -250 to 150.
    // With boxes of 60 by 40 this leaves a margin inside the 800 by 600 view, so the camera step
    // below brings no box in or out.
    at.position = {-350.0f + static_cast<float>(i % 10) * 70.0f, -250.0f + static_cast<float>(i / 10) * 100.0f};
    boxes.push_back(world.spawn(TextBoxContent(60.0f).with_text("label"), at, BoundingBox{{0.0f, 0.0f}, {60.0f, 40.0f}}));
  }
  varkel_base::clock::ManualClock clock{1000.0};
  renderer::runtime::RenderRuntime runtime;
  runtime.register_plugin(std::make_unique<TextPlugin>(clock));
  const renderer::gpu::GpuContext context = renderer::gpu::GpuContext::for_board(varkel_gpu::harness::test_gpu());
  varkel_core::preview::PreviewState preview;
  renderer::camera::Camera camera{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
  const auto frame = [&] {
    (void)runtime.build_frame(world, camera, &context, preview, 1.0f);
    // Ends the frame by forgetting its changes. Without this the spawns would still be marked in
    // the next frame and the counts below would mean nothing.
    world.dirty.clear();
  };
  frame();
  // The baseline: new boxes are all prepared once, which shows the later zero isn't just a plugin
  // that is never given anything.
  ASSERT_EQ(runtime.last_build().prepared_entities, boxes.size());

  camera.centre_x += 10.0f;
  frame();
  EXPECT_EQ(runtime.last_build().prepared_entities, 0u);

  Transform dragged = *world.get<Transform>(boxes[3]);
  // Only the copy moves. The world keeps the old transform and the drag lives in the preview, so
  // the one prepared box must come from there.
  dragged.position.x += 4.0f;
  preview.selection = {boxes[3]};
  preview.set_transform(boxes[3], dragged);
  frame();
  EXPECT_EQ(runtime.last_build().prepared_entities, 1u);
}

}  // namespace
}  // namespace varkel_plugin_text::plugin
