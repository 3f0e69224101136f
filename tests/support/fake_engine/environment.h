#pragma once
// The fake environment, ICoreWebView2Environment up to version 9.

#include "tests/support/fake_engine/controller.h"

namespace fake_engine {

// What the host passed when it created the environment.
struct EnvironmentSettings {
  std::string browserExecutableFolder;
  std::string userDataFolder;
  std::string additionalBrowserArguments;
  std::string language;
  std::string targetCompatibleBrowserVersion;
  std::string browserVersion;
};

class Environment final : public FakeObject<ICoreWebView2Environment9> {
 public:
  Environment(std::shared_ptr<State> state, EnvironmentSettings settings);
  ~Environment() override;

  // The controller (and its web view) comes later, from the message loop.
  HRESULT CreateCoreWebView2Controller(HWND parentWindow,
                                       ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT get_BrowserVersionString(LPWSTR* versionInfo) override;
  // Responses are not played by the fake: E_NOTIMPL.
  HRESULT CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                                    ICoreWebView2WebResourceResponse** response) override;
  HRESULT CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* postData, LPCWSTR headers,
                                   ICoreWebView2WebResourceRequest** request) override;
  HRESULT CreatePrintSettings(ICoreWebView2PrintSettings** printSettings) override;
  HRESULT get_UserDataFolder(LPWSTR* value) override;
  // A custom item (context_menu.h), command ids from 1000 up.
  HRESULT CreateContextMenuItem(LPCWSTR label, IStream* iconStream, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                                ICoreWebView2ContextMenuItem** item) override;

  EnvironmentSettings settings;

 private:
  INT nextCustomCommandId_ = 1000;
};

}  // namespace fake_engine
