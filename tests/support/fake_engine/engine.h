#pragma once
// The scripted fake engine for tests: the engine's interfaces implemented in
// process, driven and watched by the test through an Engine it owns.
//
//   fake_engine::Engine engine;
//   engine.ServePage("http://site/a", "A");       // describe the site
//   engine.FailCall("ICoreWebView2::Navigate", E_ACCESSDENIED, FailTimes::Once);
//   engine.FailQueryInterface(ICoreWebView2_2::IID);  // an engine without _2 (and later)
//   ... hand fake_engine::CreateCoreWebView2EnvironmentWithOptions to the code under test ...
//   engine.LastWebView()->RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
//   EXPECT_EQ(engine.CallCount("ICoreWebView2Controller::put_Bounds"), 1u);
//
// Like the real engine, the fake completes every asynchronous call (the
// environment, controllers, scripts, captures, DevTools calls, printing)
// later, from the message loop of the thread that made the object, never
// inside the call; strings it hands out come from the task allocator. Posted
// tasks keep the objects they need alive, so destroying the Engine while the
// host still holds objects, or with tasks queued, is safe.
//
// The same fake is built as a loader library (WebView2Loader_x86.dll in
// <build>/tests/fake-loader/, target vuv_fake_loader) with the loader's two
// exports and a third, VuvFakeEngineInstance, which returns that library's
// Engine; its defaults are an Engine's. A variant without the environment
// export (and without VuvFakeEngineInstance) is in
// <build>/tests/fake-loader-no-environment/. Like the real loader they link
// the shared runtime the loading program uses; a program that links
// vuv_fake_engine drives the library's Engine with its own copy of the same
// code.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_engine/controller.h"
#include "tests/support/fake_engine/environment.h"
#include "tests/support/fake_engine/state.h"
#include "tests/support/fake_engine/web_view.h"

namespace fake_engine {

inline constexpr const char* kDefaultBrowserVersion = "1.2.3.4";
// When no browser is installed (SetBrowserVersion(std::nullopt)).
inline constexpr HRESULT kNoBrowser = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
// The library's third export: `fake_engine::Engine* VuvFakeEngineInstance()`.
inline constexpr const char* kFakeEngineInstanceExport = "VuvFakeEngineInstance";
using FakeEngineInstanceFunc = class Engine* (*)();

class Engine {
 public:
  // The newest Engine alive becomes the current one, which the free functions
  // below use.
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();

  // The loader's exports. Logged as "CreateCoreWebView2EnvironmentWithOptions"
  // (browser folder, user-data folder, the options' browser arguments,
  // language and target version, "" without options) and
  // "GetAvailableCoreWebView2BrowserVersionString" (browser folder).
  HRESULT CreateEnvironment(LPCWSTR browserExecutableFolder, LPCWSTR userDataFolder,
                            ICoreWebView2EnvironmentOptions* options,
                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
  HRESULT GetBrowserVersion(LPCWSTR browserExecutableFolder, LPWSTR* versionInfo);
  // std::nullopt: no browser is installed; both exports then fail with kNoBrowser.
  void SetBrowserVersion(std::optional<std::string> version);

  // Made at once, without the message loop, for tests that need objects only.
  ComPtr<Environment> MakeEnvironment(const std::string& userDataFolder = "/tmp/vuv-fake-engine");
  ComPtr<Controller> MakeController(HWND parentWindow = 0);

  // The newest object of each kind still alive (null when none).
  ComPtr<Environment> LastEnvironment() const;
  ComPtr<Controller> LastController() const;
  ComPtr<WebView> LastWebView() const;

  // The call log, oldest first.
  const std::vector<Call>& Calls() const;
  std::vector<Call> CallsNamed(std::string_view name) const;
  std::size_t CallCount(std::string_view name) const;
  // The newest call of that name; null when none (the pointer lasts until the next call).
  const Call* LastCall(std::string_view name) const;
  void ClearCalls();

  // `name` is as logged ("ICoreWebView2::Navigate"). A call with a
  // completion fails there with FailWhen::InCompletion.
  void FailCall(const std::string& name, HRESULT hr, FailTimes times = FailTimes::Always,
                FailWhen when = FailWhen::AtOnce);
  void StopFailing(std::string_view name);
  // Every object refuses QueryInterface for this identity and for every later
  // version deriving from it: the engine lacks that version.
  void FailQueryInterface(const GUID& iid);

  // The simulated site. Describing anything turns the site on: then only
  // served addresses load (a page's empty title means it has none, and its
  // address is shown instead), refused ones cannot connect, others do not
  // resolve. Before that every address loads.
  void ServePage(const std::string& uri, const std::string& title = {}, std::vector<std::string> childFrames = {});
  void RefuseAddress(const std::string& uri);
  // The JSON text a script yields; std::nullopt: it throws. Untaught scripts yield "null".
  void TeachScript(const std::string& script, std::optional<std::string> json);
  // A DevTools method's answer; untaught methods answer "{}".
  void TeachDevToolsMethod(const std::string& method, const std::string& json, HRESULT hr = S_OK);
  // Off: Navigate and friends only log and change nothing.
  void SetSimulateNavigation(bool simulate);

  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
  Engine* previous_ = nullptr;
};

// The loader's exports over Engine::Current(); E_UNEXPECTED when there is none.
HRESULT CreateCoreWebView2EnvironmentWithOptions(LPCWSTR browserExecutableFolder, LPCWSTR userDataFolder,
                                                 ICoreWebView2EnvironmentOptions* options,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
HRESULT GetAvailableCoreWebView2BrowserVersionString(LPCWSTR browserExecutableFolder, LPWSTR* versionInfo);

}  // namespace fake_engine
