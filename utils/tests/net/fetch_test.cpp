// The fetcher against a loopback server that the test starts, with the server's origin
// configured as the asset base (the one origin whose internal address may be reached).
#include <varkel_utils/net/fetch.hpp>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>

#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/local_tasks.hpp>

#include <varkel_utils/testing/test_server.hpp>

namespace varkel_utils::net::fetch {
namespace {

namespace asio = boost::asio;
using local_tasks::LocalTaskSet;
using varkel_base::testing::CapturedLog;
using testing::Reply;
using testing::TestServer;

Reply answer(const std::string& target) {
  const std::string path = target.substr(0, target.find('?'));
  if (path == "/a.png") return {.body = "PNG!"};
  if (path == "/empty") return {.body = ""};
  if (path == "/text") return {.body = "h\xc3\xa9llo"};
  if (path == "/latin1") return {.body = "h\xe9llo"};
  if (path == "/drop") return {.kind = Reply::Kind::Drop};
  if (path == "/partial") return {.kind = Reply::Kind::Partial, .body = "0123456789"};
  if (path == "/huge") return {.kind = Reply::Kind::HugeLength, .length = kMaxBodyBytes + 1};
  if (path == "/flood") return {.kind = Reply::Kind::Flood};
  if (path.starts_with("/hops/")) {
    const int left = std::stoi(path.substr(6));
    if (left == 0) return {.body = "landed"};
    return {.status = 302, .headers = {{"Location", fmt::format("/hops/{}", left - 1)}}};
  }
  return {.status = 404, .body = "no such asset"};
}

template <class T>
asio::awaitable<void> store(asio::awaitable<T> task, std::optional<T>* out) {
  *out = co_await std::move(task);
}

// Runs one fetch on a task set of its own until it ends; a failure as its message.
template <class T>
auto run(asio::awaitable<T> task) {
  LocalTaskSet set;
  std::optional<T> result;
  {
    const auto entered = set.enter();
    local_tasks::spawn_local_task(store(std::move(task), &result));
  }
  set.run();
  using Value = typename T::value_type;
  if (!*result) return std::expected<Value, std::string>(std::unexpected(message(result->error())));
  return std::expected<Value, std::string>(std::move(**result));
}

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

class Fetch : public ::testing::Test {
 protected:
  void SetUp() override {
    asset_cache::set_asset_base(server.origin() + "/");
    std::filesystem::remove_all(cache);
    asset_cache::set_cache_dir(cache);
  }
  void TearDown() override {
    std::filesystem::remove_all(cache);
    // No request carried credentials of any kind.
    for (const auto& request : server.seen()) {
      for (const auto& header : request.headers) {
        EXPECT_FALSE(header.starts_with("Authorization") || header.starts_with("Cookie")) << header;
      }
    }
  }
  std::string url(std::string_view path) const { return server.origin() + std::string(path); }
  std::size_t cached_files() const {
    return std::filesystem::exists(cache) ? std::distance(std::filesystem::directory_iterator(cache), {}) : 0;
  }

