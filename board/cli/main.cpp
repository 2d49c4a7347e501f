// varkel-board: the board engine without a window.
#include <charconv>
#include <iostream>
#include <string_view>

#include <varkel_base/log.hpp>
#include <varkel_board/render.hpp>

#include "sim.hpp"

namespace {

constexpr const char* kUsage = R"(Usage: varkel-board sim SCRIPT
       varkel-board render DOCUMENT OUT.png [--width W] [--height H]
       varkel-board --help

  sim SCRIPT       run the render host on a fake clock without a GPU, following the script,
                   and print every host event as one JSON line
  render DOCUMENT  draw the board of a document file (a version-1 update, as the service
                   stores it) on the GPU, framed on its content, and write it as a PNG
                   (default 1280 x 720)
)";

bool read_side(std::string_view text, std::uint32_t& side) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
  return error == std::errc() && end == text.data() + text.size();
}

int render(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << kUsage;
    return 2;
  }
  varkel_board::render::RenderOptions options{argv[2], argv[3]};
  for (int i = 4; i < argc; i += 2) {
    const std::string_view flag = argv[i];
    std::uint32_t* side = flag == "--width" ? &options.width : flag == "--height" ? &options.height : nullptr;
    if (side == nullptr || i + 1 >= argc || !read_side(argv[i + 1], *side)) {
      std::cerr << kUsage;
      return 2;
    }
  }
  const auto report = varkel_board::render::run(options);
  if (!report) {
    std::cerr << "varkel-board: " << message(report.error()) << '\n';
    return 1;
  }
  for (const auto& note : notes(*report)) std::cerr << "varkel-board: " << note << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  varkel_base::log::init_from_env();
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::cout << kUsage << '\n' << varkel_board::sim::kScriptHelp << '\n';
    return 0;
  }
  if (first == "render") return render(argc, argv);
  if (first != "sim" || argc != 3) {
    std::cerr << kUsage;
    return 2;
  }
  if (auto done = varkel_board::sim::run(argv[2], std::cout); !done) {
    std::cerr << "varkel-board: " << message(done.error()) << '\n';
    return 1;
  }
  return 0;
}
