// varkel-board: the board engine without a window.
#include <iostream>
#include <string_view>

#include "sim.hpp"

namespace {

constexpr const char* kUsage = R"(Usage: varkel-board sim SCRIPT
       varkel-board --help

  sim SCRIPT   run the render host on a fake clock without a GPU, following the script,
               and print every host event as one JSON line
)";

}  // namespace

int main(int argc, char** argv) {
  // Without arguments this is empty, which ends in the usage text below.
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::cout << kUsage << '\n' << varkel_board::sim::kScriptHelp << '\n';
    return 0;
  }
  if (first != "sim" || argc != 3) {
    std::cerr << kUsage;
    // Exit code 2 means a wrong command line; 1 means the script could not be read or a step
    // failed.
    return 2;
  }
  // Events go to stdout as they arrive, so those before a failing step are still printed.
  if (auto done = varkel_board::sim::run(argv[2], std::cout); !done) {
    std::cerr << "varkel-board: " << done.error().message << '\n';
    return 1;
  }
  return 0;
}
