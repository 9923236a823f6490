// How the platform splits a command line into its tokens (the rules by which a
// started program's C runtime builds argv): the posix backend starts a
// program from them, the unit tests' recording platform finds its program.
#pragma once

#include <string>
#include <vector>

// Blanks separate tokens, double quotes group, 2n backslashes before a quote
// give n and the quote toggles, 2n+1 give n and a literal quote, other
// backslashes are literal, and "" inside a quoted token is one literal quote.
std::vector<std::string> SplitCommandLine(const char* line);
