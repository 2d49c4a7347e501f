// Favicons fetched from a server on the loopback interface and decoded under the icon
// limits; the failures as the render plugin takes and logs them.
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/image.hpp>
#include <varkel_plugin_link/factory.hpp>
#include <varkel_plugin_link/render_plugin.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/testing/test_server.hpp>

namespace varkel_plugin_link::render {
namespace {

using varkel_base::json::Json;
using varkel_base::testing::CapturedLog;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_utils::net::local_tasks::LocalTaskSet;
using varkel_utils::net::testing::Reply;
using varkel_utils::net::testing::TestServer;
using Bytes = std::vector<std::uint8_t>;

// Fills every channel, alpha included, with 200. If encoding fails the test is marked failed and
// the caller gets no bytes.
Bytes png(std::uint32_t width, std::uint32_t height) {
  varkel_gpu::RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 200)};
  auto bytes = varkel_gpu::encode_png(image);
  EXPECT_TRUE(bytes);
  return bytes ? *bytes : Bytes{};
}

// Most significant byte first, as PNG stores its numbers: 30,000 is 0x7530 and becomes 00 00 75
// 30.
void put_u32_be(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A PNG whose header claims the size, with no pixel data behind it.
Bytes png_header(std::uint32_t width, std::uint32_t height) {
  // Starting from a real one-pixel PNG keeps the signature and chunk layout valid, so the claimed
  // size is the only thing a decoder can object to.
  Bytes out = png(1, 1);
  // IHDR's width and height sit at bytes 16 to 23; its CRC follows the chunk.
  Bytes size;
  put_u32_be(size, width);
  put_u32_be(size, height);
  std::copy(size.begin(), size.end(), out.begin() + 16);
  boost::crc_32_type crc;
  // A chunk's CRC covers its type and data but not its length. The type starts at 12, after 8
  // bytes of signature and 4 of length, and 4 + 13 bytes follow. The sum is therefore stored at 12
  // + 17 = 29. With the old sum left in, the file could be refused as corrupt before its size was
  // judged.
  crc.process_bytes(out.data() + 12, 17);
  Bytes sum;
  put_u32_be(sum, crc.checksum());
  std::copy(sum.begin(), sum.end(), out.begin() + 29);
  return out;
}

// An icon file of PNG pictures, one directory entry each.
Bytes ico(std::initializer_list<std::uint32_t> sides) {
  // The pictures are encoded first because the directory in front of them has to state their sizes
  // and offsets.
  std::vector<Bytes> pictures;
  for (const std::uint32_t side : sides) pictures.push_back(png(side, side));
  Bytes out{0, 0, 1, 0, static_cast<std::uint8_t>(sides.size()), 0};
  // The first picture follows the 6-byte header and one 16-byte entry for each picture: for three
  // pictures that is 6 + 48 = 54.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(sides.size());
  // Icon files store numbers with the least significant byte first, the opposite of PNG.
  const auto le32 = [&](std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  std::size_t i = 0;
  for (const std::uint32_t side : sides) {
    // Width and height take one byte each, so a side of 256 would wrap to 0, which the format
    // reads as 256. The 1 and the 32 are the colour planes and bits per pixel.
    out.insert(out.end(), {static_cast<std::uint8_t>(side), static_cast<std::uint8_t>(side), 0, 0, 1, 0, 32, 0});
    le32(static_cast<std::uint32_t>(pictures[i].size()));
    le32(offset);
    offset += static_cast<std::uint32_t>(pictures[i].size());
    ++i;
  }
  // The pictures must follow in the directory's order, or the offsets written above point to the
  // wrong ones.
  for (const Bytes& picture : pictures) out.insert(out.end(), picture.begin(), picture.end());
  return out;
}

// Linux gives ru_maxrss in KiB. It is the highest use so far and never falls, so a difference
// between two calls shows only growth beyond the earlier peak.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(DecodeFavicon, IconsAndLimits) {
  // Of the three sizes offered, the 48-pixel picture is the one decoded.
  const auto icon = favicon::decode_favicon(ico({16, 32, 48}));
  ASSERT_TRUE(icon) << message(icon.error());
  EXPECT_EQ(icon->width, 48u);
  EXPECT_EQ(icon->height, 48u);

  // The longer side is brought down to the limit and the shorter follows, so the ratio of 2 to 1
  // is kept.
  const auto wide = favicon::decode_favicon(png(200, 100));
  ASSERT_TRUE(wide) << message(wide.error());
  EXPECT_EQ(wide->width, favicon::kMaxTextureSide);
  EXPECT_EQ(wide->height, favicon::kMaxTextureSide / 2);

  // A few bytes claiming 30,000 pixels a side: refused from the header, no pixel allocated.
  const long before = peak_rss_kib();
  const auto giant = favicon::decode_favicon(png_header(30'000, 30'000));
  ASSERT_FALSE(giant);
  EXPECT_EQ(message(giant.error()), "Decode error: image of 30000 x 30000 exceeds 4096 px a side");
  // Filled RGBA pixels for this size would take 30,000 x 30,000 x 4 bytes, or 3.6 GB, far beyond
  // the 20 MiB allowed here.
  EXPECT_LT(peak_rss_kib() - before, 20 * 1024);
  // One pixel over the limit on one side is enough, however small the other side is.
  EXPECT_EQ(message(favicon::decode_favicon(png_header(4097, 16)).error()),
            "Decode error: image of 4097 x 16 exceeds 4096 px a side");

  const auto junk = favicon::decode_favicon(Bytes{'n', 'o', 't'});
  ASSERT_FALSE(junk);
  EXPECT_EQ(message(junk.error()), "Decode error: decode: unsupported image format");
}

// Serves the favicons from the test's own server and runs the plugin without a GPU. drops_left is
// declared before the server so that it is built before, and destroyed after, the handler that
// reads it.
struct ServedFavicons : ::testing::Test {
  std::atomic<int> drops_left = 0;
  TestServer server{[this](const std::string& target) -> Reply {
    if (target == "/missing.ico") return {.status = 404, .body = "no"};
    if (target == "/junk.ico") return {.body = "<html>not an icon</html>"};
    // fetch_sub returns the value before the subtraction, so with 2 set the first two requests see
    // 2 and 1 and are dropped, and the third sees 0 and is answered. Requests for other paths
    // don't use up a drop.
    if (target == "/flaky.png" && drops_left.fetch_sub(1) > 0) return {.kind = Reply::Kind::Drop};
    const Bytes picture = png(16, 16);
    return {.body = std::string(picture.begin(), picture.end())};
  }};
  LocalTaskSet tasks;
  VoskWorld world;
  std::vector<EntityId> entities;
  LinkRenderPlugin plugin;

  void SetUp() override {
    varkel_utils::net::asset_cache::set_asset_base(server.origin() + "/");
    // Without a cache directory no stored answer can stand in for a request, so the server's hit
    // count shows what was really asked.
    varkel_utils::net::asset_cache::set_cache_dir(std::nullopt);
  }
  // The asset base is set for the whole process, so it is put back before another test runs.
  void TearDown() override { varkel_utils::net::asset_cache::set_asset_base(""); }

  void link(const std::string& favicon_path) {
    const EntityId e = world.spawn_empty();
    world.put_all(e, Transform{{0, 0}, {1, 1}, 0, 0}, BoundingBox{{0, 0}, {100, 100}});
    (void)factory::LinkFactory().add_to_entity(
        world, e, Json{{"url", "https://web.example/"}, {"faviconUrl", server.origin() + favicon_path}});
    entities.push_back(e);
  }
  // One frame as the renderer would run it: results first, then gather, so that a result already
  // shows in this frame's badges. The task set stays entered to the end because gather starts the
  // fetches.
  void frame() {
    const auto entered = tasks.enter();
    plugin.take_results(nullptr);
    plugin.gather(world, entities, {800, 600, 0, 0, 1}, nullptr, false);
  }
  // Frames until every fetch has ended, polled with a generous limit.
  void settle() {
    frame();
    // A frame is needed to lower the count of running fetches, so one is run as soon as either
    // queue holds a result. The thread sleeps only when a poll found nothing to do; at 1 ms a time
    // the loop gives up after about a minute.
    for (int i = 0; i < 60'000 && plugin.fetches_running() > 0; ++i) {
      if (tasks.poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!plugin.failure_queue()->empty() || !plugin.pending_queue()->empty()) frame();
    }
    // A fatal assertion in a helper leaves only the helper, and the calling test goes on.
    ASSERT_EQ(plugin.fetches_running(), 0u);
  }
};

TEST_F(ServedFavicons, ANotFoundFailsAfterOneRequestAndKeepsTheArrow) {
  CapturedLog log("varkel_plugin_link::render", spdlog::level::warn);
  link("/missing.ico");
  settle();
  // A 404 is an answer from the server and not a failure of transport, so it is not tried again.
  EXPECT_EQ(server.hits(), 1);
  const auto* state = plugin.favicon(server.origin() + "/missing.ico");
  ASSERT_NE(state, nullptr);
  ASSERT_TRUE(std::holds_alternative<FaviconFailed>(*state));
  EXPECT_TRUE(std::get<FaviconFailed>(*state).error.starts_with("HTTP error: 404")) << std::get<FaviconFailed>(*state).error;
  // The failed entry stays in the table and must keep a later frame from asking again or logging a
  // second warning.
  frame();
  EXPECT_EQ(server.hits(), 1);
  EXPECT_EQ(plugin.badges().at(0).badge_type, kExternalBadge);
  EXPECT_FALSE(plugin.requires_continuous_update());
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(ServedFavicons, TransportFailuresAreRetriedTwice) {
  CapturedLog retries("varkel_utils::net", spdlog::level::warn);
  // Set before the frame that starts the fetch; two dropped connections leave the third attempt to
  // succeed.
  drops_left = 2;
  link("/flaky.png");
  frame();
  // Polls without running a frame, unlike settle, because a frame would take the picture out of
  // the queue before it can be checked.
  for (int i = 0; i < 60'000 && plugin.pending_queue()->empty() && plugin.failure_queue()->empty(); ++i) {
    if (tasks.poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(server.hits(), 3);
  EXPECT_TRUE(plugin.failure_queue()->empty());
  ASSERT_EQ(plugin.pending_queue()->size(), 1u);
  EXPECT_EQ(plugin.pending_queue()->front().width, 16u);
  const auto lines = retries.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("fetch retry 1/3 for ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("fetch retry 2/3 for ")) << lines[1];
}

TEST_F(ServedFavicons, UndecodableBytesLogOnceAndKeepTheArrow) {
  CapturedLog log("varkel_plugin_link::render", spdlog::level::warn);
  link("/junk.ico");
  settle();
  // The further frames meet the entry that has already failed; the log must still hold the single
  // line written when the failure was taken.
  frame();
  frame();
  const std::string url = server.origin() + "/junk.ico";
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Favicon load failed for " + url +
                                                  ": Decode error: decode: unsupported image format"});
  EXPECT_EQ(plugin.badges().at(0).badge_type, kExternalBadge);
  // The download itself succeeded, so a decoding failure causes no second request.
  EXPECT_EQ(server.hits(), 1);
}

}  // namespace
}  // namespace varkel_plugin_link::render
