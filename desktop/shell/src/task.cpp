/*
 * Combines tasks into one: empty ones are dropped, a single one is returned unwrapped, and only
 * several become a batch.
 */
#include <varkel_shell/task.hpp>

namespace varkel_shell {

Task Task::batch(std::vector<Task> tasks) {
  std::erase_if(tasks, [](const Task& task) { return task.is_none(); });
  if (tasks.empty()) return none();
  if (tasks.size() == 1) return std::move(tasks.front());
  return Task(task::Batch{std::move(tasks)});
}

}  // namespace varkel_shell
