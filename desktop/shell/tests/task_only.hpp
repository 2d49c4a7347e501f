#pragma once
// A fake that may only be called from a task's run, as the bridge runs tasks once update has
// returned: it counts the calls made anywhere else, for the test to fail on.
namespace varkel_shell::testing {

class TaskOnly {
 public:
  bool in_task = false;
  // Calls made from a task's run, and calls made outside one.
  mutable int calls = 0;
  mutable int calls_outside = 0;

 protected:
  void expect_in_task() const { ++(in_task ? calls : calls_outside); }
};

// The start-up, which runs before any update and calls the session itself.
template <class F>
auto at_start(TaskOnly& fake, F start) {
  fake.in_task = true;
  auto started = start();
  fake.in_task = false;
  return started;
}

}  // namespace varkel_shell::testing
