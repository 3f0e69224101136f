// The engine's small translations: network errors to web error statuses,
// base64, script values to JSON text, host request headers.

#include <gtest/gtest.h>

#include "engine/loader/base64.h"
#include "engine/loader/plain_text.h"
#include "engine/loader/script_result.h"
#include "engine/loader/version_check.h"
#include "engine/loader/web_error_status.h"
#include "engine/loader/web_resource_request.h"

namespace engine::loader {
namespace {

// The table pins both exact names and fallbacks. An unlisted certificate error such as
// ERR_CERT_SOMETHING_NEW still becomes CERTIFICATE_IS_INVALID, any other unlisted name here
// becomes UNEXPECTED_ERROR, and empty text gives UNKNOWN.
TEST(WebErrorStatus, NetworkErrorsMapToTheEnginesNumbers) {
  const std::pair<const char*, COREWEBVIEW2_WEB_ERROR_STATUS> cases[] = {
      {"net::ERR_CONNECTION_REFUSED", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT},
      {"net::ERR_NAME_NOT_RESOLVED", COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
      {"net::ERR_ABORTED", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED},
      {"net::ERR_CONNECTION_RESET", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET},
      {"net::ERR_TIMED_OUT", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
      {"net::ERR_CERT_DATE_INVALID", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED},
      {"net::ERR_CERT_SOMETHING_NEW", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID},
      {"net::ERR_TOO_MANY_REDIRECTS", COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED},
      {"net::ERR_SOMETHING_ELSE", COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR},
      {"", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
  };
  for (const auto& [text, status] : cases) EXPECT_EQ(WebErrorStatusFromNetError(text), status) << text;
  // 401 has a web error status of its own, while 404 gives UNKNOWN: an HTTP error page is not by
  // itself a network failure.
  EXPECT_EQ(WebErrorStatusFromHttpStatus(401), COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED);
  EXPECT_EQ(WebErrorStatusFromHttpStatus(404), COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
}

TEST(Base64, RoundTripsEveryLengthAndRejectsBadText) {
  std::string bytes;
  // The bytes grow by one after each check, so lengths 0 to 69 are tried and each remainder modulo
  // three, hence each padding form, comes up many times. Length 0 also requires that empty text
  // decodes to empty bytes and does not count as a failure.
  for (int length = 0; length < 70; ++length) {
    const std::string encoded = EncodeBase64(bytes);
    EXPECT_EQ(DecodeBase64(encoded), bytes) << length;
    // The cast keeps the low eight bits, so values above 127 occur too: length 4 adds 148, and
    // length 7 gives 259, stored as 3.
    bytes.push_back(static_cast<char>(length * 37));
  }
  EXPECT_EQ(EncodeBase64("Man"), "TWFu");
  // These cover a length that is no multiple of four, a character outside the alphabet, data after
  // padding inside a group, padding in a group that is not the last, and a group of padding alone.
  // Several put the bad group first, so a check of the last group alone would miss them.
  for (const char* bad : {"abc", "ab=c", "a!cd", "ab==cd==", "TQ==TWFu", "a!cdTWFu", "TWFuTW=u", "===="}) {
    EXPECT_FALSE(DecodeBase64(bad)) << bad;
  }
}

TEST(ScriptResult, ValuesBecomeJsonText) {
  // A value is passed on as JSON text. What JSON cannot express needs a rule: undefined and NaN
  // become null, and negative zero becomes plain 0.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"string","value":"a\"b"})", R"("a\"b")"},
      {R"({"type":"number","value":3})", "3"},
      {R"({"type":"object","value":{"a":[1,null]}})", R"({"a":[1,null]})"},
      {R"({"type":"undefined"})", "null"},
      {R"({"type":"number","unserializableValue":"NaN"})", "null"},
      {R"({"type":"number","unserializableValue":"-0"})", "0"},
  };
  for (const auto& [remote, json] : cases) EXPECT_EQ(ScriptResultJson(nlohmann::json::parse(remote)), json) << remote;
}

TEST(HttpRequestHeaders, ParseLinesAndMergeOverTheBrowsersOwn) {
  HttpRequestHeaders headers;
  // The text mixes CRLF, a bare LF and a blank line. Names match without regard to case, so the
  // third header overwrites the first in its place and two entries remain.
  ASSERT_TRUE(headers.Parse("X-One: 1\r\nx-two:2\n\r\nX-ONE: again"));
  ASSERT_EQ(headers.list().size(), 2u);
  EXPECT_EQ(headers.list()[0].second, "again") << "a later header of the same name replaces the first";
  EXPECT_FALSE(HttpRequestHeaders().Parse("no colon"));
  EXPECT_FALSE(HttpRequestHeaders().Parse(": empty name"));

  // The host's x-two must displace the browser's X-Two despite the different case. The map's keys
  // are case-sensitive, so a browser entry left behind would show as an extra key.
  const auto merged = MergedHeaders(nlohmann::json{{"Accept", "*/*"}, {"X-Two", "browser"}}, headers.list());
  std::map<std::string, std::string> byName;
  for (const auto& entry : merged) byName[entry["name"]] = entry["value"];
  EXPECT_EQ(byName, (std::map<std::string, std::string>{{"Accept", "*/*"}, {"X-One", "again"}, {"x-two", "2"}}));
}

TEST(VersionCheck, TheInstalledVersionMustReachTheTarget) {
  struct Case {
    const char* installed;
    const char* target;
    bool satisfied;
  };
  // Parts compare as numbers from the left: 156 beats 90 although it sorts first as text, and
  // 156.1 beats 156.0.9999.9 at the second part. An empty target asks for nothing and is met; an
  // empty installed version or an unreadable target is not.
  for (const Case& c : {Case{"156.0.8078.149", "90.0.0.0", true}, Case{"156.0.8078.149", "156.0.8078.149", true},
                        Case{"156.0.8078.149", "156.0.8079", false}, Case{"156.1", "156.0.9999.9", true},
                        Case{"89.9.9.9", "90", false}, Case{"156.0.1.1", "", true}, Case{"", "90.0.0.0", false},
                        Case{"156.0.1.1", "90.a", false}}) {
    EXPECT_EQ(SatisfiesTargetVersion(c.installed, c.target), c.satisfied) << c.installed << " vs " << c.target;
  }
  EXPECT_FALSE(ParseVersion("1..2"));
  EXPECT_FALSE(ParseVersion("1.2."));
}

TEST(PlainText, PercentEscapesDecodeAndBadOnesFailOrStay) {
  struct Case {
    const char* text;
    const char* kept;    // under BadEscape::Keep
    const char* strict;  // under BadEscape::Fail; null when it fails
  };
  // Under Keep a bad escape stays as written and decoding goes on after it, so %zz%41 becomes
  // %zzA. Hex digits are taken in either case.
  const Case cases[] = {
      {"a%20b%2Fc", "a b/c", "a b/c"},
      {"%e2%82%AC", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"100%", "100%", nullptr},
      {"%4", "%4", nullptr},
      {"%41", "A", "A"},
      {"%zz%41", "%zzA", nullptr},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(*PercentDecoded(c.text, BadEscape::Keep), c.kept);
    const auto strict = PercentDecoded(c.text, BadEscape::Fail);
    if (c.strict) {
      // An ASSERT, because the next line dereferences the result.
      ASSERT_TRUE(strict);
      EXPECT_EQ(*strict, c.strict);
    } else {
      EXPECT_FALSE(strict);
    }
  }
  EXPECT_EQ(Trim(" \t a b \t"), "a b");
  EXPECT_EQ(Lower("Content-TYPE"), "content-type");
}

}  // namespace
}  // namespace engine::loader
