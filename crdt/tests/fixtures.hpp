#pragma once
// The updates and states that the Yjs oracle wrote into tests/fixtures (regenerate with
// `node tools/yjs-oracle/fixtures.mjs crdt/tests/fixtures`).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace crdt::test {

struct Fixture {
  std::string name;
  nlohmann::json data;
};

inline std::vector<Fixture> load_fixtures() {
  std::vector<Fixture> out;
  for (const auto& entry : std::filesystem::directory_iterator(CRDT_FIXTURES_DIR)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    out.push_back(Fixture{entry.path().stem().string(), nlohmann::json::parse(text.str())});
  }
  std::sort(out.begin(), out.end(), [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
  return out;
}

}  // namespace crdt::test
