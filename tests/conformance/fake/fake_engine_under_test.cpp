// The engine-level cases against the scripted fake engine, pages described to
// it rather than served.

#include <gtest/gtest.h>

#include "tests/conformance/engine_under_test.h"
#include "tests/support/fake_engine/engine.h"
#include "engine/support/make_handler.h"

namespace conformance {
namespace {

// Nothing is listening anywhere: the fake only pretends.
constexpr const char* kOrigin = "http://127.0.0.1:9";

// Translates the cases' site description into calls on one fake engine, which lives as long as
// this object. Paths become full addresses on the way in, so the addresses in recorded events can
// be compared with Url().
class FakeEngineUnderTest final : public EngineUnderTest {
 public:
  // Registered at construction, so the address is refused from the first navigation on.
  FakeEngineUnderTest() { engine_.RefuseAddress(RefusedUrl()); }

  void Serve(const SitePage& page) override {
    std::vector<std::string> frames;
    for (const std::string& path : page.childFrames) frames.push_back(Url(path));
    // The body is not passed on: the fake gets only address, title and frame addresses, and links
    // are followed through ClickLink.
    engine_.ServePage(Url(page.path), page.title, std::move(frames));
  }

  std::string Url(const std::string& path) override {
    return std::string(kOrigin) + (path.starts_with("/") ? path : "/" + path);
  }

  std::string RefusedUrl() override { return "http://127.0.0.1:1/"; }

  void TeachScript(const ScriptCase& script) override { engine_.TeachScript(script.script, script.json); }

  // Creation takes two asynchronous steps, environment and then controller, and each is pumped to
  // its end before going on. The handlers write to locals by reference, so this function has to
  // stay on the stack until they have run.
  ComPtr<ICoreWebView2Controller> CreateController() override {
    ComPtr<ICoreWebView2Environment> environment;
    bool environmentDone = false;
    HRESULT hr = engine_.CreateEnvironment(
        nullptr, u"/tmp/vuv-conformance-fake", nullptr,
        MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [&](HRESULT result, ICoreWebView2Environment* created) {
              EXPECT_EQ(result, S_OK);
              environment = created;
              environmentDone = true;
            })
            .Get());
    if (FAILED(hr)) {
      // ADD_FAILURE with an explicit return, because the fatal ASSERT macros cannot be used in a
      // function that returns a value.
      ADD_FAILURE() << "environment creation failed at once: " << hr;
      return nullptr;
    }
    // A completion that delivered no environment counts as a failure just like a timeout.
    if (!PumpUntil([&] { return environmentDone; }) || !environment) {
      ADD_FAILURE() << "no environment";
      return nullptr;
    }

    ComPtr<ICoreWebView2Controller> controller;
    bool controllerDone = false;
    hr = environment->CreateCoreWebView2Controller(
        0, MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
               [&](HRESULT result, ICoreWebView2Controller* created) {
                 EXPECT_EQ(result, S_OK);
                 controller = created;
                 controllerDone = true;
               })
               .Get());
    if (FAILED(hr)) {
      ADD_FAILURE() << "controller creation failed at once: " << hr;
      return nullptr;
    }
    if (!PumpUntil([&] { return controllerDone; }) || !controller) {
      ADD_FAILURE() << "no controller";
      return nullptr;
    }
    return controller;
  }

  void ClickLink(ICoreWebView2* webView, const std::string& path) override {
    for (fake_engine::WebView* candidate : engine_.state()->webViews) {
      // The cast yields the candidate's ICoreWebView2 pointer, so two pointers to the same
      // interface are compared.
      if (static_cast<ICoreWebView2*>(candidate) == webView) {
        candidate->SimulateLinkClick(Url(path));
        return;
      }
    }
    // Reached only when no view matched; the click is then reported as a test failure, not
    // silently dropped.
    ADD_FAILURE() << "not a web view of the fake engine";
  }

 private:
  fake_engine::Engine engine_;
};

}  // namespace

std::unique_ptr<EngineUnderTest> MakeEngineUnderTest() { return std::make_unique<FakeEngineUnderTest>(); }

}  // namespace conformance
