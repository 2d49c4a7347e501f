// board_bench_gif: the peak memory of `varkel-board render` on a board of ten small files
// holding 1000 x 1000 pictures of 64 frames each, drawn at 300 x 300. Prints one line:
//   board gif_memory gifs=10 peak_mb=<m>
// the process's peak resident set, which drawing the board is all it does.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <crdt/doc.hpp>

#include <varkel_base/json.hpp>
#include <varkel_board/render.hpp>
#include <varkel_core/yrs_map/apply.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/text/text_writer.hpp>
#include <varkel_utils/testing/image_files.hpp>

namespace {

namespace yrs = varkel_core::yrs_map;
using varkel_base::json::Json;

constexpr std::uint64_t kFirstId = std::uint64_t{1} << 32;
constexpr int kGifs = 10;

void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Ten pictures in a row of two lines, each its own file, as a peer writes them.
std::vector<std::uint8_t> board_document() {
  crdt::Doc doc(7);
  auto root = doc.get_map(yrs::kEntitiesRoot).value();
  (void)doc.get_map(yrs::kMetaRoot).value();
  {
    auto txn = doc.transact("bench").value();
    const yrs::text::TextWriter writer;
    for (int i = 0; i < kGifs; ++i) {
      auto components = yrs::apply::create_entity(txn, root, varkel_core::entity::SyncedId{kFirstId + i}).components;
      const Json picture = {{"type", "image.source"}, {"url", "/assets/img/frames" + std::to_string(i) + ".gif"},
                            {"width", 300.0},         {"height", 300.0},
                            {"x", (i % 5) * 320.0},   {"y", (i / 5) * 320.0}};
      if (!yrs::apply::write_whole_component(txn, components, picture, true, {}, writer)) std::abort();
    }
  }
  return doc.read().value().encode_state_as_update();
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() / ("varkel_board_bench_gif_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "assets" / "img");
  const auto gif = varkel_utils::testing::gif_of_pixels(1000, 1000, 64, 5);
  for (int i = 0; i < kGifs; ++i) write(folder / "assets" / "img" / ("frames" + std::to_string(i) + ".gif"), gif);
  varkel_board::render::RenderOptions options;
  options.document = folder / "board.bin";
  options.out = folder / "board.png";
  options.assets = folder;
  write(options.document, board_document());
  const auto report = varkel_board::render::run(options);
  std::filesystem::remove_all(folder);
  if (!report) {
    std::fprintf(stderr, "board_bench_gif: %s\n", message(report.error()).c_str());
    return 1;
  }
  if (report->unsettled || !report->left_out.empty()) {
    std::fprintf(stderr, "board_bench_gif: the board was not drawn whole\n");
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("board gif_memory gifs=%d peak_mb=%ld\n", kGifs, usage.ru_maxrss / 1024);
  return 0;
}
