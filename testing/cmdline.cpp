/*
 * Splits a command-line string in one pass: unquoted spaces and TABs end an argument, a double
 * quote toggles quoting, and backslash-quote adds a literal quote. A quote by itself sets
 * fInArgument, so a bare "" still yields an empty argument.
 */
#include "cmdline.h"

std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> args;
    std::string current;
    bool fInArgument = false;
    bool fInQuotes = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!fInQuotes && (c == ' ' || c == '\t')) {
            if (fInArgument) args.push_back(current);
            current.clear();
            fInArgument = false;
        } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
            current += '"';
            fInArgument = true;
            ++i;
        } else if (c == '"') {
            fInQuotes = !fInQuotes;
            fInArgument = true;
        } else {
            current += c;
            fInArgument = true;
        }
    }
    if (fInArgument) args.push_back(current);
    return args;
}
