#pragma once

namespace zanli::test {

// The seed for a test's random cases: ZANLI_TEST_SEED when set (to replay a failed run), a fresh
// one otherwise. Printed, and recorded in the test's XML result, either way.
unsigned test_seed();

}  // namespace zanli::test
