// The host's resource filters on the real engine: the page's requests that
// match one raise WebResourceRequested, and the host's response (or its
// absence) decides what the page gets; requests that match none reach the
// server as they are. Navigation keeps deciding first whether a document
// goes ahead.

#include <png.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/com/memory_stream.h"
#include "runtime/text/ustring.h"
#include "tests/conformance/cases/engine_fixture.h"
#include "tests/conformance/real/page_script.h"
#include "tests/support/local_site/local_site.h"

namespace conformance {
namespace {

// A PNG of that size, one flat colour.
std::string MakePng(int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // RGB takes three bytes a pixel, so 7x4 needs 84. The cast comes first so that the whole product
  // is computed as size_t.
  const std::vector<png_byte> pixels(static_cast<std::size_t>(width) * height * 3, 0x80);
  png_alloc_size_t size = 0;
  // With no buffer, libpng only reports the size needed; the second call writes the image. A
  // failure in either gives an empty string.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
  bytes.resize(size);
  return bytes;
}

// One raised request, copied out of the event's arguments so that a test can check it after the
// handler has returned.
struct Seen {
  std::string uri;
  std::string method;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
};

// Adds a site that counts image requests and a handler that records raised ones. SetUp adds no
// filter, so nothing is raised until a test adds its own. A test may set answer_ to respond; the
// counters then tell which requests still went to the server.
class WebResourceRequests : public EngineConformance {
 protected:
  WebResourceRequests()
      : site_([this](httplib::Server& server) {
          // The server's own image, under a name a "*.png" filter matches and
          // under one it does not.
          const auto image = [this](const httplib::Request& request, httplib::Response& response) {
            {
              // httplib runs its handlers on worker threads while the test thread reads the counts
              // through Served, so both take the lock.
              std::lock_guard lock(mutex_);
              ++served_[request.path];
            }
            // The size tells who answered: the tests give the host's images other sizes, 7x4 and
            // 2x9.
            response.set_content(MakePng(3, 5), "image/png");
          };
          server.Get("/served.png", image);
          server.Get("/served-image", image);
        }) {}

  void SetUp() override {
    EngineConformance::SetUp();
    if (HasFatalFailure()) return;
    site_.Page("/images.html",
               "<img id=\"made\" src=\"/made.png\"><img id=\"served\" src=\"/served.png\">"
               "<img id=\"other\" src=\"/served-image\">");
    environment_ = engine_->Environment();
    ASSERT_TRUE(environment_);
    ASSERT_EQ(webView_->add_WebResourceRequested(
                  MakeHandler<ICoreWebView2WebResourceRequestedEventHandler>(
                      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                        Seen seen;
                        ComPtr<ICoreWebView2WebResourceRequest> request;
                        args->get_Request(request.ReleaseAndGetAddressOf());
                        LPWSTR text = nullptr;
                        request->get_Uri(&text);
                        seen.uri = Text(text);
                        request->get_Method(&text);
                        seen.method = Text(text);
                        args->get_ResourceContext(&seen.context);
                        seen_.push_back(seen);
                        // Without answer_, or when it sets no response, the request goes on to the
                        // server.
                        if (answer_) answer_(seen, args);
                      })
                      .Get(),
                  &token_),
              S_OK);
  }

  // A response made by the environment, as a host makes one.
  ComPtr<ICoreWebView2WebResourceResponse> Response(const std::string& body, int status, const char16_t* headers) {
    ComPtr<IStream> content = runtime::CreateMemoryStream(body.data(), body.size());
    ComPtr<ICoreWebView2WebResourceResponse> response;
    // EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(environment_->CreateWebResourceResponse(content.Get(), status, u"OK", headers,
                                                      response.ReleaseAndGetAddressOf()),
              S_OK);
    return response;
  }

  // "WxH" of each image of the page, by id.
  std::string ImageSizes() {
    // An image that failed to load has a natural size of 0x0, so it still appears in the list. The
    // result is JSON text, hence the quotes in the expected strings.
    return Evaluate(webView_.Get(),
                    "[...document.images].map(i => i.id + ':' + i.naturalWidth + 'x' + i.naturalHeight).join(' ')");
  }

  int Served(const std::string& path) {
    std::lock_guard lock(mutex_);
    // A path not counted yet is inserted with 0, so asking for it is no error.
    return served_[path];
  }

  // The mutex and the counts are declared before site_, so they exist before its server can call
  // the handlers and are destroyed only after it.
  std::mutex mutex_;
  std::map<std::string, int> served_;
  test_support::LocalSite site_;
  ComPtr<ICoreWebView2Environment> environment_;
  std::vector<Seen> seen_;
  std::function<void(const Seen&, ICoreWebView2WebResourceRequestedEventArgs*)> answer_;
  EventRegistrationToken token_{};
};

