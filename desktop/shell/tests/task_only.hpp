#pragma once
// A fake that may only be called from a task's run, as the bridge runs tasks once update has
// returned: a call from inside update fails the test.
#include <gtest/gtest.h>

namespace varkel_shell::testing {

class TaskOnly {
 public:
  bool in_task = false;

 protected:
  void expect_in_task() const {
    if (!in_task) ADD_FAILURE() << "called from update rather than from a task's run";
  }
};

}  // namespace varkel_shell::testing
