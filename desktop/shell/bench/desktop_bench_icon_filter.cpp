// One keystroke in the icon picker's search: the shown set's 5,000 names filtered by the typed
// text (lower-cased once), against copying the 5,000 names; medians of 200. One line:
//   desktop icon_filter names=5000 filter_us=<t> copy_us=<t> ratio=<filter_us/copy_us>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_shell/app.hpp>
#include <varkel_shell/text.hpp>
#include <varkel_shell/tools.hpp>

namespace {

constexpr std::size_t kNames = 5000;
constexpr int kRounds = 200;

// A double count of microseconds keeps the fraction: 1,500 ns gives 1.5.
double us_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  varkel_shell::App app;
  std::vector<std::string> names;
  // Every seventh name, from 0 to 4998, ends in "-star": 715 of the 5,000.
  for (std::size_t i = 0; i < kNames; ++i) names.push_back("Icon-" + std::to_string(i) + (i % 7 == 0 ? "-star" : "-arrow"));
  app.screen.icons.svg_icons.manifest = names;
  // Filled before the timing starts and in manifest order, so the rounds do not pay for
  // lower-casing the names.
  for (const auto& name : names) app.screen.icons.svg_icons.lowered.push_back(varkel_shell::text::lower(name));
  // Typed in capitals on purpose of the case: no name contains "STA" as spelled, while the 715
  // lower-cased star names contain "sta".
  app.screen.icons.query = "STA";

  std::vector<double> filter_us;
  std::vector<double> copy_us;
  std::size_t seen = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    // The result is a temporary, freed before the clock is read, so its release is timed too.
    // Adding its size to seen keeps the work in use.
    seen += varkel_shell::tools::icon_matches(app).size();
    filter_us.push_back(us_since(start));
    start = std::chrono::steady_clock::now();
    // The copy lives until the round ends, so its release falls outside the time taken below.
    const std::vector<std::string> copy = *app.screen.icons.svg_icons.manifest;
    seen += copy.size();
    copy_us.push_back(us_since(start));
  }
  if (seen == 0) return 1;
  const double filter = varkel_base::testing::median(filter_us);
  const double copy = varkel_base::testing::median(copy_us);
  std::printf("desktop icon_filter names=%zu filter_us=%.0f copy_us=%.0f ratio=%.2f\n", kNames, filter, copy,
              filter / copy);
  return 0;
}
