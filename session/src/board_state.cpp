/*
 * Keeps, per board id, how far opening a board has come: being fetched, fetched, failed or loaded,
 * along with the sign-in data. That state sits in one shared block, where each group has its own
 * mutex and no method holds two at once. Resync requests and messages are plain members without a
 * lock, so calls that touch them must not overlap. Draining the resync requests resets a board so
 * that it can be fetched and loaded again.
 */
#include <varkel_session/board_state.hpp>

#include <algorithm>

namespace varkel_session::board_state {

BoardState::BoardState(std::optional<varkel_client::platform::Paths> paths) : shared_(std::make_shared<Shared>()) {
  shared_->paths = std::move(paths);
}

void BoardState::set_auth(std::optional<Auth> auth) {
  std::lock_guard lock(shared_->auth_mutex);
  shared_->auth = std::move(auth);
}

std::optional<Auth> BoardState::auth() const {
  std::lock_guard lock(shared_->auth_mutex);
  return shared_->auth;
}

// True only for the caller that adds the id. That caller has to see end_fetch called when done, or
// later attempts keep getting false.
bool BoardState::begin_fetch(const std::string& board_id) {
  std::lock_guard lock(shared_->fetching_mutex);
  return shared_->fetching.insert(board_id).second;
}

void BoardState::end_fetch(const std::string& board_id) {
  std::lock_guard lock(shared_->fetching_mutex);
  shared_->fetching.erase(board_id);
}

bool BoardState::has_fetched(const std::string& board_id) const {
  std::lock_guard lock(shared_->fetched_mutex);
  return shared_->fetched.contains(board_id);
}

// A newer record replaces one not yet taken.
void BoardState::store_fetched(const std::string& board_id, fetched::Fetched record) {
  std::lock_guard lock(shared_->fetched_mutex);
  shared_->fetched.insert_or_assign(board_id, std::move(record));
}

// Hands the record over once: extract removes it from the map, so a second call gives nullopt.
std::optional<fetched::Fetched> BoardState::take_fetched(const std::string& board_id) {
  std::lock_guard lock(shared_->fetched_mutex);
  auto node = shared_->fetched.extract(board_id);
  if (node.empty()) return std::nullopt;
  return std::move(node.mapped());
}

std::string message(const Failure& failure) { return varkel_base::message(failure.cause); }

// The wait starts at kFirstRetry and doubles with each further failure (one, two, then four times
// it) up to kLongestRetry. clear_failure starts it over. The result is a copy made under the lock.
Failure BoardState::record_failure(const std::string& board_id, board_fetch::FetchFailure cause) {
  std::lock_guard lock(shared_->failures_mutex);
  auto kept = shared_->failures.find(board_id);
  if (kept == shared_->failures.end()) {
    kept = shared_->failures.emplace(board_id, Failure{std::move(cause), kFirstRetry}).first;
  } else {
    kept->second.cause = std::move(cause);
    kept->second.retry_after = std::min(kept->second.retry_after * 2, kLongestRetry);
  }
  ++kept->second.count;
  return kept->second;
}

void BoardState::clear_failure(const std::string& board_id) {
  std::lock_guard lock(shared_->failures_mutex);
  shared_->failures.erase(board_id);
}

std::optional<Failure> BoardState::last_failure(const std::string& board_id) const {
  std::lock_guard lock(shared_->failures_mutex);
  const auto found = shared_->failures.find(board_id);
  if (found == shared_->failures.end()) return std::nullopt;
  return found->second;
}

bool BoardState::is_loaded(const std::string& board_id) const {
  std::lock_guard lock(shared_->loaded_mutex);
  return shared_->loaded.contains(board_id);
}

void BoardState::mark_loaded(const std::string& board_id) {
  std::lock_guard lock(shared_->loaded_mutex);
  shared_->loaded.insert(board_id);
}

void BoardState::mark_unloaded(const std::string& board_id) {
  std::lock_guard lock(shared_->loaded_mutex);
  shared_->loaded.erase(board_id);
}

void BoardState::push_resync_request(const std::string& board_id) { resync_requests_.push_back(board_id); }

// An id pushed twice is returned twice; resetting it again changes nothing. The failure record is
// left alone, so the retry wait survives a resync.
std::vector<std::string> BoardState::drain_resync_requests() {
  std::vector<std::string> requests = std::move(resync_requests_);
  // A moved-from vector has unspecified contents, so it is emptied explicitly.
  resync_requests_.clear();
  for (const auto& board_id : requests) {
    mark_unloaded(board_id);
    (void)take_fetched(board_id);
    end_fetch(board_id);
  }
  return requests;
}

void BoardState::set_message(const std::string& board_id, std::string text) {
  messages_.insert_or_assign(board_id, std::move(text));
}

std::optional<std::string> BoardState::message(const std::string& board_id) const {
  const auto found = messages_.find(board_id);
  if (found == messages_.end()) return std::nullopt;
  return found->second;
}

}  // namespace varkel_session::board_state
