#pragma once
// A Node script of a test-side tool folder run as an oracle: JSON lines in on its standard
// input, one JSON line out per line in.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>

namespace varkel_base::testing {

// Runs `node SCRIPT` in the source folder `tool` (as "tools/simplify-oracle") on the lines;
// a failed run fails the test and gives what was read.
inline std::vector<json::Json> run_node_oracle(const std::string& tool, const std::string& script,
                                                const std::vector<json::Json>& lines) {
  const auto dir = source_path(tool);
  const auto in_path = std::filesystem::path(::testing::TempDir()) / (std::filesystem::path(tool).filename().string() + "_in.jsonl");
  {
    std::ofstream in(in_path);
    for (const json::Json& line : lines) in << line.dump() << '\n';
  }
  const std::string command = "cd '" + dir.string() + "' && node " + script + " < '" + in_path.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string text;
  char chunk[65536];
  for (std::size_t n; pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  EXPECT_EQ(pipe != nullptr ? pclose(pipe) : -1, 0) << "is node installed and scripts/setup run?";
  std::vector<json::Json> out;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    out.push_back(json::Json::parse(text.substr(start, end - start)));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

}  // namespace varkel_base::testing
