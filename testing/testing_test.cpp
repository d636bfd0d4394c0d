#include "testing.h"

#include <gtest/gtest.h>

namespace {

// A missing golden file fails the comparison that wanted it: the test binary
// goes on with every other test.
TEST(Golden, MissingFileIsAFailedComparisonNotAnAbort) {
    EXPECT_EQ(Golden("coldeal/no-such-screen.txt").rfind("missing golden file ", 0), 0u);
    EXPECT_EQ(Golden("coldeal/help.txt").rfind("COLDEAL, ", 0), 0u);
}

}  // namespace
