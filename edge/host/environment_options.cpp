/*
 * Serves three stored strings to the engine as COM properties. The getters go through GetField and
 * the setters through PutField, which turn exceptions into E_FAIL so that none crosses the
 * interface.
 */
#include "edge/host/environment_options.h"

#include "runtime/com/task_memory.h"

namespace {

// A failure inside (out of memory) answers E_FAIL instead of raising.
HRESULT GetField(const String& field, LPWSTR* value) {
  if (!value) return E_POINTER;
  try {
    *value = runtime::CoTaskMemDup(field);
    // The caller receives a copy of its own and has to free it with CoTaskMemFree; the stored
    // field is not exposed.
    return *value ? S_OK : E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT PutField(String* field, LPCWSTR value) {
  // The conversion may allocate and therefore throw, so it belongs inside the try.
  try {
    *field = runtime::FromWStr(value);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

HRESULT TCoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return GetField(FAdditionalBrowserArguments, value);
}
HRESULT TCoreWebView2EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  return PutField(&FAdditionalBrowserArguments, value);
}
HRESULT TCoreWebView2EnvironmentOptions::get_Language(LPWSTR* value) { return GetField(FLanguage, value); }
HRESULT TCoreWebView2EnvironmentOptions::put_Language(LPCWSTR value) { return PutField(&FLanguage, value); }
HRESULT TCoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return GetField(FTargetCompatibleBrowserVersion, value);
}
HRESULT TCoreWebView2EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  return PutField(&FTargetCompatibleBrowserVersion, value);
}

HRESULT TCoreWebView2EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (!allow) return E_POINTER;
  *allow = FALSE;
  return S_OK;
}

// Answers success so that a caller setting every option is not stopped here; after putting TRUE,
// the getter still gives FALSE.
HRESULT TCoreWebView2EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) { return S_OK; }