TEST_F(WebResourceRequests, TheHostAnswersMatchingRequestsAndTheOthersReachTheServer) {
  // Address and kind must both match. /served-image is an image too, but its address does not end
  // in .png, so it raises nothing.
  ASSERT_EQ(webView_->AddWebResourceRequestedFilter(u"*.png", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE), S_OK);
  answer_ = [this](const Seen& seen, ICoreWebView2WebResourceRequestedEventArgs* args) {
    if (seen.uri.ends_with("/made.png")) {
      EXPECT_EQ(args->put_Response(Response(MakePng(7, 4), 200, u"Content-Type: image/png").Get()), S_OK);
    }
  };
  ASSERT_TRUE(NavigateAndWait(site_.Url("/images.html")));
  // The host's image where the server has none; the server's where the host
  // left the request alone, and where no filter matched.
  EXPECT_EQ(ImageSizes(), "\"made:7x4 served:3x5 other:3x5\"");
  // made.png and served.png. The second is raised though the host leaves it unanswered.
  ASSERT_EQ(seen_.size(), 2u);
  for (const Seen& seen : seen_) {
    EXPECT_EQ(seen.context, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE) << seen.uri;
    EXPECT_EQ(seen.method, "GET") << seen.uri;
  }
  EXPECT_EQ(Served("/served.png"), 1);
  EXPECT_EQ(Served("/served-image"), 1);
  EXPECT_EQ(Served("/made.png"), 0);
}

TEST_F(WebResourceRequests, AnAnswerMayComeAfterTheHandlerReturned) {
  // Letters match either case in the scheme and host, only their own after.
  ASSERT_EQ(webView_->AddWebResourceRequestedFilter(u"HTTP://*/made.png", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL), S_OK);
  // The path is /served.png in small letters, so this filter matches nothing and only made.png is
  // raised.
  ASSERT_EQ(webView_->AddWebResourceRequestedFilter(u"*/SERVED.png", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE), S_OK);
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs> waiting;
  ComPtr<ICoreWebView2Deferral> deferral;
  answer_ = [&](const Seen&, ICoreWebView2WebResourceRequestedEventArgs* args) {
    // Keeping the arguments and the deferral lets the test body respond once the handler has
    // returned.
    waiting = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>(args);
    EXPECT_EQ(args->GetDeferral(deferral.ReleaseAndGetAddressOf()), S_OK);
  };
  const std::size_t before = events_.size();
  const std::u16string url = runtime::FromUtf8(site_.Url("/images.html"));
  // Not NavigateAndWait: the page cannot complete until the deferral does, and that happens
  // further down in this same function.
  ASSERT_EQ(webView_->Navigate(url.c_str()), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return static_cast<bool>(deferral); })) << "no request raised";
  EXPECT_EQ(IndexOf("NavigationCompleted", before), -1) << "the page loaded without its image";
  // The response is set before Complete, which releases the request with whatever response it has
  // by then.
  ASSERT_EQ(waiting->put_Response(Response(MakePng(2, 9), 200, u"Content-Type: image/png").Get()), S_OK);
  ASSERT_EQ(deferral->Complete(), S_OK);
  // A deferral can be completed only once.
  EXPECT_NE(deferral->Complete(), S_OK);
  ASSERT_TRUE(WaitForCompleted(before));
  EXPECT_EQ(ImageSizes(), "\"made:2x9 served:3x5 other:3x5\"");
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].context, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE);
}

