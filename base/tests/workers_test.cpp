#include <varkel_base/workers.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace varkel_base::workers {
namespace {

TEST(Workers, SplitCallsEveryPartOnceAndWaitsForAll) {
  // More parts than threads, too: the rest wait their turn.
  for (const std::size_t parts : {std::size_t{0}, std::size_t{1}, width(), 3 * width() + 1}) {
    std::vector<std::atomic<int>> calls(parts);
    split(parts, [&](std::size_t i) { ++calls[i]; });
    for (std::size_t i = 0; i < parts; ++i) EXPECT_EQ(calls[i].load(), 1) << parts << " parts, part " << i;
  }
}

// Each part's result is there once its wait returns, whatever the parts after it are doing;
// the end of an Ahead waits for the parts never waited for.
TEST(Workers, AheadHandsOverEachPartWhenItIsDone) {
  for (const std::size_t parts : {std::size_t{0}, std::size_t{1}, 5 * width() + 3}) {
    std::vector<int> results(parts, 0);
    std::vector<std::atomic<int>> calls(parts);
    std::vector<std::thread::id> threads(parts);
    {
      const Ahead ahead(parts, [&](std::size_t i) {
        ++calls[i];
        threads[i] = std::this_thread::get_id();
        results[i] = static_cast<int>(i) + 1;
      });
      for (std::size_t i = 0; i < parts / 2; ++i) {
        ahead.wait(i);
        EXPECT_EQ(results[i], static_cast<int>(i) + 1) << parts << " parts, part " << i;
      }
    }
    for (std::size_t i = 0; i < parts; ++i) EXPECT_EQ(calls[i].load(), 1) << parts << " parts, part " << i;
    if (parts > 0) {
      // A single part runs on the caller's thread, more on the kept threads.
      EXPECT_EQ(threads[0] == std::this_thread::get_id(), parts == 1) << parts << " parts";
    }
  }
}

TEST(Workers, RangesCoverTheJobInOrder) {
  EXPECT_EQ(parts_for(0, 100), 1u);
  EXPECT_EQ(parts_for(199, 100), 1u);
  EXPECT_EQ(parts_for(100 * width() * 3, 100), width());
  // Uneven lengths: the last range takes what is left, an empty job one empty range.
  for (const auto& [items, parts] : {std::pair<std::size_t, std::size_t>{10, 3}, {3, 3}, {0, 1}, {1000, 7}}) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < parts; ++i) {
      const auto [first, last] = range_of(items, parts, i);
      EXPECT_EQ(first, next) << items << " items in " << parts;
      EXPECT_LE(first, last);
      next = last;
    }
    EXPECT_EQ(next, items);
  }
}

TEST(Workers, FreeLaterFreesOnAnotherThread) {
  std::promise<std::thread::id> freed;
  auto on_free = freed.get_future();
  struct Marker {
    std::promise<std::thread::id>* freed;
    ~Marker() { freed->set_value(std::this_thread::get_id()); }
  };
  free_later(std::unique_ptr<Marker>(new Marker{&freed}));
  EXPECT_NE(on_free.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace varkel_base::workers
