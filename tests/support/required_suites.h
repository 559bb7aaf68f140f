#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace zanli::test {

// A test that needs something of the machine (Xvfb, permission to mount a tmpfs, a host name
// that resolves to loopback) skips without it, unless every suite must run: scripts/test sets
// ZANLI_REQUIRE_ALL_SUITES, so that a machine that lacks it cannot pass by running none of them.
inline bool all_suites_required() {
  return std::getenv("ZANLI_REQUIRE_ALL_SUITES") != nullptr;
}

}  // namespace zanli::test

// Skips the test for the reason given, or fails it when every suite is required.
#define ZANLI_SKIP_UNLESS_REQUIRED(why)                                             \
  do {                                                                              \
    if (::zanli::test::all_suites_required()) {                                     \
      GTEST_FAIL() << (why) << " (ZANLI_REQUIRE_ALL_SUITES: every suite must run)"; \
    } else {                                                                        \
      GTEST_SKIP() << (why);                                                        \
    }                                                                               \
  } while (false)
