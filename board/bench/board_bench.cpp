// board_bench: a board's document file to a written PNG, as `varkel-board render` does it,
// for a board of 10,000 rectangle-like records at 1280 x 720. Prints one line:
//   board render_10000 load_ms=<t> frame_ms=<t> encode_ms=<t>
// each the median of several runs after a first one that also brings the GPU up.
#include <unistd.h>

#include <algorithm>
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

namespace {

namespace yrs = varkel_core::yrs_map;
using varkel_base::json::Json;

constexpr std::uint64_t kFirstId = std::uint64_t{1} << 32;
constexpr std::uint64_t kRecords = 10000;
constexpr int kRuns = 5;

// Shapes on a 100 x 100 grid, each with its kind, place and size, as a peer writes them.
std::vector<std::uint8_t> board_document() {
  crdt::Doc doc(7);
  auto root = doc.get_map(yrs::kEntitiesRoot).value();
  (void)doc.get_map(yrs::kMetaRoot).value();
  {
    auto txn = doc.transact("bench").value();
    const yrs::text::TextWriter writer;
    const Json kind = {{"type", "entity_type"}, {"entity_type", "shape"}};
    const Json bounds = {{"type", "bounds"}, {"size", {120.0, 80.0}}};
    for (std::uint64_t i = 0; i < kRecords; ++i) {
      auto components = yrs::apply::create_entity(txn, root, varkel_core::entity::SyncedId{kFirstId + i}).components;
      const Json transform = {{"type", "transform"}, {"x", double(i % 100) * 150.0}, {"y", double(i / 100) * 100.0}};
      for (const Json* record : {&kind, &transform, &bounds}) {
        if (!yrs::apply::write_whole_component(txn, components, *record, true, {}, writer)) std::abort();
      }
    }
  }
  return doc.read().value().encode_state_as_update();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() / ("varkel_board_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  varkel_board::render::RenderOptions options;
  options.document = folder / "board.bin";
  options.out = folder / "board.png";
  const auto update = board_document();
  std::ofstream(options.document, std::ios::binary)
      .write(reinterpret_cast<const char*>(update.data()), static_cast<std::streamsize>(update.size()));

  std::vector<double> load, frame, encode;
  for (int run = 0; run <= kRuns; ++run) {
    const auto report = varkel_board::render::run(options);
    if (!report) {
      std::fprintf(stderr, "board_bench: %s\n", message(report.error()).c_str());
      std::filesystem::remove_all(folder);
      return 1;
    }
    if (run == 0) continue;  // brings the GPU up
    load.push_back(report->times.load_ms);
    frame.push_back(report->times.frame_ms);
    encode.push_back(report->times.encode_ms);
  }
  std::filesystem::remove_all(folder);
  std::printf("board render_%llu load_ms=%.1f frame_ms=%.1f encode_ms=%.1f\n",
              static_cast<unsigned long long>(kRecords), median(load), median(frame), median(encode));
  return 0;
}
