// varkel-doc: board documents inspected by hand.
//   varkel-doc snapshot UPDATE...
// Applies the version-1 updates in the files, in order, to an empty document and prints
// its projection as one line of JSON. An unreadable entity or component is left out and
// named on standard error; the rest is printed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <crdt/doc.hpp>

#include <varkel_base/json.hpp>
#include <varkel_base/log.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/projection.hpp>

namespace {

constexpr const char* kUsage = "usage: varkel-doc snapshot UPDATE...\n";

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int snapshot(const std::vector<std::string>& files) {
  namespace projection = varkel_core::yrs_map::projection;
  // Nothing is written here, so the client id is never used; the roots are only read.
  crdt::Doc doc(1);
  for (const auto& path : files) {
    const auto bytes = read_file(path);
    if (!bytes) {
      std::fprintf(stderr, "varkel-doc: cannot read %s\n", path.c_str());
      return 1;
    }
    if (!doc.apply_update(*bytes)) {
      std::fprintf(stderr, "varkel-doc: %s is not a valid document update\n", path.c_str());
      return 1;
    }
  }
  const auto result = projection::doc_to_snapshot_skipping(doc);
  if (!result) {
    std::fprintf(stderr, "varkel-doc: %s\n", varkel_core::yrs_map::message(result.error()).c_str());
    return 1;
  }
  for (const auto& unreadable : result->unreadable) {
    std::fprintf(stderr, "%s\n", projection::describe(unreadable).c_str());
  }
  std::printf("%s\n", varkel_base::json::dump(result->snapshot).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  varkel_base::log::init_from_env();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2 || args.front() != "snapshot") {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return snapshot({args.begin() + 1, args.end()});
}
