/*
 * The first call to init_from_env or logger builds one shared stderr sink and reads the
 * environment; later calls find the sink and leave the settings alone. Loggers are kept in
 * spdlog's registry by target name, and perf fetches one from there only for a step slow enough to
 * give a line.
 */
#include <varkel_base/log.hpp>

#include <cstdlib>
#include <mutex>

#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace varkel_base::log {

namespace {

std::mutex g_mutex;
std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> g_sink;

spdlog::color_mode to_color_mode(Style style) {
  switch (style) {
    case Style::Always: return spdlog::color_mode::always;
    case Style::Never: return spdlog::color_mode::never;
    case Style::Auto: break;
  }
  return spdlog::color_mode::automatic;
}

const char* env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  // A std::string cannot be built from null, so an unset variable reads as empty.
  return value ? value : "";
}

// Caller holds g_mutex.
void ensure_sink() {
  if (g_sink) return;
  g_sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(
      to_color_mode(parse_style(env_or_empty("VARKEL_LOG_STYLE"))));
  auto fallback = std::make_shared<spdlog::logger>("varkel", g_sink);
  spdlog::set_default_logger(fallback);
  // The err level is set before load_levels, since set_level afterwards would overwrite what the
  // filter chose.
  spdlog::set_level(spdlog::level::err);
  spdlog::set_pattern("[%Y-%m-%dT%H:%M:%S.%eZ %^%l%$ %n] %v", spdlog::pattern_time_type::utc);
  const std::string filter = env_or_empty("VARKEL_LOG");
  if (!filter.empty()) spdlog::cfg::helpers::load_levels(filter);
}

}  // namespace

Style parse_style(std::string_view text) {
  if (text == "always") return Style::Always;
  if (text == "never") return Style::Never;
  return Style::Auto;
}

void init_from_env() {
  std::lock_guard lock(g_mutex);
  ensure_sink();
}

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
  // Held over both lookup and registration: two threads creating the same target could otherwise
  // register it twice, and spdlog throws on a duplicate name.
  std::lock_guard lock(g_mutex);
  ensure_sink();
  if (auto existing = spdlog::get(target)) return existing;
  auto created = std::make_shared<spdlog::logger>(target, g_sink);
  // initialize_logger applies the levels loaded from VARKEL_LOG for this name.
  spdlog::initialize_logger(created);
  return created;
}

std::optional<std::string> perf_line(std::string_view label, double elapsed_ms, std::string_view details) {
  // The negated test also drops a NaN; exactly 4.0 gives a line.
  if (!(elapsed_ms >= kPerfThresholdMs)) return std::nullopt;
  std::string line = fmt::format("perf {} took {:.2f}ms", label, elapsed_ms);
  if (!details.empty()) fmt::format_to(std::back_inserter(line), " {}", details);
  return line;
}

void perf(const std::string& target, std::string_view label, double elapsed_ms, std::string_view details) {
  auto line = perf_line(label, elapsed_ms, details);
  if (!line) return;
  auto log = logger(target);
  if (log->should_log(spdlog::level::debug)) log->debug("{}", *line);
}

}  // namespace varkel_base::log
