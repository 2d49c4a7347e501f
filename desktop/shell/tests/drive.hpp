#pragma once
// update as the bridge drives it: the session's and the dialogs' tasks it returns run at once,
// their answers handed straight back to update, and what is left is the task the test reads.
#include <utility>
#include <vector>

#include <varkel_shell/task_runner.hpp>
#include <varkel_shell/update.hpp>

#include "task_only.hpp"

namespace varkel_shell::testing {

inline Task drive(App& app, Message message, const UpdateContext& context, BoardSession& session,
                  FileDialogs& dialogs = no_dialogs()) {
  auto job = update(app, std::move(message), context);
  const auto allow = [&](bool allowed) {
    for (auto* fake : {dynamic_cast<TaskOnly*>(&session), dynamic_cast<TaskOnly*>(&dialogs)})
      if (fake != nullptr) fake->in_task = allowed;
  };
  allow(true);
  auto run = run_local(std::move(job), session, dialogs);
  allow(false);
  std::vector<Task> left{std::move(run.rest)};
  for (auto& answer : run.answers) left.push_back(drive(app, std::move(answer), context, session, dialogs));
  return Task::batch(std::move(left));
}

}  // namespace varkel_shell::testing
