// The fake built as the loader library: the loader's exports over one Engine
// that lives as long as the library, plus VuvFakeEngineInstance so the
// program that loaded it can script that Engine. Everything else is hidden.

#include "tests/support/fake_engine/engine.h"

#define VUV_FAKE_LOADER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Objects the host still holds when the library goes share the engine's state,
// not the engine, so ending it with the library is safe for them.
fake_engine::Engine& Instance() {
  static fake_engine::Engine engine;
  return engine;
}

}  // namespace

VUV_FAKE_LOADER_EXPORT HRESULT GetAvailableCoreWebView2BrowserVersionString(LPCWSTR browserExecutableFolder,
                                                                              LPWSTR* versionInfo) {
  return Instance().GetBrowserVersion(browserExecutableFolder, versionInfo);
}

#ifndef VUV_FAKE_LOADER_NO_ENVIRONMENT
VUV_FAKE_LOADER_EXPORT HRESULT CreateCoreWebView2EnvironmentWithOptions(
    LPCWSTR browserExecutableFolder, LPCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return Instance().CreateEnvironment(browserExecutableFolder, userDataFolder, options, handler);
}

VUV_FAKE_LOADER_EXPORT fake_engine::Engine* VuvFakeEngineInstance() { return &Instance(); }
#endif
