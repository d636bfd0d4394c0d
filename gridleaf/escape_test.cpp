#include "escape.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Escape = char* (*)(char*, const char*, size_t);

std::vector<std::pair<const char*, Escape>> EscapeForms() {
    std::vector<std::pair<const char*, Escape>> forms{{"words", AppendEscapedWords}};
#if defined(__SSE2__)
    forms.emplace_back("sse2", AppendEscapedSse2);
#endif
    return forms;
}

std::string EscapedByBytes(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// Escapes text with a form; bytes to escape stand past the text, where no form may look.
std::string EscapedBy(Escape pEscape, const std::string& text) {
    const std::string input = text + std::string(16, '&');
    std::string out(5 * text.size() + 16, '.');
    char* pEnd = pEscape(out.data(), input.data(), text.size());
    return out.substr(0, static_cast<size_t>(pEnd - out.data()));
}

TEST(AppendEscaped, EveryFormAtEveryOffset) {
    // Each byte to escape at every offset of the first blocks and at the end;
    // also with a second one a block behind.
    for (const auto& [name, pEscape] : EscapeForms()) {
        for (size_t length = 0; length <= 80; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                for (char c : {'&', '<', '>'}) {
                    for (size_t second : {size_t{0}, size_t{8}, size_t{16}}) {
                        std::string text(length, 'a');
                        if (at < length) text[at] = c;
                        if (second && at + second < length) text[at + second] = '>';
                        ASSERT_EQ(EscapedBy(pEscape, text), EscapedByBytes(text))
                            << name << " length " << length << " at " << at << " second " << second;
                    }
                }
            }
        }
        // Every byte value, and every byte to escape in a row.
        std::string all;
        for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
        EXPECT_EQ(EscapedBy(pEscape, all), EscapedByBytes(all)) << name;
        EXPECT_EQ(EscapedBy(pEscape, std::string(40, '<')), EscapedByBytes(std::string(40, '<'))) << name;
    }
}

}  // namespace
