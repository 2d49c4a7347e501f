// varkel-board render run as a program on a board document that Yjs wrote.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <crdt/testing/hex.hpp>
#include <crdt/testing/oracle_peer.hpp>
#include <varkel_base/json.hpp>
#include <varkel_gpu/harness/image.hpp>
#include <varkel_gpu/harness/reference.hpp>

namespace {

using varkel_base::json::Json;

Json M(Json members = Json::object()) { return Json{{"$map", std::move(members)}}; }

// One entity with an entity type and a transform and nothing any plugin draws.
Json undrawable_board() {
  const Json kind = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M({{"entity_type", "note"}})}});
  const Json transform = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M({{"x", 40.0}, {"y", -20.0}})}});
  const std::string id = std::to_string((1ull << 32) + 7);
  return Json{{"entities", M({{id, M({{"alive", true}, {"components", M({{"entity_type", kind}, {"transform", transform}})}})}})},
              {"meta", M({{"schema_version", 1}})}};
}

std::filesystem::path temp(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("varkel_board_" + std::to_string(getpid()) + "_" + name);
}

TEST(BoardRender, BoardWithoutDrawableElementsGivesTheGrid) {
  crdt::test::OraclePeer oracle("layout.mjs");
  const auto update = crdt::test::from_hex(
      oracle.call({{"cmd", "write"}, {"layout", undrawable_board()}})["update"].get<std::string>());
  const auto document = temp("doc.bin");
  std::ofstream(document, std::ios::binary)
      .write(reinterpret_cast<const char*>(update.data()), static_cast<std::streamsize>(update.size()));
  const auto out = temp("out.png");

  const std::string command = std::string(VARKEL_BOARD_PATH) + " render " + document.string() + " " + out.string() +
                              " --width 320 --height 180";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(
      *image, std::filesystem::path(VARKEL_BOARD_REFERENCES) / "render_grid_only.png"));

  // A file that is no document update: a message, no image.
  std::ofstream(document, std::ios::binary) << "not an update";
  std::filesystem::remove(out);
  EXPECT_NE(std::system((std::string(VARKEL_BOARD_PATH) + " render " + document.string() + " " + out.string() +
                         " 2>/dev/null").c_str()),
            0);
  EXPECT_FALSE(std::filesystem::exists(out));
  std::filesystem::remove(document);
}

}  // namespace
