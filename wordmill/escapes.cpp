/*
 * Decodes backslash escapes in place in one left-to-right pass. EscapedCharacter maps the letter
 * after a backslash to its character, and DecodeEscapes writes each result over the text it reads.
 * The std::string overload appends a NUL so the char* version can run on the string's own bytes,
 * then trims the string to the decoded length.
 */
#include "escapes.h"

#include <cstring>

namespace {
// The character an escape letter stands for, or 0 when the letter is no escape.
char EscapedCharacter(char letter) {
    switch (letter) {
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'g':
            return '>';
        case 'i':
            return '|';
        case 'k':
            return '\\';
        case 'l':
            return '<';
        case 'n':
            return '\n';
        case 'q':
            return '"';
        case 'r':
            return '\r';
        case 's':
            return ' ';
        case 'v':
            return '\v';
        case '\\':
            return '\\';
        default:
            // No escape decodes to NUL, so 0 can signal that the letter is no escape.
            return 0;
    }
}
}  // namespace

char* DecodeEscapes(char* text, bool collapsePair) {
    // One pass: every decoded escape shortens the text, so the write position
    // never passes the read position.
    const char* pIn = text;
    char* pOut = text;
    while (*pIn) {
        if (*pIn != '\\') {
            *pOut++ = *pIn++;
            continue;
        }
        char letter = pIn[1];
        char result = EscapedCharacter(letter);
        if (result == '\\' && !collapsePair) {
            *pOut++ = '\\';
            *pOut++ = '\\';
            pIn += 2;
        } else if (result) {
            *pOut++ = result;
            pIn += 2;
        } else if (letter) {
            *pOut++ = '\\';
            *pOut++ = letter;
            pIn += 2;
        } else {
            *pOut++ = '\\';
            // A backslash at the very end is kept, and only it is consumed.
            pIn += 1;
        }
    }
    *pOut = '\0';
    return text;
}

void DecodeEscapes(std::string& text, bool collapsePair) {
    text.push_back('\0');
    DecodeEscapes(&text[0], collapsePair);
    // strlen finds the decoded end, so a NUL byte inside the input also ends the text there.
    text.resize(std::strlen(text.c_str()));
}
