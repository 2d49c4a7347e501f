/*
 * Carries out the tasks an update returns as far as the board session and the file dialogs can,
 * and hands back what remains. run_local sorts a task tree into answers, the messages that board
 * or dialog work led to, and a rest for the caller to run. drive feeds each answer into update
 * again and ends once a run yields no more answers, joining every rest into one batch.
 */
#include <varkel_shell/task_runner.hpp>

#include <utility>

#include <varkel_base/overloaded.hpp>

namespace varkel_shell {

namespace {

struct Runner {
  BoardSession& session;
  FileDialogs& dialogs;
  LocalRun run;
  std::vector<Task> rest;

  // `answering`: the task came back from a session or dialog task, so what it emits answers.
  void step(Task job, bool answering) {
    std::visit(varkel_base::Overloaded{
                   [&](task::Batch& batch) {
                     // The flag is passed down, so a message within a batch that a board task
                     // returned still counts as an answer.
                     for (auto& each : batch.tasks) step(std::move(each), answering);
                   },
                   [&](task::Emit& emit) {
                     if (answering)
                       run.answers.push_back(std::move(emit.message));
                     else
                       rest.push_back(std::move(job));
                   },
                   [&](task::Board& board) { step(board.run(session), true); },
                   [&](task::OpenFile& open) { step(open.then(dialogs.open_file(open.title, open.filter)), true); },
                   [&](task::OpenFiles& open) { step(open.then(dialogs.open_files(open.title)), true); },
                   [&](task::SaveFile& save) { step(save.then(dialogs.save_file(save.title, save.proposed_name)), true); },
                   [](task::None&) {},
                   [&](auto&) { rest.push_back(std::move(job)); },
               },
               job.value());
  }
};

}  // namespace

LocalRun run_local(Task job, BoardSession& session, FileDialogs& dialogs) {
  Runner runner{session, dialogs, {}, {}};
  runner.step(std::move(job), false);
  runner.run.rest = Task::batch(std::move(runner.rest));
  return std::move(runner.run);
}

Task drive(App& app, Message message, const UpdateContext& context, BoardSession& session, FileDialogs& dialogs,
           const std::function<void(bool)>& running) {
  auto job = update(app, std::move(message), context);
  if (running) running(true);
  auto run = run_local(std::move(job), session, dialogs);
  if (running) running(false);
  std::vector<Task> left{std::move(run.rest)};
  // running(false) has been called by now, so each nested drive reports its own span. Whatever one
  // answer leads to is finished before the next answer reaches update.
  for (auto& answer : run.answers) left.push_back(drive(app, std::move(answer), context, session, dialogs, running));
  return Task::batch(std::move(left));
}

}  // namespace varkel_shell
