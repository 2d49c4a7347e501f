#include <varkel_utils/image/media_tool.hpp>

#include <gtest/gtest.h>

namespace varkel_utils::image {
namespace {

TEST(RunMediaTool, OutputOfAProgramFedItsInput) {
  const std::vector<std::uint8_t> input(300'000, 'x');  // more than a pipe holds at once
  const auto out = run_media_tool("cat", {}, input);
  ASSERT_TRUE(out) << message(out.error(), "cat");
  EXPECT_EQ(*out, input);
}

TEST(RunMediaTool, Failures) {
  const std::vector<std::uint8_t> none;
  EXPECT_EQ(run_media_tool("varkel-no-such-program", {}, none).error().kind, MediaToolError::Kind::NotFound);

  const auto failed = run_media_tool("sh", {"-c", "echo broken >&2; exit 3"}, none);
  ASSERT_FALSE(failed);
  EXPECT_EQ(message(failed.error(), "sh"), "sh failed (3): broken");

  // Killed once its time is up, whether it holds its output open or not.
  const MediaToolLimits brief{std::chrono::milliseconds(200), 1024};
  EXPECT_EQ(run_media_tool("sleep", {"30"}, none, brief).error().kind, MediaToolError::Kind::TimedOut);
  EXPECT_EQ(run_media_tool("sh", {"-c", "exec >&- 2>&-; sleep 30"}, none, brief).error().kind,
            MediaToolError::Kind::TimedOut);

  // A minute to write its output: the size limit, not the time, must stop it on a busy machine.
  const auto chatty = run_media_tool("sh", {"-c", "yes"}, none, MediaToolLimits{std::chrono::seconds(60), 1024});
  ASSERT_FALSE(chatty);
  EXPECT_EQ(message(chatty.error(), "yes"), "yes wrote more than 1024 bytes");

  // A program that stops reading its input early is no failure of ours.
  const std::vector<std::uint8_t> large(4 << 20, 'y');
  EXPECT_TRUE(run_media_tool("true", {}, large));
}

}  // namespace
}  // namespace varkel_utils::image
