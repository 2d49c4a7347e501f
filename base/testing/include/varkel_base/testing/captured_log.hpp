#pragma once
// What one module's logger writes while the capture lives, for tests that assert on log
// lines. The logger's level is lowered for the capture and put back afterwards.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <varkel_base/log.hpp>

namespace varkel_base::testing {

class CapturedLog {
 public:
  // Lines are the message text alone, the last `capacity` of them.
  CapturedLog(const std::string& target, spdlog::level::level_enum level, std::size_t capacity = 64)
      : logger_(varkel_base::log::logger(target)),
        level_(logger_->level()),
        sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(capacity)) {
    sink_->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, ""));
    logger_->sinks().push_back(sink_);
    logger_->set_level(level);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  ~CapturedLog() {
    logger_->sinks().pop_back();
    logger_->set_level(level_);
  }

  [[nodiscard]] std::vector<std::string> lines() const { return sink_->last_formatted(); }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  spdlog::level::level_enum level_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace varkel_base::testing
