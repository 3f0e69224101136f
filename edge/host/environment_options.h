#pragma once
// The options handed to the engine with an environment creation.

#include "engine/public/webview2.h"
#include "runtime/text/ustring.h"
#include "vcl/system/object.h"

class TCoreWebView2EnvironmentOptions
    : public runtime::ComImplements<TInterfacedObject, ICoreWebView2EnvironmentOptions> {
 public:
  HRESULT get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT get_Language(LPWSTR* value) override;
  HRESULT put_Language(LPCWSTR value) override;
  HRESULT get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  // Not stored: reports false and drops what is put.
  HRESULT get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

 private:
  String FAdditionalBrowserArguments;
  String FLanguage;
  String FTargetCompatibleBrowserVersion;
};
