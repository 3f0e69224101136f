#pragma once
// Splitting the host's additional browser arguments into separate switches.

#include <string>
#include <string_view>
#include <vector>

namespace engine::loader {

// Splits `text` as a POSIX shell splits words, without expansions: blanks
// separate words; single quotes keep everything literally; inside double
// quotes a backslash escapes only `"`, `\`, `$` and a backquote; outside
// quotes a backslash escapes any character. "" yields an empty argument.
// False (and `out` untouched) for an unterminated quote or a trailing
// backslash, so a mistyped switch is refused rather than guessed at.
bool SplitArguments(std::string_view text, std::vector<std::string>* out);

}  // namespace engine::loader
