// LoadFile's address for a path: percent-encoded UTF-8 after "file://"; what
// is not an absolute path is left as the address it already is.

#include <gtest/gtest.h>

#include "edge/file_address.h"

namespace {

TEST(FileAddress, AbsolutePathsBecomeEncodedFileAddressesAndAddressesStay) {
  const struct {
    const char16_t* given;
    const char16_t* address;
  } cases[] = {
      {u"/tmp/a b.html", u"file:///tmp/a%20b.html"},
      {u"/srv/x/page-1_~.html", u"file:///srv/x/page-1_~.html"},
      {u"/tmp/é#?%&+;.html", u"file:///tmp/%C3%A9%23%3F%25%26%2B%3B.html"},
      {u"http://127.0.0.1/a b", u"http://127.0.0.1/a b"},
      {u"file:///tmp/a%20b.html", u"file:///tmp/a%20b.html"},
      {u"relative/page.html", u"relative/page.html"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(FileAddress(c.given), String(c.address)) << runtime::ToUtf8(c.given);
}

}  // namespace
