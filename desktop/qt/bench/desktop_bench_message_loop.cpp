// One message from a pool thread through the bridge (queue, update, subscriptions, the views'
// refresh) against a bare queued call into the user-interface thread, each the median of
// 10,000 sent one after another; and the views' notifications over 1,000 idle ticks.
//   desktop message_loop messages=10000 bridge_us=<t> post_us=<t> ratio=<r> idle_notifies=<n>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QMetaObject>

#include <varkel_base/clock.hpp>
#include <varkel_desktop_qt/bridge.hpp>
#include <varkel_desktop_qt/shell_state.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/subscriptions.hpp>
#include <varkel_shell/update.hpp>

namespace {

using Clock = std::chrono::steady_clock;
using varkel_shell::Message;
using varkel_shell::Tag;

constexpr int kMessages = 10000;
constexpr int kIdleTicks = 1000;

// Drops each operation and never calls its callback, so no result comes back as an extra message
// among the timed ones.
class NoCalls final : public varkel_desktop_qt::Calls {
 public:
  void run(varkel_shell::Operation, std::function<void(Message)>) override {}
};

// Takes a copy because nth_element reorders it. With an even count this is the upper of the two
// middle values: index 5,000 of 10,000. The samples must not be empty.
double median_us(std::vector<double> samples) {
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

double micros(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);

  varkel_base::clock::SteadyClock clock;
  varkel_shell::NoBoards session;
  NoCalls calls;
  varkel_desktop_qt::Core core{
      [&](varkel_shell::App& app, Message message) {
        return varkel_shell::update(app, std::move(message), varkel_shell::UpdateContext{clock});
      },
      [&](const varkel_shell::App& app) {
        return varkel_shell::subscriptions(app, varkel_shell::TickInputs{clock.now_ms(), session.activity()});
      }, &session};
  varkel_desktop_qt::Bridge bridge(varkel_shell::App{}, core, calls);
  varkel_desktop_qt::ShellState state;
  // Both kinds of round trip write their arrival time here on the user-interface thread, and the
  // pool thread polls it.
  std::atomic<Clock::time_point> arrived{};
  bridge.set_on_changed([&](const varkel_shell::App& app) {
    // The refresh comes before the store, so the bridge's time includes bringing the views' state
    // up to date.
    state.refresh(app);
    arrived.store(Clock::now());
  });
  bridge.start(varkel_shell::Task::none());

  QObject target;
  std::vector<double> through_bridge;
  std::vector<double> bare;
  std::size_t idle_notifies = 0;
  std::thread pool_thread([&] {
    // Waits for an arrival no older than the send; an earlier message's time does not end the
    // wait. It returns the recorded arrival, so the delay until this thread notices it is not
    // counted.
    auto wait_past = [&](Clock::time_point sent) {
      while (arrived.load() < sent) std::this_thread::yield();
      return arrived.load();
    };
    for (int i = 0; i < kMessages; ++i) {
      const auto sent = Clock::now();
      // The x coordinate changes with each message, so every move differs from the last.
      bridge.post(Message::make<Tag::PointerMoved>(varkel_shell::Vec2{static_cast<float>(i), 1.0F}));
      through_bridge.push_back(micros(sent, wait_past(sent)));

      const auto posted = Clock::now();
      // The target lives in the main thread, so the queued call runs there, with none of the
      // bridge's work.
      QMetaObject::invokeMethod(&target, [&] { arrived.store(Clock::now()); }, Qt::QueuedConnection);
      bare.push_back(micros(posted, wait_past(posted)));
    }
    const auto before = state.notifications();
    for (int i = 0; i < kIdleTicks; ++i) {
      const auto sent = Clock::now();
      bridge.post(Message::make<Tag::Tick>());
      // Waiting out each tick means the last refresh is done before the count is read again.
      wait_past(sent);
    }
    idle_notifies = state.notifications() - before;
    // Queued, so that the quit runs in the event loop of the main thread and ends exec there.
    QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  QGuiApplication::exec();
  // The samples and the notification count are plain variables written by the pool thread; they
  // may be read only after this join.
  pool_thread.join();

  const double bridge_us = median_us(through_bridge);
  const double post_us = median_us(bare);
  std::printf("desktop message_loop messages=%d bridge_us=%.2f post_us=%.2f ratio=%.2f idle_notifies=%zu\n", kMessages,
              bridge_us, post_us, post_us > 0.0 ? bridge_us / post_us : 0.0, idle_notifies);
  return 0;
}
