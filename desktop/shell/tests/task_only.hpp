#pragma once
// A fake that may only be called from a task's run, as the bridge runs tasks once update has
// returned: a call from inside update fails the test.
#include <gtest/gtest.h>

namespace varkel_shell::testing {

class TaskOnly {
 public:
  bool in_task = false;
  // Calls made from a task's run.
  mutable int calls = 0;

 protected:
  void expect_in_task() const {
    if (!in_task) ADD_FAILURE() << "called from update rather than from a task's run";
    ++calls;
  }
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
