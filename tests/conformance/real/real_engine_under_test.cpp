// The real engine: the loader library loaded by path, Chromium behind it,
// and the test site served by an HTTP server on loopback.

#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/text/ustring.h"
#include "engine/support/make_handler.h"
#include "tests/conformance/engine_under_test.h"
#include "tests/conformance/real/real_environment.h"
#include "tests/support/local_site/local_site.h"

namespace conformance {
namespace {

// Title, body and frame addresses go in verbatim, so a body may carry its own script. A page with
// body "x" and one child frame "/f" gets no title element and the body x<iframe
// src="/f"></iframe>.
std::string Markup(const SitePage& page) {
  std::string html = "<!DOCTYPE html><html><head>";
  if (!page.title.empty()) html += "<title>" + page.title + "</title>";
  html += "</head><body>" + page.body;
  for (const auto& frame : page.childFrames) html += "<iframe src=\"" + frame + "\"></iframe>";
  return html + "</body></html>";
}

class RealEngine final : public EngineUnderTest {
 public:
  RealEngine()
      : site_([](httplib::Server& server) {
          // Answers any method with a page showing what arrived: the method
          // as its title, the body, the X-Vuv header and the user agent.
          auto echo = [](const httplib::Request& request, httplib::Response& response) {
            // A request without the X-Vuv header yields an empty "header" element, as
            // get_header_value then returns an empty string.
            std::string page = "<title>" + request.method + "</title><pre id=\"body\">" + request.body +
                               "</pre><pre id=\"header\">" + request.get_header_value("X-Vuv") + "</pre>" +
                               "<pre id=\"agent\">" + request.get_header_value("User-Agent") + "</pre>";
            response.set_content(page, "text/html");
          };
          server.Get("/echo", echo);
          server.Post("/echo", echo);
          server.Put("/echo", echo);
        }) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vuv-conformance-XXXXXX").string();
    // mkdtemp replaces the X's in place, hence the mutable string. If it fails, folder_ stays
    // empty and the destructor removes nothing.
    if (mkdtemp(pattern.data())) folder_ = pattern;
  }

  ~RealEngine() override {
    environment_.Reset();
    // The browser ends with the environment's last reference; let queued
    // engine tasks run so none is left holding it.
    PumpUntil([] { return false; }, std::chrono::milliseconds(0));
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  void Serve(const SitePage& page) override { site_.Page(page.path, Markup(page)); }

  std::string Url(const std::string& path) override { return site_.Url(path); }

  std::string RefusedUrl() override {
    // Chosen once and kept, so repeated calls on one engine return the same address.
    if (refused_.empty()) refused_ = test_support::RefusedUrl();
    return refused_;
  }

  void TeachScript(const ScriptCase&) override {}

  ComPtr<ICoreWebView2Controller> CreateController() override {
    if (!environment_ && !CreateEnvironment()) return {};
    HRESULT result = E_FAIL;
    ComPtr<ICoreWebView2Controller> controller = CreateRealController(environment_.Get(), &result);
    EXPECT_EQ(result, S_OK) << "no controller";
    return controller;
  }

  ComPtr<ICoreWebView2Environment> Environment() override { return environment_; }

  // Needs an element with the id "link" on the current page. With no completion handler this
  // returns before the click has taken effect, so callers must wait for its outcome themselves.
  void ClickLink(ICoreWebView2* webView, const std::string&) override {
    webView->ExecuteScript(u"document.getElementById('link').click()", nullptr);
  }

 private:
  bool CreateEnvironment() {
    HRESULT result = E_FAIL;
    std::string error;
    environment_ = CreateRealEnvironment(folder_, &result, &error);
    EXPECT_TRUE(environment_) << error;
    EXPECT_EQ(result, S_OK);
    return SUCCEEDED(result) && environment_;
  }

  // Declared first and so destroyed last: the server outlives the environment.
  test_support::LocalSite site_;
  std::string refused_;
  std::string folder_;
  ComPtr<ICoreWebView2Environment> environment_;
};

}  // namespace

std::unique_ptr<EngineUnderTest> MakeEngineUnderTest() { return std::make_unique<RealEngine>(); }

}  // namespace conformance
