#pragma once
// WebResourceRequested's arguments and their deferral. The request is
// answered when the handlers have returned, or, once a handler took the
// deferral, when it completes or its last reference goes.

#include <functional>
#include <utility>

#include "engine/loader/event_args.h"
#include "engine/loader/web_resource_request.h"
#include "engine/loader/web_resource_response.h"
#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class WebResourceRequestedArgs final : public runtime::ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  WebResourceRequestedArgs(ComPtr<WebResourceRequest> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
      : request_(std::move(request)), context_(context) {}

  HRESULT get_Request(ICoreWebView2WebResourceRequest** request) override {
    if (!request) return E_POINTER;
    *request = request_.Get();
    (*request)->AddRef();
    return S_OK;
  }
  HRESULT get_Response(ICoreWebView2WebResourceResponse** response) override {
    if (!response) return E_POINTER;
    *response = response_.Get();
    if (*response) (*response)->AddRef();
    return S_OK;
  }
  HRESULT put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Only the engine's own responses carry what the protocol needs.
    auto* ours = dynamic_cast<WebResourceResponse*>(response);
    if (response && !ours) return E_INVALIDARG;
    response_ = ComPtr<WebResourceResponse>(ours);
    return S_OK;
  }
  HRESULT GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    if (!context) return E_POINTER;
    *context = context_;
    return S_OK;
  }

  const ComPtr<WebResourceRequest>& request() const { return request_; }
  const ComPtr<WebResourceResponse>& response() const { return response_; }
  bool deferred() const { return deferred_; }
  // Once the handlers have returned: `answer` runs now, or when the
  // deferral a handler took completes.
  void Settle(std::function<void()> answer) {
    if (!deferred_ || completed_) return answer();
    answer_ = std::move(answer);
  }
  void Complete() {
    completed_ = true;
    if (auto answer = std::exchange(answer_, nullptr)) answer();
  }

 private:
  ComPtr<WebResourceRequest> request_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  ComPtr<WebResourceResponse> response_;
  bool deferred_ = false;
  bool completed_ = false;
  std::function<void()> answer_;
};

inline HRESULT WebResourceRequestedArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  if (!deferral) return E_POINTER;
  *deferral = nullptr;
  if (deferred_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  try {
    // Dropped without Complete, the request goes on as the host left it
    // rather than wait for ever.
    ComPtr<Deferral> made(new Deferral([self = ComPtr<WebResourceRequestedArgs>(this)] { self->Complete(); }));
    deferred_ = true;
    *deferral = made.Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace engine::loader
