#pragma once
// The loader library's two exports, as the host resolves them by name.

#include "engine/public/environment.h"

inline constexpr const char* kLoaderLibraryName = "WebView2Loader_x86.dll";
inline constexpr const char* kCreateCoreWebView2EnvironmentWithOptionsExport =
    "CreateCoreWebView2EnvironmentWithOptions";
inline constexpr const char* kGetAvailableCoreWebView2BrowserVersionStringExport =
    "GetAvailableCoreWebView2BrowserVersionString";

extern "C" {
// Starts an environment. browserExecutableFolder null or empty: the installed
// browser; options may be null. The handler runs later on the calling thread,
// from its message loop, with the environment or the failure.
typedef HRESULT (*CreateCoreWebView2EnvironmentWithOptionsFunc)(
    LPCWSTR browserExecutableFolder, LPCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The version of the browser that would be used, in *versionInfo (null when
// none is found).
typedef HRESULT (*GetAvailableCoreWebView2BrowserVersionStringFunc)(LPCWSTR browserExecutableFolder,
                                                                   LPWSTR* versionInfo);
}
