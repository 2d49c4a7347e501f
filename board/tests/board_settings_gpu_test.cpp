// The board menu's display settings drawn by a loaded board: the dotted grid over a chosen
// background colour, and privacy mode hiding the notes' texts.
#include <string>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_gpu/harness/reference.hpp>

#include "board_gpu.hpp"

namespace varkel_board {
namespace {

using varkel_base::json::Json;

// Two notes of two authors: privacy mode with no local user hides both texts.
Json settings_board() {
  return gpu_testing::board_of({
      {{"type", "sticker"}, {"x", 120}, {"y", 120}, {"text", "Anna's note"}, {"authorUserId", "u-anna"}},
      {{"type", "sticker"},
       {"x", 360},
       {"y", 120},
       {"color", "#A0D8FF"},
       {"text", "Boris wrote a longer note"},
       {"authorUserId", "u-boris"}},
  });
}

::testing::AssertionResult drawn_as(bool privacy, const char* reference) {
  const auto texels = gpu_testing::draw_board(
      varkel_renderer::gpu::Backend::WebGPU, settings_board(), 480, 240, [privacy](load::RenderHost& host) {
        host.set_plugin_config("grid", Json{{"gridType", "dots"}});
        host.set_background(WGPUColor{1.0, 128.0 / 255.0, 0.0, 1.0});
        if (privacy) host.set_privacy_mode(true);
      });
  return varkel_gpu::harness::matches_reference({texels.width, texels.height, texels.bytes},
                                                varkel_base::testing::source_path("board/tests/references") / reference);
}

TEST(BoardSettingsGpu, DottedGridOnAChosenBackground) { EXPECT_TRUE(drawn_as(false, "board_settings_dots.png")); }

TEST(BoardSettingsGpu, PrivacyModeShowsNoText) { EXPECT_TRUE(drawn_as(true, "board_settings_privacy.png")); }

}  // namespace
}  // namespace varkel_board
