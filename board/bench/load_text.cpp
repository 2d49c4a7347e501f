// board-load-text: opening a board as users fill one (tools/yjs-oracle/board_text.mjs), split
// into parsing its document alone, the projection `varkel-doc snapshot` prints (parse and
// projection), and the whole load of `varkel-board render` before its first frame. Prints
//   board load_text entities=<n> parse_ms=<t> snapshot_ms=<t> load_ms=<t> ratio=<load_ms/parse_ms>
// each the median of several runs after one that warms up (and brings the GPU up).
//   board-load-text <board document>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <crdt/doc.hpp>
#include <crdt/map.hpp>

#include <varkel_base/file.hpp>
#include <varkel_board/render.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_core/yrs_map/root.hpp>

namespace {

constexpr int kRuns = 5;

using Clock = std::chrono::steady_clock;

double since_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

int fail(const std::string& message) {
  std::fprintf(stderr, "board-load-text: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  namespace projection = varkel_core::yrs_map::projection;
  if (argc != 2) return fail("usage: board-load-text <board document>");
  const auto bytes = varkel_base::file::read_all(argv[1]);
  if (!bytes) return fail(varkel_base::file::message(bytes.error()));
  const auto folder = std::filesystem::temp_directory_path() / ("varkel_board_load_text_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  varkel_board::render::RenderOptions options;
  options.document = argv[1];
  options.out = folder / "board.png";
  options.width = 64;
  options.height = 64;
  options.settle_ms = 0.0;

  std::vector<double> parse, snapshot, load;
  std::size_t entities = 0;
  for (int run = 0; run <= kRuns; ++run) {
    auto start = Clock::now();
    {
      crdt::Doc doc(1);
      if (!doc.apply_update(*bytes)) return fail("not a document update");
      parse.push_back(since_ms(start));
    }
    start = Clock::now();
    {
      crdt::Doc doc(1);
      if (!doc.apply_update(*bytes)) return fail("not a document update");
      const auto projected = projection::doc_to_snapshot_skipping(doc);
      if (!projected) return fail(varkel_core::yrs_map::message(projected.error()));
      snapshot.push_back(since_ms(start));
      // The document's entities, the dead among them, which the projection leaves out.
      const auto txn = doc.read();
      if (!txn) return fail("the document cannot be read");
      const auto root = crdt::find_root_map(*txn, varkel_core::yrs_map::kEntitiesRoot);
      entities = root ? root->size(*txn) : 0;
    }
    const auto report = varkel_board::render::run(options);
    if (!report) return fail(message(report.error()));
    // A board the client opens only in part would time a load that is not a user's.
    if (!report->left_out.empty()) return fail(varkel_board::render::notes(*report).front());
    load.push_back(report->times.load_ms);
    if (run == 0) {
      parse.clear();
      snapshot.clear();
      load.clear();
    }
  }
  std::filesystem::remove_all(folder);
  const double parse_ms = median(parse);
  const double load_ms = median(load);
  std::printf("board load_text entities=%zu parse_ms=%.1f snapshot_ms=%.1f load_ms=%.1f ratio=%.2f\n", entities,
              parse_ms, median(snapshot), load_ms, load_ms / parse_ms);
  return 0;
}
