/*
 * Gathers finished uploads behind one mutex: push appends, and take_all hands over the whole batch
 * in push order, leaving the queue empty.
 */
#include <varkel_session/upload_completion.hpp>

#include <utility>

namespace varkel_session::upload_completion {

void CompletionQueue::push(UploadCompletion completion) {
  const std::lock_guard lock(mutex_);
  completions_.push_back(std::move(completion));
}

std::vector<UploadCompletion> CompletionQueue::take_all() {
  const std::lock_guard lock(mutex_);
  return std::exchange(completions_, {});
}

}  // namespace varkel_session::upload_completion
