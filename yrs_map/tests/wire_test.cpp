/*
 * Checks how the update stream decoder turns a byte buffer into updates. Each test builds its
 * input with the frame helpers, sometimes spoiling one part by hand, and passes the whole buffer
 * to decode_stream. A good buffer must give its updates in order, and a bad one must give a single
 * error and no updates.
 */
#include <varkel_core/yrs_map/wire.hpp>

#include <gtest/gtest.h>

#include "update_stream_frames.hpp"

namespace varkel_core::yrs_map::wire {
namespace {

using test::Bytes;
using test::frame;
using test::put_be;

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(UpdateStream, DecodesFramesInOrder) {
  EXPECT_TRUE(decode_stream({}).value().empty());

  // The smallest valid body: 1 + 8 + 4 + 4 + 4 = 21 bytes, with both lengths zero.
  const auto empty = decode_stream(frame(1, 0, 0, "", {})).value();
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].client_event_id, "");
  EXPECT_TRUE(empty[0].update.empty());

  const auto two = decode_stream(concat(frame(1, 1, 0xA1B2C3D4, "ev-1", {1, 2, 3}), frame(1, 2, 0, "é", {9})));
  ASSERT_TRUE(two.has_value());
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].seq, 1u);  // big-endian: 00 .. 00 01
  EXPECT_EQ((*two)[0].envelope_word, 0xA1B2C3D4u);
  EXPECT_EQ((*two)[0].client_event_id, "ev-1");
  EXPECT_EQ((*two)[0].update, (Bytes{1, 2, 3}));
  EXPECT_EQ((*two)[1].client_event_id, "é");
}

TEST(UpdateStream, RefusalsFailTheWholeCall) {
  const Bytes good = concat(frame(1, 1, 0, "a", {1}), frame(1, 2, 0, "b", {2}));
  Bytes truncated_body;
  // The prefix promises 30 bytes, but only 29 follow it.
  put_be(truncated_body, 30, 4);
  truncated_body.resize(4 + 29);
  Bytes zero_length(4, 0);
  Bytes too_long_declared = frame(1, 1, 0, "abc", {1, 2, 3, 4, 5}, 1);  // 30 bytes, 29 declared
  Bytes bad_id = frame(1, 1, 0, std::string("\xFF", 1), {});

  struct Case {
    const char* name;
    Bytes input;
    const char* error;
  };
  // The first case puts the stray bytes after two good frames, so a decoder that returned what it
  // had read so far would fail here. The version 2 body is padded to 40 bytes, so it is not
  // refused for being short.
  const Case cases[] = {
      {"stray bytes", concat(good, Bytes{1, 2, 3}), "truncated frame length"},
      {"short body", truncated_body, "truncated frame body"},
      {"zero length", zero_length, "invalid update envelope version/length"},
      {"version 2", frame(2, 1, 0, "", {}, 19), "invalid update envelope version/length"},
      {"length mismatch", too_long_declared, "update envelope length mismatch"},
      {"id not UTF-8", bad_id, "client_event_id is not UTF-8"},
  };
  for (const auto& c : cases) {
    auto result = decode_stream(c.input);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(message(result.error()), c.error) << c.name;
  }
}

TEST(UpdateStream, HugeDeclaredLengthsAllocateNothing) {
  // An id length near 2^32 in a tiny body is a mismatch, not an allocation.
  Bytes body{1};
  put_be(body, 1, 8);
  put_be(body, 0, 4);
  // The two lengths add up to 8589934590, while the body has 21 bytes.
  put_be(body, 0xFFFFFFFF, 4);
  put_be(body, 0xFFFFFFFF, 4);
  Bytes input;
  put_be(input, body.size(), 4);
  input.insert(input.end(), body.begin(), body.end());
  EXPECT_EQ(message(decode_stream(input).error()), "update envelope length mismatch");
}

}  // namespace
}  // namespace varkel_core::yrs_map::wire
