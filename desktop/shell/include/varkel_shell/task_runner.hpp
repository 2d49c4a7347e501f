#pragma once
// The tasks that act on this thread's board session and file dialogs, run where no bridge is:
// by the shell's tests and benchmarks, as the bridge runs them once update has returned.
#include <functional>
#include <vector>

#include <varkel_shell/board_session.hpp>
#include <varkel_shell/file_dialogs.hpp>
#include <varkel_shell/message.hpp>
#include <varkel_shell/task.hpp>
#include <varkel_shell/update.hpp>

namespace varkel_shell {

struct LocalRun {
  // Every other task of the job, in its order.
  Task rest = Task::none();
  // The messages the session's and the dialogs' tasks answered with, in order, for update.
  std::vector<Message> answers;
};

// The job's session and dialog tasks run now, in order, and the tasks they give back in turn.
[[nodiscard]] LocalRun run_local(Task job, BoardSession& session, FileDialogs& dialogs = no_dialogs());

// update as the bridge drives it: the session's and the dialogs' tasks it returns run at once
// (`running` told when they start and end), their answers handed to update in turn; what is
// left is returned.
[[nodiscard]] Task drive(App& app, Message message, const UpdateContext& context, BoardSession& session,
                         FileDialogs& dialogs = no_dialogs(), const std::function<void(bool)>& running = {});

}  // namespace varkel_shell
