// varkel-board: the board engine without a window.
#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <varkel_base/json.hpp>
#include <varkel_base/log.hpp>
#include <varkel_board/render.hpp>

#include "sim.hpp"

namespace {

// The text goes to standard output for --help and to standard error when the command line is
// wrong. The flags it names are the ones render() compares against, so a new flag needs a branch
// there and a line here.
constexpr const char* kUsage = R"(Usage: varkel-board sim SCRIPT
       varkel-board render DOCUMENT OUT.png [--width W] [--height H] [--assets DIR] [--asset-base URL]
                            [--clock MS] [--plugin-config NAME JSON]...
       varkel-board --help

  sim SCRIPT       run the render host on a fake clock without a GPU, following the script,
                   and print every host event as one JSON line; text is laid out with the
                   default font of the asset root this program was built with
  render DOCUMENT  draw the board of a document file (a version-1 update, as the service
                   stores it) on the GPU, framed on its content, and write it as a PNG
                   (default 1280 x 720), once the fonts and icons it needs have arrived:
                   from DIR (the folder holding "assets/", served on the loopback interface;
                   default: the asset root this program was built with) or from the service
                   assets at URL; with --clock the board's clock stands at MS
                   milliseconds, and animated pictures show that moment's frame; each
                   --plugin-config gives plugin NAME its configuration before the first
                   frame (a "voting" session, say)
)";

// The whole text has to be the number: "800px" stops at the p and is refused, as are "-5", an
// empty value and a number too large for 32 bits.
bool read_side(std::string_view text, std::uint32_t& side) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
  return error == std::errc() && end == text.data() + text.size();
}

// The asset root the build makes beside this program's folder; none when it is not there.
std::optional<std::filesystem::path> built_asset_root() {
  std::error_code error;
  // On Linux this link names the running program itself, so the folder is found whatever the
  // working directory is. The overloads taking an error code turn a failed lookup into "no root"
  // instead of an exception.
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  // One parent drops the program's name and the second its folder: /w/out/bin/varkel-board looks
  // for /w/out/asset-root.
  auto root = program.parent_path().parent_path() / "asset-root";
  return std::filesystem::is_directory(root / "assets", error) ? std::optional(std::move(root)) : std::nullopt;
}

// Returns the process's exit code: 2 for a command line it cannot read, 1 when the board could not
// be rendered, 0 otherwise, even when the report carries notes.
int render(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << kUsage;
    return 2;
  }
  varkel_board::render::RenderOptions options;
  options.document = argv[2];
  options.out = argv[3];
  // Flags are read in pairs, the flag at i and its value at i + 1. A flag in last place has no
  // value, which leaves `read` false and ends in the usage text.
  for (int i = 4; i < argc; i += 2) {
    const std::string_view flag = argv[i];
    const std::string_view value = i + 1 < argc ? argv[i + 1] : "";
    bool read = i + 1 < argc;
    if (flag == "--plugin-config") {
      auto config = varkel_base::json::parse(i + 2 < argc ? argv[i + 2] : "");
      read = read && config.has_value();
      if (read) options.plugin_configs.emplace_back(std::string(value), std::move(*config));
      // This flag takes two words, so one more is stepped over: from i = 4 the name is at 5, the
      // JSON at 6, and the loop goes on at 7.
      ++i;
    } else if (flag == "--width" || flag == "--height") {
      read = read && read_side(value, flag == "--width" ? options.width : options.height);
    } else if (flag == "--assets") {
      options.assets = std::filesystem::path(value);
    } else if (flag == "--clock") {
      double ms = 0.0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
      read = read && error == std::errc() && end == value.data() + value.size();
      options.clock_ms = ms;
    } else if (flag == "--asset-base") {
      read = read && (value.starts_with("http://") || value.starts_with("https://"));
      options.asset_base = std::string(value);
    } else {
      read = false;
    }
    if (!read) {
      std::cerr << kUsage;
      return 2;
    }
  }
  // The built root is a fallback for when neither source was named; with --asset-base alone,
  // `assets` stays empty.
  if (!options.assets && !options.asset_base) options.assets = built_asset_root();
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
  const auto assets = built_asset_root();
  // A missing root is no error here: the script still runs, and run() skips sharing the fonts.
  if (!assets) std::cerr << "varkel-board: no asset root beside this program; text boxes are not laid out\n";
  // Events go to standard output and complaints to standard error, so the output can be read as
  // JSON lines.
  if (auto done = varkel_board::sim::run(argv[2], std::cout, assets); !done) {
    std::cerr << "varkel-board: " << message(done.error()) << '\n';
    return 1;
  }
  return 0;
}
