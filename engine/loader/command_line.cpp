/*
 * Scans the text once, left to right, building the current word until an unquoted blank ends it.
 * Quoted and bare pieces that touch join into one word: --a="b c"'d' becomes the single argument
 * --a=b cd.
 */
#include "engine/loader/command_line.h"

namespace engine::loader {

bool SplitArguments(std::string_view text, std::vector<std::string>* out) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;  // a quote starts a word even when it stays empty
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++i;
    } else if (c == '\'') {
      const std::size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) return false;
      word.append(text.substr(i + 1, end - i - 1));
      inWord = true;
      i = end + 1;
    } else if (c == '"') {
      inWord = true;
      ++i;
      for (;;) {
        if (i >= text.size()) return false;
        const char d = text[i];
        if (d == '"') {
          ++i;
          break;
        }
        // Before other characters the backslash is kept: "a\n" in double quotes gives a,
        // backslash, n. One at the very end of the text is kept too, and the missing closing quote
        // then fails the call.
        if (d == '\\' && i + 1 < text.size() &&
            (text[i + 1] == '"' || text[i + 1] == '\\' || text[i + 1] == '$' || text[i + 1] == '`')) {
          word.push_back(text[i + 1]);
          i += 2;
        } else {
          word.push_back(d);
          ++i;
        }
      }
    } else if (c == '\\') {
      if (i + 1 >= text.size()) return false;
      word.push_back(text[i + 1]);
      inWord = true;
      i += 2;
    } else {
      word.push_back(c);
      inWord = true;
      ++i;
    }
  }
  if (inWord) words.push_back(std::move(word));
  // Reached only on success; a null `out` just checks the text.
  if (out) *out = std::move(words);
  return true;
}

}  // namespace engine::loader
