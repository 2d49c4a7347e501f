/*
 * Checks how ffprobe's JSON becomes a duration and an optional picture size, and how sizes are
 * worked out for cards and read from PNG headers. Unusable values inside a valid answer fall back
 * to defaults, while an answer without a format or that isn't JSON is an error.
 */
#include <varkel_session/media_probe.hpp>

#include <gtest/gtest.h>

namespace varkel_session::media_probe {
namespace {

TEST(MediaProbe, ReadsFfprobesAnswer) {
  EXPECT_EQ(*parse_stream_facts(R"({"streams": [{}, {"width": 640, "height": 360}], "format": {"duration": "2.000000"}})"),
            (StreamFacts{2.0, PictureSize{640, 360}}));
  // A sound: no picture; an unknown or nonsensical duration is 0.
  EXPECT_EQ(*parse_stream_facts(R"({"streams": [{}], "format": {"duration": "N/A"}})"), StreamFacts{});
  EXPECT_EQ(*parse_stream_facts(R"({"format": {"duration": "-4"}, "streams": [{"width": 0, "height": 9}]})"), StreamFacts{});
  EXPECT_EQ(parse_stream_facts("{}").error(), ProbeError::NoFormat);
  EXPECT_EQ(parse_stream_facts("not json").error(), ProbeError::NotJson);
}

TEST(MediaProbe, CardAndPosterSizes) {
  EXPECT_EQ(card_size(PictureSize{640, 360}), (PictureSize{320, 180}));
  // Cards are 320 wide and keep the proportions: 320 * 1920 / 1080 = 568.9, rounded to 569. The
  // extreme strip below would round to 0 and is held at 1.
  EXPECT_EQ(card_size(PictureSize{1080, 1920}), (PictureSize{320, 569}));
  EXPECT_EQ(card_size(PictureSize{65535, 1}), (PictureSize{320, 1}));
  EXPECT_EQ(card_size(std::nullopt), (PictureSize{320, 180}));
  const std::vector<std::uint8_t> header{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                         0, 0, 0x07, 0x80, 0, 0, 0x04, 0x38};
  EXPECT_EQ(png_size(header), (PictureSize{1920, 1080}));
  // Twenty bytes end before the height does.
  EXPECT_FALSE(png_size(std::span(header).first(20)));
  EXPECT_FALSE(png_size(std::vector<std::uint8_t>(24, 0)));
}

}  // namespace
}  // namespace varkel_session::media_probe
