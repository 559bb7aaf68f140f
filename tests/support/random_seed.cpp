/*
 * Chooses the seed for a test's random cases from ZANLI_TEST_SEED, or from std::random_device when
 * that is unset or empty, then prints it and records it as a test property.
 */
#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace zanli::test {

unsigned test_seed() {
  const char* given = std::getenv("ZANLI_TEST_SEED");
  // A value with no leading digits parses as 0, and 0 becomes the seed.
  const unsigned seed = given && *given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                        : std::random_device{}();
  std::printf("random seed %u (replay with ZANLI_TEST_SEED=%u)\n", seed, seed);
  // Flushed at once so the replay line is out before the test goes on.
  std::fflush(stdout);
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  return seed;
}

}  // namespace zanli::test
