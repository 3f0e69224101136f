// The loader library's two exports. Everything else in this library is hidden.

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "engine/devtools/browser_locator.h"
#include "engine/devtools/browser_process.h"
#include "engine/loader/com_strings.h"
#include "engine/loader/command_line.h"
#include "engine/loader/environment.h"
#include "engine/loader/version_check.h"
#include "runtime/com/task_memory.h"
#include "runtime/window/messages.h"
#include "runtime/window/native_windows.h"

#define VUV_LOADER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using engine::loader::Environment;
using engine::loader::EnvironmentSettings;

constexpr HRESULT kNoBrowser = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// Creates `folder` and any missing parents, each private to the user.
bool MakeFolder(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Pages in windows of their own, embedded in the views, rather than frames,
// on a display that takes in other programs' windows: the browser draws them
// live, nothing is copied frame by frame. VUV_BROWSER_WINDOWS=0 keeps frames.
bool BrowserWindowsWanted() {
  const char* wanted = std::getenv("VUV_BROWSER_WINDOWS");
  if (wanted && std::string_view(wanted) == "0") return false;
  return CanEmbedNativeWindows();
}

// Where pages get windows of their own, the browser that can draw into
// windows comes first.
std::optional<std::string> FindEngineBrowser(LPCWSTR browserExecutableFolder) {
  using engine::devtools::BrowserPreference;
  return engine::devtools::FindBrowserExecutable(
      runtime::ToUtf8(runtime::FromWStr(browserExecutableFolder)),
      BrowserWindowsWanted() ? BrowserPreference::kWindowed : BrowserPreference::kHeadless);
}

HRESULT CreateEnvironment(LPCWSTR browserExecutableFolder, LPCWSTR userDataFolder,
                          ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  EnvironmentSettings settings;
  settings.userDataFolder = runtime::ToUtf8(runtime::FromWStr(userDataFolder));
  // A relative folder would depend on whatever the working folder is then.
  if (settings.userDataFolder.empty() || settings.userDataFolder.front() != '/') return E_INVALIDARG;
  while (settings.userDataFolder.size() > 1 && settings.userDataFolder.back() == '/') settings.userDataFolder.pop_back();

  if (options) {
    std::string arguments;
    HRESULT hr = engine::loader::ReadText(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments, &arguments);
    if (SUCCEEDED(hr)) hr = engine::loader::ReadText(options, &ICoreWebView2EnvironmentOptions::get_Language, &settings.language);
    if (SUCCEEDED(hr)) {
      hr = engine::loader::ReadText(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion,
                      &settings.targetVersion);
    }
    if (FAILED(hr)) return hr;
    if (!settings.targetVersion.empty() && !engine::loader::ParseVersion(settings.targetVersion)) return E_INVALIDARG;
    if (!engine::loader::SplitArguments(arguments, &settings.arguments)) return E_INVALIDARG;
  }

  auto executable = FindEngineBrowser(browserExecutableFolder);
  if (!executable) return kNoBrowser;
  settings.executable = std::move(*executable);
  settings.windowed = BrowserWindowsWanted() && !engine::devtools::IsHeadlessShell(settings.executable);

  if (!MakeFolder(settings.userDataFolder)) return E_INVALIDARG;

  // Completions are posted to this thread: it needs its queue before anyone posts.
  MSG msg;
  PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE);

  ComPtr<Environment> environment(new Environment(std::move(settings)));
  return environment->Start(handler);
}

}  // namespace

VUV_LOADER_EXPORT HRESULT GetAvailableCoreWebView2BrowserVersionString(LPCWSTR browserExecutableFolder,
                                                                         LPWSTR* versionInfo) {
  if (!versionInfo) return E_POINTER;
  *versionInfo = nullptr;
  try {
    auto executable = FindEngineBrowser(browserExecutableFolder);
    if (!executable) return kNoBrowser;
    auto version = engine::devtools::BrowserVersion(*executable);
    // A file that does not run as a browser is no browser.
    if (!version) return kNoBrowser;
    LPWSTR copy = runtime::CoTaskMemDup(runtime::FromUtf8(*version));
    if (!copy) return E_OUTOFMEMORY;
    *versionInfo = copy;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

VUV_LOADER_EXPORT HRESULT CreateCoreWebView2EnvironmentWithOptions(
    LPCWSTR browserExecutableFolder, LPCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  try {
    return CreateEnvironment(browserExecutableFolder, userDataFolder, options, handler);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}
