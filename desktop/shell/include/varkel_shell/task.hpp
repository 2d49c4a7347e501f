#pragma once
// What an arm of `update` asks to be done, as a value: the bridge runs it and turns what it
// produces into further messages. Tests read tasks without running them.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <varkel_shell/message.hpp>

namespace varkel_shell {

// The service's public sign-in settings; `then` makes the message of its answer.
struct FetchLoginProviders {
  std::string api_base;
  std::function<Message(Providers)> then;
};
// The typed operations a call task runs away from the user-interface thread.
using Operation = std::variant<FetchLoginProviders>;

enum class FocusMove : std::uint8_t { Next, Previous };

class Task;
namespace task {
struct None {};
// One message, handled in a later update.
struct Emit {
  Message message;
};
// Several tasks side by side.
struct Batch {
  std::vector<Task> tasks;
};
struct Call {
  Operation operation;
};
// A message after a pause.
struct Delay {
  double ms = 0.0;
  Message message;
};
// Keyboard focus to the next or previous focusable widget.
struct Focus {
  FocusMove move = FocusMove::Next;
};
// The system clipboard's whole content replaced by the text; no message.
struct ClipboardWrite {
  std::string text;
};
// The clipboard's plain text (none when it holds no text) handed to `then`.
struct ClipboardRead {
  std::function<Message(std::optional<std::string>)> then;
};
// A small local file written in place after its folder is made; failures are ignored.
struct WriteFile {
  std::filesystem::path path;
  std::string text;
};
}  // namespace task

class Task {
 public:
  using Value = std::variant<task::None, task::Emit, task::Batch, task::Call, task::Delay, task::Focus,
                             task::ClipboardWrite, task::ClipboardRead, task::WriteFile>;

  [[nodiscard]] static Task none() { return Task(task::None{}); }
  [[nodiscard]] static Task emit(Message message) { return Task(task::Emit{std::move(message)}); }
  // An empty list is no task at all; a list of one is that task.
  [[nodiscard]] static Task batch(std::vector<Task> tasks);
  [[nodiscard]] static Task call(Operation operation) { return Task(task::Call{std::move(operation)}); }
  [[nodiscard]] static Task delay(double ms, Message message) { return Task(task::Delay{ms, std::move(message)}); }
  [[nodiscard]] static Task focus(FocusMove move) { return Task(task::Focus{move}); }
  [[nodiscard]] static Task clipboard_write(std::string text) { return Task(task::ClipboardWrite{std::move(text)}); }
  [[nodiscard]] static Task clipboard_read(std::function<Message(std::optional<std::string>)> then) {
    return Task(task::ClipboardRead{std::move(then)});
  }
  [[nodiscard]] static Task write_file(std::filesystem::path path, std::string text) {
    return Task(task::WriteFile{std::move(path), std::move(text)});
  }

  [[nodiscard]] bool is_none() const { return std::holds_alternative<task::None>(value_); }
  [[nodiscard]] const Value& value() const { return value_; }
  [[nodiscard]] Value& value() { return value_; }

 private:
  explicit Task(Value value) : value_(std::move(value)) {}
  Value value_;
};

}  // namespace varkel_shell
