// The frame tick with a selection of 10,000 elements that stays as it was, against the tick with
// nothing selected; medians of 200 samples, each the mean of 100 ticks. An unchanged selection record is neither read again nor
// does it rebuild the toolbar. One line:
//   desktop selection_tick selected=10000 idle_us=<t> none_us=<t> ratio=<idle_us/none_us>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_base/testing/timing.hpp>
#include <varkel_shell/task_runner.hpp>
#include <varkel_shell/update.hpp>

#include "../tests/fake_session.hpp"

namespace {

using varkel_base::json::Json;

constexpr std::size_t kSelected = 10000;
constexpr int kRounds = 200;
constexpr int kTicksPerRound = 100;

Json selection_record() {
  Json items = Json::array();
  for (std::size_t i = 0; i < kSelected; ++i) {
    items.push_back(Json{{"id", i + 1},
                         {"entity_type", "shape"},
                         {"capabilities", Json::array({"shape", "text"})},
                         {"ui", {{"shape", {{"fillColor", "#FFD966"}, {"strokeWidth", 2}}}, {"text", {{"fontSize", 16}}}}}});
  }
  return Json{{"selection", std::move(items)},
              {"screen_bounds", {{"min", {{"x", 100}, {"y", 100}}}, {"max", {{"x", 300}, {"y", 200}}}}}};
}

// A built board whose last frame reported the record, ticked on demand.
class Board {
 public:
  explicit Board(std::shared_ptr<const Json> record) {
    session_.loaded.insert("b");
    session_.active = "b";
    session_.board_tick.selection = std::move(record);
    session_.board_tick.view.viewport = {1280, 720};
    tick();
  }
  void tick() {
    (void)varkel_shell::drive(app_, varkel_shell::Message::make<varkel_shell::Tag::Tick>(),
                               varkel_shell::UpdateContext{clock_}, session_);
  }
  // The mean of a batch of ticks, in microseconds.
  double batch_us() {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTicksPerRound; ++i) tick();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
           kTicksPerRound;
  }

 private:
  varkel_base::clock::ManualClock clock_{1'000'000.0};
  varkel_shell::testing::FakeSession session_;
  varkel_shell::App app_ = varkel_shell::testing::restored_app({{std::nullopt, "Home"}, {"b", "Board"}}, 1);
};

}  // namespace

int main() {
  Board selected(std::make_shared<const Json>(selection_record()));
  Board empty(nullptr);
  // Alternated, so that a change in the machine's load weighs on both alike.
  std::vector<double> idle_us;
  std::vector<double> none_us;
  for (int round = 0; round < kRounds; ++round) {
    idle_us.push_back(selected.batch_us());
    none_us.push_back(empty.batch_us());
  }
  const double idle = varkel_base::testing::median(idle_us);
  const double none = varkel_base::testing::median(none_us);
  std::printf("desktop selection_tick selected=%zu idle_us=%.2f none_us=%.2f ratio=%.2f\n", kSelected, idle, none,
              idle / none);
  return 0;
}
