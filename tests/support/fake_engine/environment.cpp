#include "tests/support/fake_engine/environment.h"

#include <algorithm>

#include "tests/support/fake_engine/context_menu.h"
#include "tests/support/fake_engine/web_resource_request.h"

namespace fake_engine {

Environment::Environment(std::shared_ptr<State> shared, EnvironmentSettings values)
    : FakeObject(shared), settings(std::move(values)) {
  shared->environments.push_back(this);
}

Environment::~Environment() {
  // The list owns nothing, so an entry left behind would dangle. state() still works here because
  // the base is destroyed after this body.
  auto& list = state()->environments;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

HRESULT Environment::CreateCoreWebView2Controller(HWND parentWindow,
                                                  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  return Run("ICoreWebView2Environment::CreateCoreWebView2Controller", [&] {
    if (!handler) return E_POINTER;
    // Taken while Run still holds it: the posted task reports it to the handler, and Run, finding
    // nothing left, lets the call itself return S_OK.
    const HRESULT hr = TakeCompletionFailure();
    // The captured references keep the environment and the handler alive until the task runs, even
    // if the host releases both first.
    Post([self = ComPtr<Environment>(this),
          done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(handler), parentWindow, hr] {
      if (FAILED(hr)) {
        done->Invoke(hr, nullptr);
        return;
      }
      ComPtr<Controller> controller;
      // Run has already returned when this executes, so its catch blocks don't cover it; the
      // handler must still hear of a failed construction.
      try {
        controller = new Controller(self->state(), parentWindow);
      } catch (...) {
        done->Invoke(E_OUTOFMEMORY, nullptr);
        return;
      }
      done->Invoke(S_OK, controller.Get());
    });
    return S_OK;
  }, parentWindow, handler);
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* value) {
  return Run("ICoreWebView2Environment::get_BrowserVersionString",
             [&] { return OutText(value, settings.browserVersion); });
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase,
                                               LPCWSTR headers, ICoreWebView2WebResourceResponse** response) {
  return Run("ICoreWebView2Environment::CreateWebResourceResponse", [&] {
    if (response) *response = nullptr;
    return E_NOTIMPL;
  }, content, statusCode, reasonPhrase, headers);
}

HRESULT Environment::CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* postData, LPCWSTR headers,
                                              ICoreWebView2WebResourceRequest** request) {
  return Run("ICoreWebView2Environment2::CreateWebResourceRequest", [&] {
    if (!request) return E_POINTER;
    // An empty uri passes here, an empty method does not.
    if (!uri || !method || !*method) return E_INVALIDARG;
    ComPtr<WebResourceRequest> made(new WebResourceRequest(state(), runtime::ToUtf8(runtime::FromWStr(uri)),
                                                           runtime::ToUtf8(runtime::FromWStr(method))));
    made->content = postData;
    // Null headers skip parsing. Text that ParseHeaders refuses drops the new request and leaves
    // *request unwritten.
    if (headers && !made->ParseHeaders(runtime::ToUtf8(runtime::FromWStr(headers)))) return E_INVALIDARG;
    return OutObject(request, ComPtr<ICoreWebView2WebResourceRequest>(made.Get()));
  }, uri, method, postData, headers);
}

HRESULT Environment::CreatePrintSettings(ICoreWebView2PrintSettings** value) {
  return Run("ICoreWebView2Environment6::CreatePrintSettings", [&] {
    if (!value) return E_POINTER;
    return OutObject(value, ComPtr<ICoreWebView2PrintSettings>(new PrintSettings(state())));
  });
}

HRESULT Environment::get_UserDataFolder(LPWSTR* value) {
  return Run("ICoreWebView2Environment7::get_UserDataFolder", [&] { return OutText(value, settings.userDataFolder); });
}

HRESULT Environment::CreateContextMenuItem(LPCWSTR label, IStream* iconStream, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                                           ICoreWebView2ContextMenuItem** item) {
  return Run("ICoreWebView2Environment9::CreateContextMenuItem", [&] {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (!label) return E_INVALIDARG;
    ComPtr<ContextMenuItem> made(new ContextMenuItem(state()));
    made->label = runtime::ToUtf8(runtime::FromWStr(label));
    made->kind = kind;
    made->custom = true;
    made->commandId = nextCustomCommandId_++;
    if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
      made->children = ComPtr<ContextMenuItemCollection>(new ContextMenuItemCollection(state()));
    }
    if (iconStream) {
      char buffer[4096];
      ULONG read = 0;
      while (SUCCEEDED(iconStream->Read(buffer, sizeof buffer, &read)) && read > 0) made->iconBytes += read;
    }
    *item = made.Detach();
    return S_OK;
  }, label, iconStream, kind);
}

}  // namespace fake_engine
