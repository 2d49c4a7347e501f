/*
 * Helpers that let tests write expected JSON as text and compare documents with `strict_equal`,
 * printing both on a mismatch.
 */
#pragma once
// JSON in test expectations: literals, and strict comparison that shows both sides.
#include <gtest/gtest.h>

#include <varkel_base/json.hpp>

namespace varkel_core::testing {

// The text must be valid JSON: the parse result is dereferenced without a check.
inline varkel_base::json::Json J(const char* text) { return *varkel_base::json::parse(text); }

}  // namespace varkel_core::testing

// Copies both arguments into locals so that each is evaluated once; the do/while makes the macro
// behave as one statement, also after an unbraced if.
#define EXPECT_JSON(actual, expected)                                                                 \
  do {                                                                                                \
    const ::varkel_base::json::Json a_ = (actual);                                                    \
    const ::varkel_base::json::Json e_ = (expected);                                                  \
    EXPECT_TRUE(::varkel_base::json::strict_equal(a_, e_)) << "actual:   " << a_.dump()               \
                                                           << "\nexpected: " << e_.dump();            \
  } while (0)