TEST_F(WebResourceRequests, ARemovedFilterRaisesNothingMore) {
  ASSERT_EQ(webView_->AddWebResourceRequestedFilter(u"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL), S_OK);
  ASSERT_TRUE(NavigateAndWait(site_.Url("/images.html")));
  // The document and its three images, each once.
  std::map<std::string, int> raised;
  // Counts by address, so a request raised twice shows as 2 and a missing one as 0.
  for (const Seen& seen : seen_) ++raised[seen.uri];
  for (const char* path : {"/images.html", "/made.png", "/served.png", "/served-image"}) {
    EXPECT_EQ(raised[site_.Url(path)], 1) << path;
  }
  ASSERT_FALSE(seen_.empty());
  // The document comes first, since its images are known only once it has been parsed.
  EXPECT_EQ(seen_[0].uri, site_.Url("/images.html"));
  EXPECT_EQ(seen_[0].context, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
  // No answer_ is set, so made.png goes to the server, which has no such image.
  EXPECT_EQ(ImageSizes(), "\"made:0x0 served:3x5 other:3x5\"");

  // A navigation the host cancels ends there: no filter sees it.
  cancelAddresses_.push_back(engine_->Url("/a.html"));
  // Drops the first page's requests, so that the checks for emptiness below speak only of later
  // navigations.
  seen_.clear();
  std::size_t before = events_.size();
  const std::u16string cancelled = runtime::FromUtf8(engine_->Url("/a.html"));
  ASSERT_EQ(webView_->Navigate(cancelled.c_str()), S_OK);
  // A cancelled navigation still raises its completion, which gives a definite point at which to
  // check that nothing was seen.
  ASSERT_TRUE(WaitForCompleted(before));
  EXPECT_TRUE(seen_.empty());

  // Names the same address and kind as the filter added above. That was added once, so the second
  // removal finds nothing.
  ASSERT_EQ(webView_->RemoveWebResourceRequestedFilter(u"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL), S_OK);
  EXPECT_EQ(webView_->RemoveWebResourceRequestedFilter(u"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
            HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/b.html")));
  EXPECT_TRUE(seen_.empty());
  // Shows that the page did load, so the empty list is not due to a failed navigation.
  EXPECT_EQ(Title(), "B");
}

TEST_F(WebResourceRequests, BadFiltersAndResponsesAreRefused) {
  struct Filter {
    const char16_t* uri;
    // An int, so that it can hold values outside the enumeration; the cast is made at the call.
    int context;
  };
  for (const Filter& filter : {Filter{nullptr, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL},
                               Filter{u"", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
                               Filter{u"*", -1},
                               Filter{u"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER + 1}}) {
    SCOPED_TRACE(filter.context);
    EXPECT_EQ(webView_->AddWebResourceRequestedFilter(
                  filter.uri, static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(filter.context)),
              E_INVALIDARG);
  }
  struct Made {
    const char* name;
    int status;
    const char16_t* phrase;
    const char16_t* headers;
  };
  // 99 and 600 lie just outside the accepted range of 100 to 599. The line break in the last
  // reason would otherwise let its second line pass as a header of the response.
  for (const Made& made : {Made{"status below 100", 99, u"", u""}, Made{"status above 599", 600, u"", u""},
                           Made{"a header line without a name", 200, u"OK", u": value"},
                           Made{"a header line without a colon", 200, u"OK", u"Content-Type image/png"},
                           Made{"a reason of two lines", 200, u"OK\r\nX-Evil: 1", u""}}) {
    SCOPED_TRACE(made.name);
    ComPtr<ICoreWebView2WebResourceResponse> response;
    EXPECT_EQ(environment_->CreateWebResourceResponse(nullptr, made.status, made.phrase, made.headers,
                                                      response.ReleaseAndGetAddressOf()),
              E_INVALIDARG);
    // A refused call must leave the caller's pointer empty as well as return the error.
    EXPECT_FALSE(response);
  }
  // The page still loads as before.
  ASSERT_TRUE(NavigateAndWait(site_.Url("/images.html")));
  // Had a refused "*" filter been kept, this page's requests could have been raised.
  EXPECT_TRUE(seen_.empty());
}

}  // namespace
}  // namespace conformance
