/*
 * Runs the transfers on one worker thread. start puts a job in `queued` under the mutex and wakes
 * the worker, which moves it to `active`, lets libcurl progress and hands finished jobs their
 * result. The worker alone uses `active` while it runs, so that map needs no lock.
 */
#include "net/engine.hpp"

#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace varkel_utils::net::engine {

namespace {

// How long the thread sleeps in the poll when nothing happens; new jobs and finished
// sockets wake it at once.
constexpr int kPollMs = 1000;

}  // namespace

struct Engine::Impl {
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::vector<std::unique_ptr<Job>> queued;
  bool stopping = false;
  std::unordered_map<CURL*, std::unique_ptr<Job>> active;
  std::thread worker;

  explicit Impl(long idle_connections) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, idle_connections);
    // Started last, because the loop uses `multi` at once.
    worker = std::thread([this] { loop(); });
  }

  ~Impl() {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    // Without the wakeup the join could wait out a whole poll interval.
    curl_multi_wakeup(multi);
    worker.join();
    // Handles leave the multi handle before their jobs are destroyed, and the multi handle is
    // cleaned up last.
    for (const auto& [easy, job] : active) curl_multi_remove_handle(multi, easy);
    active.clear();
    curl_multi_cleanup(multi);
  }

  void start_queued() {
    std::vector<std::unique_ptr<Job>> starting;
    {
      const std::lock_guard lock(mutex);
      // Swapping keeps the lock short and lets finish run without it, so a callback may start
      // another job without deadlock.
      starting.swap(queued);
    }
    for (auto& job : starting) {
      CURL* easy = job->easy();
      if (easy == nullptr || curl_multi_add_handle(multi, easy) != CURLM_OK) {
        job->finish(CURLE_FAILED_INIT);
        continue;
      }
      active.emplace(easy, std::move(job));
    }
  }

  void finish_done() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      // The result is read before the handle is removed, since removal invalidates the message.
      const CURLcode code = message->data.result;
      auto node = active.extract(easy);
      curl_multi_remove_handle(multi, easy);
      if (!node.empty()) node.mapped()->finish(code);
    }
  }

  void loop() {
    for (;;) {
      {
        const std::lock_guard lock(mutex);
        if (stopping) return;
      }
      start_queued();
      int running = 0;
      curl_multi_perform(multi, &running);
      finish_done();
      // A wakeup sent before this call is remembered and makes it return at once, so a job queued
      // after start_queued does not wait.
      curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
  }
};

Engine::Engine(long idle_connections) : impl_(std::make_unique<Impl>(idle_connections)) {}

Engine::~Engine() = default;

void Engine::start(std::unique_ptr<Job> job) {
  {
    const std::lock_guard lock(impl_->mutex);
    impl_->queued.push_back(std::move(job));
  }
  curl_multi_wakeup(impl_->multi);
}

}  // namespace varkel_utils::net::engine
