/*
 * Checks the string overload of DecodeEscapes in both modes from one table, then checks that the
 * char* overload works in place and returns its argument. A final test checks that a long text
 * decodes in a single pass.
 */
#include "escapes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EscapeCase {
    std::string text;
    std::string collapsed;  // collapsePair true
    std::string kept;       // collapsePair false
};

TEST(DecodeEscapes, Table) {
    // For example, with three backslashes the first two form a pair, giving one backslash when
    // collapsed or two when kept. The lone last one stays, so the results are two and three
    // backslashes.
    const EscapeCase cases[] = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {"a\\sb", "a b", "a b"},
        {"\\g\\i\\l", ">|<", ">|<"},
        {"\\a\\b\\f\\n\\r\\v", "\a\b\f\n\r\v", "\a\b\f\n\r\v"},
        {"\\q", "\"", "\""},
        {"\\A\\1\\*\\?\\t", "\\A\\1\\*\\?\\t", "\\A\\1\\*\\?\\t"},
        {"end\\", "end\\", "end\\"},
        {"\\\\", "\\", "\\\\"},
        {"\\k", "\\", "\\\\"},
        {"\\\\n", "\\n", "\\\\n"},
        {"\\kn", "\\n", "\\\\n"},
        {"\\\\\\\\", "\\\\", "\\\\\\\\"},
        // A decoded character never starts another escape.
        {"\\\\s", "\\s", "\\\\s"},
        {"\\x\\s", "\\x ", "\\x "},
        {"\\\\\\", "\\\\", "\\\\\\"},
        {"\x80\\s\xff", "\x80 \xff", "\x80 \xff"},
    };
    for (const EscapeCase& c : cases) {
        std::string collapsed = c.text;
        DecodeEscapes(collapsed, true);
        EXPECT_EQ(collapsed, c.collapsed) << c.text;
        std::string kept = c.text;
        DecodeEscapes(kept, false);
        EXPECT_EQ(kept, c.kept) << c.text;
    }
}

TEST(DecodeEscapes, WorksInPlaceAndReturnsText) {
    char text[] = "x\\sy\\qz";
    EXPECT_EQ(DecodeEscapes(text, true), text);
    EXPECT_STREQ(text, "x y\"z");
}

// Each of the 200000 escapes shortens the text; a decoder that shifted the rest of the text for
// each escape would take quadratic time here.
TEST(DecodeEscapes, LongTextIsLinear) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "\\s";
    DecodeEscapes(text, true);
    EXPECT_EQ(text, std::string(200000, ' '));
}

}  // namespace
