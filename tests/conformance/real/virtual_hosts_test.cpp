// Virtual host mappings on the real engine: a folder's files served under
// https://<host>/ with their types, index pages, 404 and ranges; paths that
// leave the folder refused; and what pages of another origin may do with
// each access kind.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/text/ustring.h"
#include "tests/conformance/cases/engine_fixture.h"
#include "tests/conformance/real/page_script.h"
#include "tests/support/local_site/local_site.h"

namespace conformance {
namespace {

namespace fs = std::filesystem;

// 614400 bytes. The served length, the Content-Range total and the start of the last ten bytes
// (614390) are all worked out from this, so the size can change without touching the range test.
constexpr int kBigSize = 600 * 1024;

// Binary mode keeps the text byte for byte, which the big file's pattern and exact body
// comparisons depend on. The stream closes on return, so the file is complete before the engine is
// asked for it.
void Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Byte i of the big file: a pattern the page can check without a copy.
char BigByte(int i) { return static_cast<char>((i * 7) % 251); }

// Gives each test a fresh folder on disk and a view that can map host names to it. Nothing is
// mapped in SetUp: a test calls Map first, then navigates, then fetches from the loaded page,
// since relative paths resolve against that page's address.
class VirtualHosts : public EngineConformance {
 protected:
  void SetUp() override {
    EngineConformance::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // code below would run on a view that may not exist.
    if (HasFatalFailure()) return;
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vuv-vhosts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The served folder sits one level below the temporary root. That makes outside.txt a real
    // neighbour which a path could reach by stepping up once, while it still goes away with the
    // root.
    folder_ = root_ / "site";
    fs::create_directories(folder_ / "sub");
    Write(root_ / "outside.txt", "SECRET-OUTSIDE");
    Write(folder_ / "index.html", "<title>Mapped index</title><p>index</p>");
    Write(folder_ / "style.css", "p { color: red }");
    Write(folder_ / "data.json", "{\"answer\": 42}");
    Write(folder_ / "picture.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/></svg>");
    Write(folder_ / "sub" / "index.html", "<title>Sub index</title>");
    std::string big(kBigSize, '\0');
    // The pattern repeats every 251 bytes, which lines up with no power-of-two block, so a chunk
    // sent twice or from the wrong offset shows. Byte 1000 is 7000 % 251 = 223; it may be negative
    // as a char, but the page reads it as an unsigned 223.
    for (int i = 0; i < kBigSize; ++i) big[i] = BigByte(i);
    Write(folder_ / "big.bin", big);
    // Two links lead out of the folder, one to a file and one to a directory. The third has a
    // relative target, resolved from the link's own directory, and so stays inside.
    fs::create_symlink(root_ / "outside.txt", folder_ / "out-link");
    fs::create_symlink(root_, folder_ / "out-folder");
    fs::create_symlink("data.json", folder_ / "in-link");
    view3_ = ComPtr<ICoreWebView2>(webView_).As<ICoreWebView2_3>();
    ASSERT_TRUE(view3_);
  }
  void TearDown() override {
    // The base is torn down before the files go. remove_all deletes links without following them,
    // which matters because out-folder points back at the root, and the error_code form does not
    // throw. The root is empty if SetUp stopped early.
    EngineConformance::TearDown();
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // Returns the engine's result unchecked so that tests can also expect refusals.
  HRESULT Map(const std::string& host, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND kind) {
    const std::u16string name = runtime::FromUtf8(host);
    const std::u16string folder = runtime::FromUtf8(folder_.string());
    return view3_->SetVirtualHostNameToFolderMapping(name.c_str(), folder.c_str(), kind);
  }

  // "status type|body" of a fetch from the page, or "throws: ...".
  std::string FetchFromPage(const std::string& url, const std::string& init = "{}") {
    // dump() turns the address into a quoted, escaped script string, whereas init is pasted in as
    // script source. An answer comes back as JSON and begins with a quote, a failure begins with a
    // bare throws; callers tell the two apart by that.
    return Settle(webView_.Get(), "fetch(" + nlohmann::json(url).dump() + ", " + init +
                                      ").then(async r => r.status + ' ' + (r.headers.get('content-type') || '') +"
                                      " '|' + await r.text())");
  }

  fs::path root_;
  fs::path folder_;
  ComPtr<ICoreWebView2_3> view3_;
};

TEST_F(VirtualHosts, ServesTheFolderWithTypesIndexPagesAndNotFound) {
  // Mapped in mixed case and visited in lower case: host names match regardless of case.
  ASSERT_EQ(Map("App.Test", COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY), S_OK);
  ASSERT_TRUE(NavigateAndWait("https://app.test/"));
  EXPECT_EQ(Title(), "Mapped index");
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/style.css", "\"200 text/css; charset=utf-8|p { color: red }\""},
      {"/data.json?query=1#part", "\"200 application/json|{\\\"answer\\\": 42}\""},
      {"/sub/", "\"200 text/html; charset=utf-8|<title>Sub index</title>\""},
      {"/sub", "\"200 text/html; charset=utf-8|<title>Sub index</title>\""},
      {"/in-link", "\"200 application/octet-stream|{\\\"answer\\\": 42}\""},
      {"/missing.txt", "\"404 text/plain; charset=utf-8|404 Not Found\\n\""},
      {"/sub/missing/", "\"404 text/plain; charset=utf-8|404 Not Found\\n\""},
  };
  // The query plays no part in finding the file, and a directory gives its index with or without
  // the final slash. The type follows the requested name: in-link has no extension, so it is sent
  // as octet-stream although its target is a .json file.
  for (const Case& c : cases) {
    EXPECT_EQ(FetchFromPage(c.path), c.expected) << c.path;
  }
  // A post is no way to a file.
  EXPECT_EQ(FetchFromPage("/data.json", "{method: 'POST', body: 'x'}"),
            "\"405 text/plain; charset=utf-8|405 Method Not Allowed\\n\"");
}

TEST_F(VirtualHosts, ServesLargeFilesWholeAndByRange) {
  ASSERT_EQ(Map("app.test", COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY), S_OK);
  ASSERT_TRUE(NavigateAndWait("https://app.test/"));
  // Range ends are inclusive, so 1000-1099 is 100 bytes, compared with the pattern from offset
  // 1000. The suffix range -10 must start at 614390.
  const std::string check =
      "(async () => {"
      "  const bytes = async r => new Uint8Array(await r.arrayBuffer());"
      "  const matches = (b, from) => b.every((v, i) => v === ((from + i) * 7) % 251);"
      "  const whole = await fetch('/big.bin');"
      "  const all = await bytes(whole);"
      "  const part = await fetch('/big.bin', {headers: {Range: 'bytes=1000-1099'}});"
      "  const some = await bytes(part);"
      "  const tail = await fetch('/big.bin', {headers: {Range: 'bytes=-10'}});"
      "  const end = await bytes(tail);"
      "  return [whole.status, all.length, matches(all, 0), part.status, part.headers.get('content-range'),"
      "          some.length, matches(some, 1000), tail.status, end.length, matches(end, " +
      std::to_string(kBigSize - 10) + ")].join(' ');"
      "})()";
  EXPECT_EQ(Settle(webView_.Get(), check), "\"200 " + std::to_string(kBigSize) + " true 206 bytes 1000-1099/" +
                                               std::to_string(kBigSize) + " 100 true 206 10 true\"");
}

TEST_F(VirtualHosts, PathsLeavingTheFolderAreRefused) {
  // The most permissive kind, so a refusal below cannot come from the access kind.
  ASSERT_EQ(Map("app.test", COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW), S_OK);
  ASSERT_TRUE(NavigateAndWait("https://app.test/"));
  // The page's own address rules fold plain and %2e dots away before the
  // request; encoded slashes reach the engine and must not step out.
  const char* attempts[] = {
      "https://app.test/../outside.txt",
      "https://app.test/%2e%2e/outside.txt",
      "https://app.test/sub/..%2f..%2foutside.txt",
      "https://app.test/%2e%2e%2foutside.txt",
      "https://app.test/sub%2f%2e%2e%2f%2e%2e%2foutside.txt",
      "https://app.test/out-link",
      "https://app.test/out-folder/outside.txt",
      "https://app.test/%00data.json",
  };
  for (const char* url : attempts) {
    const std::string answer = FetchFromPage(url);
    EXPECT_EQ(answer.find("SECRET"), std::string::npos) << url << ": " << answer;
    // The leading quote demands a real response, so a fetch that throws fails here too.
    EXPECT_TRUE(answer.rfind("\"403 ", 0) == 0 || answer.rfind("\"404 ", 0) == 0 || answer.rfind("\"400 ", 0) == 0)
        << url << ": " << answer;
  }
  // The link's target exists, so this must be a refusal and not merely a file not found.
  EXPECT_EQ(FetchFromPage("/out-link").rfind("\"403 ", 0), 0u);
}

TEST_F(VirtualHosts, AccessKindsDecideWhatOtherOriginsMayDo) {
  ASSERT_EQ(Map("allow.test", COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW), S_OK);
  ASSERT_EQ(Map("cors.test", COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS), S_OK);
  ASSERT_EQ(Map("deny.test", COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY), S_OK);
  test_support::LocalSite site;
  site.Page("/other.html", "<title>Other</title>");
  ASSERT_TRUE(NavigateAndWait(site.Url("/other.html")));
  // An image loads across origins without CORS, unlike the fetch in read, which is how DENY_CORS
  // and DENY are told apart. Both outcomes resolve the promise, so a blocked image does not leave
  // Settle waiting.
  const auto image = [&](const std::string& host) {
    return Settle(webView_.Get(), "new Promise(r => { const i = new Image(); i.onload = () => r('loaded');"
                                  " i.onerror = () => r('failed'); i.src = 'https://" +
                                      host + "/picture.svg'; })");
  };
  const auto read = [&](const std::string& host) {
    const std::string answer = FetchFromPage("https://" + host + "/data.json");
    return answer.rfind("throws", 0) == 0 ? std::string("unreadable") : answer;
  };
  struct Case {
    const char* host;
    const char* image;
    const char* read;
  } cases[] = {
      {"allow.test", "\"loaded\"", "\"200 application/json|{\\\"answer\\\": 42}\""},
      {"cors.test", "\"loaded\"", "unreadable"},
      {"deny.test", "\"failed\"", "unreadable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image(c.host), c.image) << c.host;
    EXPECT_EQ(read(c.host), c.read) << c.host;
  }
  // A header that needs the browser to ask first (a preflight) is granted
  // by the allowing kind only.
  const std::string custom = "{headers: {'X-Asked': 'yes'}}";
  EXPECT_EQ(FetchFromPage("https://allow.test/data.json", custom), "\"200 application/json|{\\\"answer\\\": 42}\"");
  // Without the grant the browser rejects the fetch, so the page sees an exception and no status.
  EXPECT_EQ(FetchFromPage("https://cors.test/data.json", custom).rfind("throws", 0), 0u);
  // Each host's own pages read its files, and a page of another origin may
  // still navigate to it.
  ASSERT_TRUE(NavigateAndWait("https://deny.test/index.html"));
  EXPECT_EQ(Title(), "Mapped index");
  // The same calls that failed from the other site now succeed, because the page shares the host's
  // origin.
  EXPECT_EQ(read("deny.test"), "\"200 application/json|{\\\"answer\\\": 42}\"");
  EXPECT_EQ(image("deny.test"), "\"loaded\"");
}

TEST_F(VirtualHosts, ClearedHostsAndBadArgumentsServeNothing) {
  ASSERT_EQ(Map("app.test", COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW), S_OK);
  ASSERT_TRUE(NavigateAndWait("https://app.test/"));
  EXPECT_EQ(view3_->ClearVirtualHostNameToFolderMapping(u"APP.test"), S_OK);
  // No longer mapped, the name is looked up as any other and goes nowhere.
  EXPECT_EQ(FetchFromPage("/data.json").rfind("throws", 0), 0u);
  // Clearing a name that was never mapped counts as success.
  EXPECT_EQ(view3_->ClearVirtualHostNameToFolderMapping(u"never.test"), S_OK);

  EXPECT_EQ(Map("", COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW), E_INVALIDARG);
  EXPECT_EQ(Map("a/b", COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW), E_INVALIDARG);
  // 7 is outside the enumeration; the name and folder are good, so only the kind can be at fault.
  EXPECT_EQ(Map("ok.test", static_cast<COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND>(7)), E_INVALIDARG);
  // Called directly because Map always passes the fixture's existing folder.
  EXPECT_EQ(view3_->SetVirtualHostNameToFolderMapping(u"ok.test", u"/no/such/folder",
                                                      COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW),
            HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace conformance
