#pragma once
// One logging facade to standard error. The filter comes from VARKEL_LOG (spdlog's level
// list, such as "debug" or "warn,varkel_core::world=trace"; only errors when unset) and
// the colour from VARKEL_LOG_STYLE ("auto", "always", "never").
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace varkel_base::log {

enum class Style { Auto, Always, Never };

// Reads a style name; anything unknown is Auto.
[[nodiscard]] Style parse_style(std::string_view text);

// Configures the facade from the environment. Safe to call more than once.
void init_from_env();

// The logger of one module path (its target), created on first use with the shared sink.
[[nodiscard]] std::shared_ptr<spdlog::logger> logger(const std::string& target);

// The threshold at and above which a timed step is worth a line.
inline constexpr double kPerfThresholdMs = 4.0;

// The line of a timed step: "perf {label} took {ms:.2}ms {details}"; none below the threshold.
[[nodiscard]] std::optional<std::string> perf_line(std::string_view label, double elapsed_ms,
                                                   std::string_view details = {});

// Logs perf_line at debug level under the target, only for slow steps.
void perf(const std::string& target, std::string_view label, double elapsed_ms,
          std::string_view details = {});

}  // namespace varkel_base::log
