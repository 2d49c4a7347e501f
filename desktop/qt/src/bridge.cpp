#include <varkel_desktop_qt/bridge.hpp>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>

#include <varkel_base/file.hpp>
#include <varkel_base/log.hpp>
#include <varkel_base/overloaded.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_client/token_store.hpp>
#include <varkel_shell/task_runner.hpp>

namespace varkel_desktop_qt {

namespace {

using varkel_shell::Message;
using varkel_shell::Tag;
using varkel_shell::Task;

// A message as the trace shows it: its name, and its value when that is a fixed choice, a colour
// or an id. Typed text and the service's answers are left out: they may hold a password or a token.
std::string traced(const Message& message) {
  const auto quoted = [&](std::string_view value) { return fmt::format("{} \"{}\"", varkel_shell::name(message.tag()), value); };
  return std::visit(varkel_base::Overloaded{
                        [&](const varkel_shell::Option& option) { return quoted(option.value); },
                        [&](const varkel_shell::Color& colour) { return quoted(colour.value); },
                        [&](const varkel_shell::Id& id) { return quoted(id.value); },
                        [&](const auto&) { return std::string(varkel_shell::name(message.tag())); },
                    },
                    message.payload());
}

void move_focus(QQuickWindow* window, varkel_shell::FocusMove move) {
  if (window == nullptr) return;
  const bool forward = move == varkel_shell::FocusMove::Next;
  QQuickItem* from = window->activeFocusItem();
  if (from == nullptr) from = window->contentItem();
  if (QQuickItem* to = from->nextItemInFocusChain(forward); to != nullptr)
    to->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// The item whose object name is the id, anywhere in the window's scene.
void focus_item(QQuickWindow* window, const std::string& id) {
  if (window == nullptr) return;
  if (auto* item = window->contentItem()->findChild<QQuickItem*>(QString::fromStdString(id)); item != nullptr)
    item->forceActiveFocus(Qt::OtherFocusReason);
}

void act_on_window(QQuickWindow* window, varkel_shell::WindowAction action) {
  if (window == nullptr) return;
  if (action == varkel_shell::WindowAction::StartDrag) {
    // The press is still held: the window system moves the window until it is released.
    (void)window->startSystemMove();
  } else if (window->visibility() == QWindow::Maximized) {
    window->showNormal();
  } else {
    window->showMaximized();
  }
}

std::optional<std::string> clipboard_text() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (data == nullptr || !data->hasText()) return std::nullopt;
  return data->text().toStdString();
}

// Replaced whole, so that a crash mid-write leaves the last good file; a failure waits for the
// next write.
void write_small_file(const std::filesystem::path& path, const std::string& text) {
  (void)varkel_client::platform::make_private_dir(path.parent_path());
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  (void)varkel_base::file::write_atomically(path, bytes,
                                            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The files rewritten this way are a few bytes; anything much larger is not ours.
constexpr std::uintmax_t kMaxRewrittenBytes = 1 << 20;

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  auto bytes = varkel_base::file::read_all(path, kMaxRewrittenBytes);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

Bridge::Bridge(varkel_shell::App app, Core core, Calls& calls, QObject* parent)
    : QObject(parent),
      app_(std::move(app)),
      core_(std::move(core)),
      calls_(calls),
      log_(varkel_base::log::logger("varkel::desktop")) {
  tick_.setTimerType(Qt::PreciseTimer);
  inbox_->bridge = this;
  // A tick that falls while a dialog waits for the user is dropped: the next one does its work.
  connect(&tick_, &QTimer::timeout, this, [this] {
    if (!updating_) post(Message::make<Tag::Tick>());
  });
}

Bridge::~Bridge() {
  std::lock_guard lock(inbox_->mutex);
  inbox_->bridge = nullptr;
}

void Bridge::post(Message message) { enqueue(Queued{std::move(message), std::nullopt}); }

void Bridge::enqueue(Queued queued) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(queued));
    wake = !drain_posted_;
    drain_posted_ = true;
  }
  if (wake) QMetaObject::invokeMethod(this, &Bridge::drain, Qt::QueuedConnection);
}

void Bridge::set_window(QQuickWindow* window) {
  window_ = window;
  // Every focus move, whoever made it, so that a run can tell a key moved focus once.
  connect(window, &QQuickWindow::activeFocusItemChanged, this, [window] {
    const QQuickItem* item = window->activeFocusItem();
    varkel_base::log::logger("varkel::desktop")
        ->debug("focus on {}", item == nullptr ? std::string("nothing") : item->objectName().toStdString());
  });
}

void Bridge::start(Task first) {
  updating_ = true;
  run(std::move(first));
  updating_ = false;
  declare_subscriptions();
  if (on_changed_) on_changed_(app_);
}

void Bridge::finish(Task last) {
  updating_ = true;
  run(std::move(last));
  updating_ = false;
}

void Bridge::drain() {
  // Reached from a dialog's event loop: update is never re-entered, nor a task's run.
  if (updating_) {
    drain_deferred_ = true;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    batch_.swap(queue_);
    drain_posted_ = false;
  }
  // What these updates emit is queued behind them and handled in a later drain.
  for (auto& [message, generation] : batch_) {
    // Another account's lists, user or pictures must not fill what this one sees.
    if (generation && *generation != app_.sign_in.generation) {
      log_->debug("{} of an earlier sign-in dropped", varkel_shell::name(message.tag()));
      continue;
    }
    // The tick comes every frame; any other message is worth a line.
    if (message.tag() != Tag::Tick && log_->should_log(spdlog::level::trace)) log_->trace("message {}", traced(message));
    updating_ = true;
    run(core_.update(app_, std::move(message)));
    updating_ = false;
    declare_subscriptions();
  }
  const bool changed = !batch_.empty();
  batch_.clear();
  if (on_changed_ && changed) on_changed_(app_);
  if (std::exchange(drain_deferred_, false)) QMetaObject::invokeMethod(this, &Bridge::drain, Qt::QueuedConnection);
}

void Bridge::declare_subscriptions() {
  const auto next = core_.subscriptions(app_);
  // A running timer is kept while its period stays: restarting it would push the next tick back.
  if (next.tick_period_ms != subscriptions_.tick_period_ms || !tick_.isActive())
    tick_.start(static_cast<int>(next.tick_period_ms));
  subscriptions_ = next;
}

void Bridge::run(Task job) {
  auto local = varkel_shell::run_local(std::move(job), *core_.session, *core_.dialogs);
  launch(local.rest);
  // The session's and the dialogs' answers, behind the update whose task asked for them.
  for (auto& answer : local.answers) run(core_.update(app_, std::move(answer)));
}

void Bridge::launch(Task& job) {
  namespace task = varkel_shell::task;
  std::visit(varkel_base::Overloaded{
                 [](task::None&) {},
                 [this](task::Emit& emit) { post(std::move(emit.message)); },
                 [this](task::Batch& batch) {
                   for (auto& each : batch.tasks) launch(each);
                 },
                 [this](task::Call& call) {
                   calls_.run(std::move(call.operation),
                              [inbox = inbox_, generation = app_.sign_in.generation](Message result) {
                                std::lock_guard lock(inbox->mutex);
                                if (inbox->bridge != nullptr) inbox->bridge->enqueue(Queued{std::move(result), generation});
                              });
                 },
                 [this](task::Delay& delay) {
                   QTimer::singleShot(static_cast<int>(delay.ms), this,
                                      [this, message = std::move(delay.message), wanted = std::move(delay.still_wanted)] {
                                        if (!wanted || wanted(app_)) post(message);
                                      });
                 },
                 // Run by run_local already.
                 [](task::Board&) {},
                 [](task::OpenFile&) {},
                 [](task::OpenFiles&) {},
                 [](task::SaveFile&) {},
                 [this](task::Focus& focus) { move_focus(window_, focus.move); },
                 [this](task::FocusId& focus) { focus_item(window_, focus.id); },
                 [this](task::Window& window) { act_on_window(window_, window.action); },
                 [](task::ClipboardWrite& write) {
                   QGuiApplication::clipboard()->setText(QString::fromStdString(write.text), QClipboard::Clipboard);
                 },
                 [this](task::ClipboardRead& read) { post(read.then(clipboard_text())); },
                 [](task::WriteFile& file) { write_small_file(file.path, file.text); },
                 [](task::RewriteFile& file) { write_small_file(file.path, file.edit(read_small_file(file.path))); },
                 [](task::SaveToken& save) {
                   // Not kept, the user is signed in for this run only.
                   if (auto saved = varkel_client::token_store::save(save.api_base, save.token); !saved)
                     varkel_base::log::logger("varkel::desktop")
                         ->warn("the sign-in is not kept for the next start: {}", message(saved.error()));
                 },
                 [](task::ClearToken& clear) { varkel_client::token_store::clear(clear.api_base); },
                 [](task::OpenUrl& open) { varkel_client::platform::open_url(open.url); },
                 [this](task::WindowQuery& query) {
                   // One window: its identity only tells that it is still there.
                   post(query.then(window_ ? std::optional(varkel_shell::WindowId{1}) : std::nullopt));
                 },
                 [this](task::SignInView& view) {
                   if (!sign_in_view_) {
                     post(view.then(std::unexpected(std::string("web views are not available in this run"))));
                     return;
                   }
                   post(view.then(sign_in_view_(view)));
                 },
                 [this](task::SurfaceView& view) {
                   if (!surface_view_) {
                     post(view.then(std::unexpected(std::string("web views are not available in this run"))));
                     return;
                   }
                   post(view.then(surface_view_(view)));
                 },
             },
             job.value());
}

}  // namespace varkel_desktop_qt
