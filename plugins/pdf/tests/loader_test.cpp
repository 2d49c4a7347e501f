// The page task against a folder served on the loopback interface.
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_plugin_pdf/loader.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/testing/served_assets.hpp>

namespace {

namespace fs = std::filesystem;
using namespace varkel_plugin_pdf;

// Creates the parent folders first, as opening the stream would not.
void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Loads the given pages to the end and returns the queue they wrote to.
loader::Completed load_all(std::initializer_list<std::string_view> urls) {
  auto completed = std::make_shared<loader::Completed::element_type>();
  varkel_utils::net::local_tasks::LocalTaskSet set;
  {
    // spawn_load_page is given no task set, so the calls are made while this one is entered. The
    // scope closes before the tasks are run.
    const auto entered = set.enter();
    for (auto url : urls) loader::spawn_load_page(std::string(url), completed);
  }
  set.run();
  return completed;
}

TEST(PdfLoader, EachPageEndsInOnePairAndFailuresAreLogged) {
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / fmt::format("varkel_pdf_loader_{}", getpid());
  fs::create_directories(root / "assets/p");
  fs::copy_file(varkel_base::testing::source_path("plugins/pdf/tests/fixtures/strokes.svg"), root / "assets/p/0.svg",
                fs::copy_options::overwrite_existing);
  // 0xE9 is a letter in Latin-1, but in UTF-8 it opens a three-byte sequence that "<" cannot
  // continue, so decoding fails.
  write(root / "assets/p/latin1.svg", "<svg>\xE9</svg>");
  // Valid UTF-8 without any markup: it gets past decoding and fails later.
  write(root / "assets/p/text.svg", "plain words");
  // 1,100 levels load; what lies below level 256 is only left undrawn.
  std::string deep = "<svg>";
  for (int i = 0; i < 1100; ++i) deep += "<g>";
  for (int i = 0; i < 1100; ++i) deep += "</g>";
  deep += "</svg>";
  write(root / "assets/p/deep.svg", deep);
  varkel_utils::testing::ServedAssets served(root);
  // Set up before the load so that the warnings fall into the capture.
  varkel_base::testing::CapturedLog log("varkel_plugin_pdf::loader", spdlog::level::warn);

  const auto completed =
      load_all({"/assets/p/0.svg", "/assets/p/x.svg", "/assets/p/latin1.svg", "/assets/p/text.svg", "/assets/p/deep.svg"});
  // Checked before the map is built, because the map would hide a page that completed twice.
  ASSERT_EQ(completed->size(), 5U);
  // Keyed by address, so the order in which the pages finish does not matter.
  std::map<std::string, bool> loaded;
  for (const auto& [url, page] : *completed) loaded[url] = page.has_value();
  EXPECT_EQ(loaded, (std::map<std::string, bool>{{"/assets/p/0.svg", true},
                                                  {"/assets/p/x.svg", false},
                                                  {"/assets/p/latin1.svg", false},
                                                  {"/assets/p/text.svg", false},
                                                  {"/assets/p/deep.svg", true}}));
  const auto lines = log.lines();
  // Three pages fail but two lines are captured: text.svg ends without a page and without a
  // warning here.
  ASSERT_EQ(lines.size(), 2U);
  const auto has = [&](std::string_view text) {
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.starts_with(text); });
  };
  EXPECT_TRUE(has("[pdf] failed to load page /assets/p/x.svg: HTTP error: 404"));
  EXPECT_TRUE(has("[pdf] failed to load page /assets/p/latin1.svg: UTF-8 decode error: "));
  fs::remove_all(root);
}

}  // namespace
