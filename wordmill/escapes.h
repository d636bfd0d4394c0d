// Backslash escapes in the search and replace texts of the command line.
#pragma once

#include <string>

// Decodes the escapes \a \b \f \g \i \k \l \n \q \r \s \v and \\ in place and
// returns text. Without collapsePair, \\ stays two backslashes and \k becomes
// two, so that a pattern replace text still sees an escaped backslash. Any other
// backslash stays as it is.
char* DecodeEscapes(char* text, bool collapsePair);
void DecodeEscapes(std::string& text, bool collapsePair);
