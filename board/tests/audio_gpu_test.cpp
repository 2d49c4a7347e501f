// "audio.source" cards drawn by a loaded board against a stored reference: one stopped at its
// start, and one that the application plays at 40 % (its pause icon, its filled bar and its
// thumb there).
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_board/load.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_plugin_audio_element/components.hpp>
#include <varkel_editor/host/id_translation.hpp>

#include "board_gpu.hpp"

namespace varkel_board {
namespace {

using varkel_base::json::Json;

TEST(BoardAudioGpu, AStoppedCardAndOnePlayingAtFortyPercent) {
  const std::vector<Json> records{
      {{"type", "audio.source"}, {"url", "/a/one.mp3"}, {"duration", 200}, {"x", 170}, {"y", 70}},
      {{"type", "audio.source"}, {"url", "/a/two.mp3"}, {"duration", 200}, {"x", 500}, {"y", 70}},
  };
  const auto texels = gpu_testing::draw_board(
      varkel_renderer::gpu::Backend::WebGPU, gpu_testing::board_of(records), 670, 140,
      [](load::RenderHost& host) {
        const auto playing = varkel_editor::host::id_translation::local_of_wire(host.world, gpu_testing::kEntityBase + 2);
        ASSERT_TRUE(playing);
        host.world.put(*playing, varkel_plugin_audio_element::components::AudioPlayback{80.0f, true});
      },
      /*keeps_moving=*/true);
  const varkel_gpu::RgbaImage image{texels.width, texels.height, texels.bytes};
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(
      image, varkel_base::testing::source_path("board/tests/references") / "audio_cards.png"));
}

}  // namespace
}  // namespace varkel_board