  TestServer server{answer};
  std::filesystem::path cache = std::filesystem::temp_directory_path() /
                                fmt::format("varkel_fetch_{}_{}", getpid(),
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(Fetch, CachedAssetCostsOneFileReadAndNoRequest) {
  EXPECT_EQ(run(fetch_bytes("/a.png")), bytes("PNG!"));
  EXPECT_EQ(server.hits(), 1);
  const auto file = asset_cache::cache_path_for(url("/a.png"));
  ASSERT_TRUE(file && std::filesystem::exists(*file));
  EXPECT_EQ(std::filesystem::file_size(*file), 4u);
  // The relative path and its absolute form share the file.
  EXPECT_EQ(run(fetch_bytes("a.png")), bytes("PNG!"));
  EXPECT_EQ(run(fetch_bytes(url("/a.png"))), bytes("PNG!"));
  EXPECT_EQ(server.hits(), 1);
  // Uncached: a request every time, and the file is left as it was.
  std::filesystem::remove(*file);
  EXPECT_EQ(run(fetch_bytes_uncached("a.png")), bytes("PNG!"));
  EXPECT_EQ(server.hits(), 2);
  EXPECT_EQ(cached_files(), 0u);
}

TEST_F(Fetch, ReSignedUrlHitsTheCacheOtherQueriesDoNot) {
  EXPECT_EQ(run(fetch_bytes("/a.png?v=1&X-Amz-Signature=aa&X-Amz-Date=1")), bytes("PNG!"));
  EXPECT_EQ(run(fetch_bytes("/a.png?v=1&X-Amz-Signature=bb&X-Amz-Date=2")), bytes("PNG!"));
  EXPECT_EQ(server.hits(), 1);
  EXPECT_EQ(run(fetch_bytes("/a.png?v=2&X-Amz-Signature=aa&X-Amz-Date=1")), bytes("PNG!"));
  EXPECT_EQ(server.hits(), 2);
  EXPECT_EQ(cached_files(), 2u);
}

TEST_F(Fetch, WithoutCacheFolderEveryFetchIsARequest) {
  asset_cache::set_cache_dir(std::nullopt);
  EXPECT_EQ(run(fetch_bytes("/a.png")), bytes("PNG!"));
  EXPECT_EQ(run(fetch_bytes("/a.png")), bytes("PNG!"));
  EXPECT_EQ(server.hits(), 2);
}

TEST_F(Fetch, StatusOutsideSuccessIsOneRequest) {
  const CapturedLog log("varkel_utils::net", spdlog::level::warn);
  EXPECT_EQ(run(fetch_bytes("/missing.png")), std::unexpected("HTTP error: 404 Not Found"));
  EXPECT_EQ(server.hits(), 1);
  EXPECT_EQ(cached_files(), 0u);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Fetch, TransportAndBodyFailuresAreTriedThreeTimes) {
  struct Case {
    const char* path;
    const char* error_prefix;
  };
  for (const Case& c : {Case{"/drop", "Fetch error: "}, Case{"/partial", "Body read error: "}}) {
    const int before = server.hits();
    const CapturedLog log("varkel_utils::net", spdlog::level::warn);
    // The query may carry credentials: the log shows none of it.
    const auto result = run(fetch_bytes(fmt::format("{}?token=secret", c.path)));
    ASSERT_FALSE(result) << c.path;
    EXPECT_TRUE(result.error().starts_with(c.error_prefix)) << result.error();
    EXPECT_EQ(server.hits() - before, 3) << c.path;
    const std::string shown = fmt::format("{}{}?[redacted]", server.origin(), c.path);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{fmt::format("fetch retry 1/3 for {}: {}", shown, result.error()),
                                                     fmt::format("fetch retry 2/3 for {}: {}", shown, result.error())}));
  }
  EXPECT_EQ(cached_files(), 0u);

