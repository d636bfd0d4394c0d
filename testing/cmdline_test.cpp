/*
 * Table-driven check of SplitCommandLine. Spaces and TABs separate arguments, and quotes group
 * text and are dropped. An unterminated quote runs to the end, and \" gives a quote while other
 * backslashes stay as written. An empty pair "" gives an empty argument, and wildcard characters
 * pass through as they stand.
 */
#include "cmdline.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, FollowsQuotingRules) {
    const std::pair<const char*, Args> cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a  \t\t b  ", {"a", "b"}},
        {"\"one two\" three", {"one two", "three"}},
        {"x\"a b\"y z", {"xa by", "z"}},
        {"\"unterminated stretch", {"unterminated stretch"}},
        {"say\\\"hi\\\"", {"say\"hi\""}},
        {"\"in \\\" side\"", {"in \" side"}},
        {"back\\slash \\\\x", {"back\\slash", "\\\\x"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"*.txt ? /?", {"*.txt", "?", "/?"}},
        {"\"a\"\"b\"", {"ab"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.first), c.second) << c.first;
}

}  // namespace
