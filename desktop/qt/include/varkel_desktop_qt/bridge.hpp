#pragma once
// Runs the application's core in Qt's event loop: messages from any thread are queued for the
// user-interface thread and handed to update one at a time, never re-entered; the tasks it
// returns run here (the board session, the file dialogs, window, focus, clipboard, timers, files)
// or as calls away from this thread, whose results come back as messages; the tick runs on a
// timer replaced only when its period changes.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <varkel_base/log.hpp>
#include <varkel_shell/app.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/file_dialogs.hpp>
#include <varkel_shell/message.hpp>
#include <varkel_shell/subscriptions.hpp>
#include <varkel_shell/task.hpp>

namespace varkel_desktop_qt {

// Runs a call's operation off the user-interface thread; `deliver` may be called from any thread.
class Calls {
 public:
  virtual ~Calls() = default;
  virtual void run(varkel_shell::Operation operation, std::function<void(varkel_shell::Message)> deliver) = 0;
};

// The core's functions as the bridge calls them, and what the tasks of this thread act on: the
// board session and the file dialogs (none unless handed in).
struct Core {
  std::function<varkel_shell::Task(varkel_shell::App&, varkel_shell::Message)> update;
  std::function<varkel_shell::Subscriptions(const varkel_shell::App&)> subscriptions;
  varkel_shell::BoardSession* session = &varkel_shell::no_boards();
  varkel_shell::FileDialogs* dialogs = &varkel_shell::no_dialogs();
};

class Bridge final : public QObject {
  Q_OBJECT

 public:
  Bridge(varkel_shell::App app, Core core, Calls& calls, QObject* parent = nullptr);
  ~Bridge() override;

  // Safe from any thread: the message is handled on the user-interface thread, after every
  // message queued before it.
  void post(varkel_shell::Message message);
  // Runs the first task and declares the subscriptions.
  void start(varkel_shell::Task first);
  // Runs the last task, once the event loop has ended.
  void finish(varkel_shell::Task last);
  // The window that focus moves and the window tasks act on.
  void set_window(QQuickWindow* window);
  // Called on the user-interface thread after a run of messages has been handled.
  // Opens a provider's sign-in page in a web view; absent where web views cannot start.
  void set_sign_in_view(std::function<varkel_shell::Done(const varkel_shell::task::SignInView&)> open) {
    sign_in_view_ = std::move(open);
  }
  // Shows an embed's page over its element; absent where web views cannot start.
  void set_surface_view(std::function<varkel_shell::Done(const varkel_shell::task::SurfaceView&)> show) {
    surface_view_ = std::move(show);
  }
  void set_on_changed(std::function<void(const varkel_shell::App&)> on_changed) { on_changed_ = std::move(on_changed); }

  [[nodiscard]] const varkel_shell::App& app() const { return app_; }
  [[nodiscard]] const varkel_shell::Subscriptions& subscriptions() const { return subscriptions_; }
  [[nodiscard]] const QTimer& tick_timer() const { return tick_; }
  // True while update runs and its task is started: a file dialog's nested event loop may run
  // meanwhile, and whatever it would start then (a drain, a tick, a board step) waits until the
  // dialog has answered.
  [[nodiscard]] bool updating() const { return updating_; }

 private:
  // A call's answer, dropped when it arrives under another sign-in than the call started in.
  struct Queued {
    varkel_shell::Message message;
    std::optional<std::uint64_t> sign_in_generation;
  };
  void enqueue(Queued queued);
  void drain();
  // The job's session and dialog tasks first, then the others started, then the answers handled.
  void run(varkel_shell::Task job);
  void launch(varkel_shell::Task& job);
  void declare_subscriptions();

  varkel_shell::App app_;
  Core core_;
  Calls& calls_;
  QPointer<QQuickWindow> window_;
  std::function<void(const varkel_shell::App&)> on_changed_;
  std::function<varkel_shell::Done(const varkel_shell::task::SignInView&)> sign_in_view_;
  std::function<varkel_shell::Done(const varkel_shell::task::SurfaceView&)> surface_view_;

  // The way back in for calls' answers; closed when the bridge goes, so a late answer is dropped.
  struct Inbox {
    std::mutex mutex;
    Bridge* bridge = nullptr;
  };
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();

  std::mutex mutex_;
  // The messages waiting, and those of the drain running; the two trade places at each drain,
  // so that their room is kept and a message costs no allocation of the queue's own.
  std::vector<Queued> queue_;
  std::vector<Queued> batch_;
  bool drain_posted_ = false;
  bool updating_ = false;
  // A drain asked for while update or its task ran: run once they have returned.
  bool drain_deferred_ = false;

  QTimer tick_;
  varkel_shell::Subscriptions subscriptions_;
  std::shared_ptr<spdlog::logger> log_;
};

}  // namespace varkel_desktop_qt
