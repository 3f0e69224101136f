#pragma once
// The engine-level cases run against two engines: the real one (Chromium
// through the loader library, pages from a loopback HTTP server) and the
// scripted test engine (pages described to it). Each executable defines
// MakeEngineUnderTest() for its engine; the cases see only this interface.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/public/webview2.h"

namespace conformance {

// One page of the test site. The real engine serves it as
// <html><head><title>TITLE</title></head><body>BODY<iframe src=FRAME>...</body></html>
// (no <title> when the title is empty).
struct SitePage {
  std::string path;  // "/a.html"
  std::string title;
  std::string body;
  std::vector<std::string> childFrames;  // paths of pages shown in iframes
};

// A script and what the engine answers: its result as JSON text, or nothing
// when the script throws.
struct ScriptCase {
  std::string name;
  std::string script;
  std::optional<std::string> json;
};

class EngineUnderTest {
 public:
  virtual ~EngineUnderTest() = default;

  // Makes the page available at Url(page.path).
  virtual void Serve(const SitePage& page) = 0;
  virtual std::string Url(const std::string& path) = 0;
  // An http address on loopback where nothing listens.
  virtual std::string RefusedUrl() = 0;
  // Tells the engine what a script yields (the real engine works it out).
  virtual void TeachScript(const ScriptCase& script) = 0;
  // A controller on a fresh web view, ready for use; null after a failure
  // the harness has already reported.
  virtual ComPtr<ICoreWebView2Controller> CreateController() = 0;
  // A click, by the page's user, on the link to `path` that the current page
  // has in its body (<a id="link" href=PATH>).
  virtual void ClickLink(ICoreWebView2* webView, const std::string& path) = 0;
  // The environment the controllers come from, once one was created.
  virtual ComPtr<ICoreWebView2Environment> Environment() { return {}; }
};

std::unique_ptr<EngineUnderTest> MakeEngineUnderTest();

// Runs the calling thread's message loop until `done` or the timeout; true
// when `done` held.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace conformance
