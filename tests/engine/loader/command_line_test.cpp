/*
 * Checks how SplitArguments cuts a command line into words with shell-like quoting and escapes,
 * and that it refuses unfinished input without touching the caller's output.
 */
#include "engine/loader/command_line.h"

#include <gtest/gtest.h>

namespace engine::loader {
namespace {

using Words = std::vector<std::string>;

TEST(SplitArguments, SplitsAsAShellWould) {
  struct Case {
    const char* text;
    Words words;
  };
  // Quoted and bare pieces that touch form one word, so --a="1 2"'3 4'5 gives "--a=1 23 45", while
  // an empty pair of quotes still makes an empty word.
  const Case cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"--mute-audio", {"--mute-audio"}},
      {"  --a   --b\t--c\n", {"--a", "--b", "--c"}},
      {R"(--user-agent="Vuv Test 1.0" --x)", {"--user-agent=Vuv Test 1.0", "--x"}},
      {R"('--title=it''s' next)", {"--title=its", "next"}},
      {R"('a "b" \c')", {R"(a "b" \c)"}},
      {R"("say \"hi\" \\ \n")", {R"(say "hi" \ \n)"}},
      {R"(one\ word two)", {"one word", "two"}},
      {R"(\"quoted\")", {R"("quoted")"}},
      {R"("" '' x)", {"", "", "x"}},
      {R"(--a="1 2"'3 4'5)", {"--a=1 23 45"}},
      {"--lang=d\xc3\xa9", {"--lang=d\xc3\xa9"}},
  };
  for (const Case& c : cases) {
    // Starts non-empty to show that success replaces the old contents, even with no words.
    Words words{"stale"};
    ASSERT_TRUE(SplitArguments(c.text, &words)) << c.text;
    EXPECT_EQ(words, c.words) << c.text;
  }
}

TEST(SplitArguments, RefusesUnfinishedInputAndLeavesTheOutputAlone) {
  for (const char* text : {R"("open)", R"(--a='open)", R"(trailing\)", R"("esc\")", "\"", "'"}) {
    Words words{"kept"};
    EXPECT_FALSE(SplitArguments(text, &words)) << text;
    EXPECT_EQ(words, Words{"kept"}) << text;
  }
}

}  // namespace
}  // namespace engine::loader