  // Nothing listening at all: three connection attempts, two warnings.
  std::uint16_t closed_port = 0;
  {
    asio::io_context context;
    asio::ip::tcp::acceptor probe(context, {asio::ip::make_address("127.0.0.1"), 0});
    closed_port = probe.local_endpoint().port();
  }
  asset_cache::set_asset_base(fmt::format("http://127.0.0.1:{}", closed_port));
  const CapturedLog log("varkel_utils::net", spdlog::level::warn);
  const auto refused = run(fetch_bytes("/a.png"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Fetch error: Couldn't connect to server -> ")) << refused.error();
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(Fetch, EmptyBodyIsCachedAndServedWithoutRequest) {
  EXPECT_EQ(run(fetch_bytes("/empty")), Bytes());
  const auto file = asset_cache::cache_path_for(url("/empty"));
  ASSERT_TRUE(file && std::filesystem::exists(*file));
  EXPECT_EQ(std::filesystem::file_size(*file), 0u);
  EXPECT_EQ(run(fetch_bytes("/empty")), Bytes());
  EXPECT_EQ(server.hits(), 1);
}

TEST_F(Fetch, TextMustBeUtf8) {
  EXPECT_EQ(run(fetch_text("/text")), "h\xc3\xa9llo");
  EXPECT_EQ(run(fetch_text("/latin1")), std::unexpected("UTF-8 decode error: invalid UTF-8 at byte 1"));
  // The bytes were cached all the same.
  EXPECT_EQ(run(fetch_bytes("/latin1")), bytes("h\xe9llo"));
  EXPECT_EQ(server.hits(), 2);
}

TEST_F(Fetch, FailedCacheWriteLeavesNoFileAndKeepsTheBody) {
  // Files may grow to 2 bytes: the temporary file is made, its write fails.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  small.rlim_cur = 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto result = run(fetch_bytes("/a.png"));
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
  EXPECT_EQ(result, bytes("PNG!"));
  EXPECT_EQ(cached_files(), 0u);  // neither the cache file nor a temporary one
  EXPECT_EQ(run(fetch_bytes("/a.png")), bytes("PNG!"));
  EXPECT_EQ(server.hits(), 2);
}

TEST_F(Fetch, InternalAddressesOnlyAtTheAssetBase) {
  const CapturedLog log("varkel_utils::net", spdlog::level::warn);
  // The same server under a name that resolves to loopback is another origin.
  const auto by_name = run(fetch_bytes(fmt::format("http://localhost:{}/a.png", server.port())));
  ASSERT_FALSE(by_name);
  EXPECT_TRUE(by_name.error().starts_with("Fetch error: refused to connect to ")) << by_name.error();
  // With another asset base, the loopback address itself is refused.
  asset_cache::set_asset_base("https://assets.example");
  const auto by_address = run(fetch_bytes(url("/a.png")));
  ASSERT_FALSE(by_address);
  EXPECT_EQ(by_address.error(),
            "Fetch error: refused to connect to 127.0.0.1: a loopback, private or link-local address is reached "
            "only at the asset base");
  // Refusals are not retried, and nothing reached the server.
  EXPECT_EQ(server.hits(), 0);
  EXPECT_TRUE(log.lines().empty());
  asset_cache::set_asset_base("");
  EXPECT_EQ(run(fetch_bytes("file:///etc/passwd")),
            std::unexpected("Fetch error: only http and https URLs are fetched, not file:///etc/passwd"));
}

TEST_F(Fetch, BodiesAreCapped) {
  const std::string refused =
      fmt::format("Body read error: the body is larger than the {} bytes an asset may have", kMaxBodyBytes);
  EXPECT_EQ(run(fetch_bytes("/huge")), std::unexpected(refused));  // announced by its length
  EXPECT_EQ(run(fetch_bytes("/flood")), std::unexpected(refused));  // no length: counted as it arrives
  EXPECT_EQ(server.hits(), 2);
  EXPECT_EQ(cached_files(), 0u);
}

TEST_F(Fetch, RedirectsAreFollowedAFewTimes) {
  EXPECT_EQ(run(fetch_bytes("/hops/5")), bytes("landed"));
  EXPECT_EQ(server.hits(), 6);
  EXPECT_EQ(run(fetch_bytes("/hops/6")),
            std::unexpected(fmt::format("Fetch error: more than 5 redirects from {}/hops/6", server.origin())));
  EXPECT_EQ(server.hits(), 12);
}

TEST_F(Fetch, RedirectTargetsPassTheAddressRule) {
  TestServer bouncer([&](const std::string&) {
    return Reply{.status = 301, .headers = {{"Location", fmt::format("http://localhost:{}/a.png", server.port())}}};
  });
  asset_cache::set_asset_base(bouncer.origin());
  const auto result = run(fetch_bytes("/anything"));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Fetch error: refused to connect to ")) << result.error();
  EXPECT_EQ(bouncer.hits(), 1);
  EXPECT_EQ(server.hits(), 0);
}

TEST_F(Fetch, TasksAdvanceOnlyWhileTheirSetIsDriven) {
  std::promise<void> arrived, release;
  auto released = release.get_future().share();
  TestServer held([&](const std::string&) {
    arrived.set_value();
    released.wait();
    return Reply{.body = "late"};
  });
  asset_cache::set_asset_base(held.origin());
  std::optional<BytesResult> result;
  {
    LocalTaskSet set;
    {
      const auto entered = set.enter();
      local_tasks::spawn_local_task(store(fetch_bytes("/late"), &result));
    }
    EXPECT_FALSE(result);
    set.poll();  // starts the task: its request goes out
    arrived.get_future().wait();
    EXPECT_FALSE(result);
  }
  // The board is gone before the answer comes: the answer is dropped, nothing runs.
  release.set_value();
  EXPECT_FALSE(result);
}

// No fetch waits for another to finish: twelve requests to one host are all open at once,
// so a slow server delays each by its own answer alone.
TEST_F(Fetch, TwelveFetchesToOneHostAreAllOpenAtOnce) {
  constexpr int kFetches = 12;
  asio::io_context context;
  asio::ip::tcp::acceptor acceptor(context, {asio::ip::make_address("127.0.0.1"), 0});
  asset_cache::set_asset_base(fmt::format("http://127.0.0.1:{}/", acceptor.local_endpoint().port()));
  asset_cache::set_cache_dir({});
  LocalTaskSet set;
  std::vector<std::optional<BytesResult>> results(kFetches);
  {
    const auto entered = set.enter();
    for (int i = 0; i < kFetches; ++i) {
      local_tasks::spawn_local_task(store(fetch_bytes_uncached(fmt::format("/slow/{}", i)), &results[i]));
    }
  }
  set.poll();  // every request goes out

  // Connections are accepted, and none answered, until all twelve are open; a fetcher that
  // holds some back leaves the count short when the deadline ends the wait.
  std::vector<asio::ip::tcp::socket> open;
  std::function<void()> accept_next = [&] {
    acceptor.async_accept([&](boost::system::error_code error, asio::ip::tcp::socket socket) {
      if (error) return;
      open.push_back(std::move(socket));
      if (open.size() < kFetches) accept_next();
      else context.stop();
    });
  };
  accept_next();
  asio::steady_timer deadline(context, std::chrono::seconds(20));
  deadline.async_wait([&](boost::system::error_code) { context.stop(); });
  context.run();
  ASSERT_EQ(open.size(), static_cast<std::size_t>(kFetches));

  for (auto& socket : open) {
    asio::streambuf head;
    asio::read_until(socket, head, "\r\n\r\n");
    asio::write(socket, asio::buffer(std::string_view("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")));
    socket.close();
  }
  set.run();
  for (const auto& result : results) {
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, bytes("ok"));
  }
}

}  // namespace
}  // namespace varkel_utils::net::fetch
