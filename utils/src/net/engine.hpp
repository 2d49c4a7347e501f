#pragma once
// The thread that drives libcurl transfers through one multi handle, which keeps their
// pool of connections. Other threads only hand it jobs and wake it; each job learns its
// outcome once, on the engine's thread, and is destroyed after that.
#include <memory>

#include <curl/curl.h>

namespace varkel_utils::net::engine {

// One transfer: its easy handle, configured before it is started, and what to do when it ends.
class Job {
 public:
  virtual ~Job() = default;
  [[nodiscard]] virtual CURL* easy() = 0;
  // The transfer's result code, or CURLE_FAILED_INIT when it could not be started.
  virtual void finish(CURLcode code) = 0;
};

class Engine {
 public:
  // `idle_connections`: connections kept for reuse once idle.
  explicit Engine(long idle_connections);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void start(std::unique_ptr<Job> job);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace varkel_utils::net::engine
