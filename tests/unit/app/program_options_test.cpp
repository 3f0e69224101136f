// The program's command line: which addresses --url takes, and how it says no.

#include "app/program_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProgramOptions, TakesAbsoluteWebAndFileAddressesOnly) {
  struct Case {
    std::string url;
    bool accepted;
  };
  const Case cases[] = {
      {"http://example.com", true},
      {"HTTPS://Example.com/path?q=1#part", true},
      {"http://127.0.0.1:8000/index.html", true},
      {"http://host?query", true},
      {"http://host#fragment", true},
      {"file:///tmp/page.html", true},
      {"file:///", true},
      {"http://", false},
      {"http:///path", false},
      {"https://#x", false},
      {"http://exa mple.com/", false},
      {"http://example.com/a\tb", false},
      {"ftp://example.com/", false},
      {"example.com", false},
      {"javascript:alert(1)", false},
      {"file:relative", false},
      {"file://host/share", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsStartAddress(c.url), c.accepted) << c.url;
  }
}

// Long addresses are checked without recursion: one just under the limit is
// taken, one past it is refused with its length in the message.
TEST(ProgramOptions, LongAddressesAreCheckedInOnePassAndLimited) {
  const std::string base = "http://example.com/";
  // The base is 19 characters, so the filler brings the total to exactly the limit, which is still
  // accepted.
  const std::string longest = base + std::string(kMaxStartAddressLength - base.size(), 'a');
  ProgramOptions options;
  std::string error;
  ASSERT_TRUE(ParseProgramOptions({"--url", longest}, &options, &error)) << error;
  EXPECT_EQ(options.url, longest);

  const std::string tooLong = longest + "a";
  // Cleared so that the address from the first parse cannot linger and spoil the check that a
  // refused one is not stored.
  options = {};
  EXPECT_FALSE(ParseProgramOptions({"--url=" + tooLong}, &options, &error));
  EXPECT_NE(error.find(std::to_string(tooLong.size())), std::string::npos) << error;
  EXPECT_FALSE(options.url.has_value());

  // Far beyond what a recursive matcher's stack survives.
  EXPECT_FALSE(IsStartAddress(base + std::string(10 * 1024 * 1024, 'a')));
}

TEST(ProgramOptions, SaysWhatIsWrongWithTheCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string errorPart;
  };
  const Case cases[] = {
      {{"--url"}, "needs an address"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--url", "ftp://x/"}, "'ftp://x/' is not an absolute"},
  };
  for (const Case& c : cases) {
    ProgramOptions options;
    std::string error;
    EXPECT_FALSE(ParseProgramOptions(c.arguments, &options, &error));
    // Only a part of the message is compared, so the wording around it may change.
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  }
  // A valid line as the counterpart: a flag without a value, followed by the form that joins
  // option and address with an equals sign.
  ProgramOptions options;
  std::string error;
  ASSERT_TRUE(ParseProgramOptions({"--until-loaded", "--url=http://h/"}, &options, &error)) << error;
  EXPECT_TRUE(options.untilLoaded);
  EXPECT_EQ(options.url, "http://h/");
}

}  // namespace
