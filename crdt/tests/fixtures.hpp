#pragma once
// The updates and states that the Yjs oracle wrote into tests/fixtures (regenerate with
// `node tools/yjs-oracle/fixtures.mjs crdt/tests/fixtures`).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace crdt::test {

struct Fixture {
  std::string name;
  nlohmann::json data;
};

// Every fixture, by name.
std::vector<Fixture> load_fixtures();

}  // namespace crdt::test
