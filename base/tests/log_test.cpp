/*
 * Pins how a style word becomes a Style and which step times give a performance line.
 */
#include <varkel_base/log.hpp>

#include <gtest/gtest.h>

namespace varkel_base::log {
namespace {

TEST(Log, StyleNames) {
  EXPECT_EQ(parse_style("always"), Style::Always);
  EXPECT_EQ(parse_style("never"), Style::Never);
  EXPECT_EQ(parse_style("auto"), Style::Auto);
  // An unknown word falls back to Auto.
  EXPECT_EQ(parse_style("bogus"), Style::Auto);
}

TEST(Log, PerfLineOnlyForSlowSteps) {
  EXPECT_FALSE(perf_line("text.sync", 3.999).has_value());
  // The 4 ms threshold is inclusive and applies before rounding: 3.999 would print as 4.00.
  EXPECT_EQ(perf_line("text.sync", 4.0), "perf text.sync took 4.00ms");
  EXPECT_EQ(perf_line("plugin.update_world", 12.346, "plugin=grid entities=3"),
            "perf plugin.update_world took 12.35ms plugin=grid entities=3");
}

}  // namespace
}  // namespace varkel_base::log
