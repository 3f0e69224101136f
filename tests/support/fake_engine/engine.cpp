/*
 * Scripts and inspects one State, which the objects made here share with the Engine. A test
 * configures it through the Engine methods, and the two free functions forward to the newest live
 * Engine. CreateEnvironment logs the call, applies scripted failures, checks its arguments and
 * then posts the completion to the calling thread, which must run its message loop to receive the
 * Environment. The Make methods skip all of that and return objects directly.
 */
#include "tests/support/fake_engine/engine.h"

#include <algorithm>

namespace fake_engine {
namespace {

constexpr const char* kCreateName = "CreateCoreWebView2EnvironmentWithOptions";
constexpr const char* kVersionName = "GetAvailableCoreWebView2BrowserVersionString";

// Live engines, newest last. Engines are made and destroyed by tests on one
// thread; the list only tells the free functions which one to use.
std::vector<Engine*>& LiveEngines() {
  // A local static is built on first use, so even an Engine constructed during static
  // initialization finds the list ready.
  static std::vector<Engine*> engines;
  return engines;
}

// The string is taken over whatever hr says, so a buffer handed out along with a failure is still
// released; *out is written on success alone.
HRESULT ReadOption(ICoreWebView2EnvironmentOptions* options,
                   HRESULT (ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*), std::string* out) {
  LPWSTR value = nullptr;
  const HRESULT hr = (options->*getter)(&value);
  String text = runtime::TakeCoTaskMemString(value);
  if (SUCCEEDED(hr)) *out = runtime::ToUtf8(text);
  return hr;
}

}  // namespace

Engine::Engine() { LiveEngines().push_back(this); }

// Erases by value, not from the back, so engines may die in any order: with A made before B,
// destroying A leaves B current, and destroying B makes A current again.
Engine::~Engine() { std::erase(LiveEngines(), this); }

Engine* Engine::Current() { return LiveEngines().empty() ? nullptr : LiveEngines().back(); }

HRESULT Engine::CreateEnvironment(LPCWSTR browserExecutableFolder, LPCWSTR userDataFolder,
                                  ICoreWebView2EnvironmentOptions* options,
                                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  try {
    EnvironmentSettings settings;
    settings.browserExecutableFolder = runtime::ToUtf8(runtime::FromWStr(browserExecutableFolder));
    settings.userDataFolder = runtime::ToUtf8(runtime::FromWStr(userDataFolder));
    // An error from the options is held back, so the call is still logged with what was read and a
    // scripted AtOnce failure takes precedence.
    HRESULT optionsResult = S_OK;
    if (options) {
      optionsResult = ReadOption(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments,
                                 &settings.additionalBrowserArguments);
      if (SUCCEEDED(optionsResult)) {
        optionsResult = ReadOption(options, &ICoreWebView2EnvironmentOptions::get_Language, &settings.language);
      }
      if (SUCCEEDED(optionsResult)) {
        optionsResult = ReadOption(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion,
                                   &settings.targetCompatibleBrowserVersion);
      }
    }
    // Logged ahead of the checks, so refused calls count as well.
    state_->calls.push_back(Call{kCreateName,
                                 {Describe(browserExecutableFolder), Describe(userDataFolder),
                                  settings.additionalBrowserArguments, settings.language,
                                  settings.targetCompatibleBrowserVersion}});
    // An AtOnce failure ends the call here, before the handler is checked. An InCompletion one
    // waits, and a bad argument below still wins over it.
    const auto failure = state_->TakeFailure(kCreateName);
    if (failure && failure->when == FailWhen::AtOnce) return failure->hr;
    if (!handler) return E_POINTER;
    if (FAILED(optionsResult)) return optionsResult;
    if (!state_->browserVersion) return kNoBrowser;
    // As the real loader: the folder must be absolute.
    if (settings.userDataFolder.empty() || settings.userDataFolder.front() != '/') return E_INVALIDARG;
    settings.browserVersion = *state_->browserVersion;

    // The completion is posted to this thread: it needs its queue first.
    MSG msg;
    PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE);
    const HRESULT completion = failure ? failure->hr : S_OK;
    // The task holds state, not the Engine, so it can run after the Engine is gone. If posting
    // fails, the caller learns it from E_UNEXPECTED.
    const BOOL posted = runtime::PostTask(
        GetCurrentThreadId(), [state = state_, settings = std::move(settings), completion,
                               done = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(handler)] {
          if (FAILED(completion)) {
            done->Invoke(completion, nullptr);
            return;
          }
          ComPtr<Environment> environment;
          // The outer try has been left by the time this runs, so construction needs its own. The
          // final Invoke stays outside it: an exception from the handler must not lead to a second
          // call with E_OUTOFMEMORY.
          try {
            environment = new Environment(state, settings);
          } catch (...) {
            done->Invoke(E_OUTOFMEMORY, nullptr);
            return;
          }
          // The local reference goes when the task ends, so a handler that wants to keep the
          // environment must add its own.
          done->Invoke(S_OK, environment.Get());
        });
    return posted ? S_OK : E_UNEXPECTED;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT Engine::GetBrowserVersion(LPCWSTR browserExecutableFolder, LPWSTR* versionInfo) {
  try {
    state_->calls.push_back(Call{kVersionName, {Describe(browserExecutableFolder)}});
    if (!versionInfo) return E_POINTER;
    *versionInfo = nullptr;
    // The output is already null, so the failures from here on leave no stale pointer. With no
    // completion to wait for, a failure is returned whatever its FailWhen.
    const auto failure = state_->TakeFailure(kVersionName);
    if (failure) return failure->hr;
    if (!state_->browserVersion) return kNoBrowser;
    return OutText(versionInfo, *state_->browserVersion);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

void Engine::SetBrowserVersion(std::optional<std::string> version) { state_->browserVersion = std::move(version); }

ComPtr<Environment> Engine::MakeEnvironment(const std::string& userDataFolder) {
  EnvironmentSettings settings;
  settings.userDataFolder = userDataFolder;
  // Falls back to the default version, so this works even while the test says no browser is
  // installed.
  settings.browserVersion = state_->browserVersion.value_or(kDefaultBrowserVersion);
  return ComPtr<Environment>(new Environment(state_, std::move(settings)));
}

ComPtr<Controller> Engine::MakeController(HWND parentWindow) {
  return ComPtr<Controller>(new Controller(state_, parentWindow));
}

ComPtr<Environment> Engine::LastEnvironment() const {
  // The list holds plain pointers; the ComPtr gives the caller a reference of its own.
  return state_->environments.empty() ? nullptr : ComPtr<Environment>(state_->environments.back());
}

ComPtr<Controller> Engine::LastController() const {
  return state_->controllers.empty() ? nullptr : ComPtr<Controller>(state_->controllers.back());
}

ComPtr<WebView> Engine::LastWebView() const {
  return state_->webViews.empty() ? nullptr : ComPtr<WebView>(state_->webViews.back());
}

const std::vector<Call>& Engine::Calls() const { return state_->calls; }

std::vector<Call> Engine::CallsNamed(std::string_view name) const {
  // Holds copies, unlike the pointer from LastCall, so the result survives later calls and
  // ClearCalls.
  std::vector<Call> result;
  for (const Call& call : state_->calls) {
    if (call.name == name) result.push_back(call);
  }
  return result;
}

std::size_t Engine::CallCount(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(state_->calls.begin(), state_->calls.end(), [&](const Call& call) { return call.name == name; }));
}

const Call* Engine::LastCall(std::string_view name) const {
  for (auto it = state_->calls.rbegin(); it != state_->calls.rend(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

void Engine::ClearCalls() { state_->calls.clear(); }

void Engine::FailCall(const std::string& name, HRESULT hr, FailTimes times, FailWhen when) {
  // There is one failure per name: a second FailCall replaces the first, its times and when
  // included.
  state_->failures[name] = Failure{hr, when, times};
}

void Engine::StopFailing(std::string_view name) {
  auto it = state_->failures.find(name);
  if (it != state_->failures.end()) state_->failures.erase(it);
}

void Engine::FailQueryInterface(const GUID& iid) {
  if (!state_->Lacks(iid)) state_->lackedInterfaces.push_back(iid);
}

void Engine::ServePage(const std::string& uri, const std::string& title, std::vector<std::string> childFrames) {
  state_->siteMode = true;
  // The last description of an address wins: ServePage and RefuseAddress each remove it from the
  // other's collection, so it is not served and refused at once.
  state_->refused.erase(uri);
  state_->pages[uri] = Page{title, std::move(childFrames)};
}

void Engine::RefuseAddress(const std::string& uri) {
  state_->siteMode = true;
  state_->pages.erase(uri);
  state_->refused.insert(uri);
}

void Engine::TeachScript(const std::string& script, std::optional<std::string> json) {
  state_->scripts[script] = std::move(json);
}

void Engine::TeachDevToolsMethod(const std::string& method, const std::string& json, HRESULT hr) {
  state_->devToolsAnswers[method] = DevToolsAnswer{hr, json};
}

void Engine::SetSimulateNavigation(bool simulate) { state_->simulateNavigation = simulate; }

HRESULT CreateCoreWebView2EnvironmentWithOptions(LPCWSTR browserExecutableFolder, LPCWSTR userDataFolder,
                                                 ICoreWebView2EnvironmentOptions* options,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  Engine* engine = Engine::Current();
  if (!engine) return E_UNEXPECTED;
  return engine->CreateEnvironment(browserExecutableFolder, userDataFolder, options, handler);
}

HRESULT GetAvailableCoreWebView2BrowserVersionString(LPCWSTR browserExecutableFolder, LPWSTR* versionInfo) {
  Engine* engine = Engine::Current();
  if (!engine) {
    // Cleared as in GetBrowserVersion, so a caller that looks at the string after this failure
    // finds null.
    if (versionInfo) *versionInfo = nullptr;
    return E_UNEXPECTED;
  }
  return engine->GetBrowserVersion(browserExecutableFolder, versionInfo);
}

}  // namespace fake_engine
