/*
 * Reads each .json file directly inside the fixture directory into memory and names it by its file
 * stem, so a.json becomes "a".
 */
#include "fixtures.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <varkel_base/testing/paths.hpp>

namespace crdt::test {

std::vector<Fixture> load_fixtures() {
  std::vector<Fixture> out;
  for (const auto& entry : std::filesystem::directory_iterator(varkel_base::testing::source_path("crdt/tests/fixtures"))) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    out.push_back(Fixture{entry.path().stem().string(), nlohmann::json::parse(text.str())});
  }
  // A directory iterator promises no order, so sorting by name keeps runs the same across
  // machines.
  std::sort(out.begin(), out.end(), [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
  return out;
}

}  // namespace crdt::test
