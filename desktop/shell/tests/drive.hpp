#pragma once
// update as the bridge drives it, with the fakes that may only be called from a task's run told
// when the tasks run: a call update made itself fails the test.
#include <gtest/gtest.h>

#include <utility>

#include <varkel_shell/task_runner.hpp>

#include "task_only.hpp"

namespace varkel_shell::testing {

inline Task drive(App& app, Message message, const UpdateContext& context, BoardSession& session,
                  FileDialogs& dialogs = no_dialogs()) {
  return varkel_shell::drive(app, std::move(message), context, session, dialogs, [&](bool running) {
    for (auto* fake : {dynamic_cast<TaskOnly*>(&session), dynamic_cast<TaskOnly*>(&dialogs)}) {
      if (fake == nullptr) continue;
      fake->in_task = running;
      EXPECT_EQ(std::exchange(fake->calls_outside, 0), 0) << "called from update rather than from a task's run";
    }
  });
}

}  // namespace varkel_shell::testing
