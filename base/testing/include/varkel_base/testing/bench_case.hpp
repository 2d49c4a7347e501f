#pragma once
// The case a benchmark program of several cases runs alone, as a profiler wants it: its first
// argument, or none (every case) when there is no argument or it is a flag. scripts/bench hands
// every benchmark program Google Benchmark's flags, and those name no case.
#include <string>

namespace varkel_base::testing {

inline std::string only_bench_case(int argc, char** argv) {
  if (argc < 2) return {};
  const std::string argument = argv[1];
  return argument.starts_with("--") ? std::string{} : argument;
}

}  // namespace varkel_base::testing
