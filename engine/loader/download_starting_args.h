#pragma once
// The arguments of DownloadStarting: the operation, the proposed path, and
// the host's answers, read once the handlers have run and every deferral
// taken has completed.

#include <functional>
#include <string>
#include <utility>

#include "engine/loader/com_strings.h"
#include "engine/loader/event_args.h"
#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class DownloadStartingArgs final : public runtime::ComObject<ICoreWebView2DownloadStartingEventArgs> {
 public:
  // `cancel`, the path to write to.
  using Decided = std::function<void(bool cancel, const std::string& resultFilePath)>;
  DownloadStartingArgs(ComPtr<ICoreWebView2DownloadOperation> operation, std::string resultFilePath, Decided decided)
      : operation_(std::move(operation)),
        resultFilePath_(std::move(resultFilePath)),
        answer_([this, decided = std::move(decided)] { decided(cancel_, resultFilePath_); }) {}

  HRESULT get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
    if (!operation) return E_POINTER;
    *operation = operation_.Get();
    if (*operation) (*operation)->AddRef();
    return S_OK;
  }
  HRESULT get_Cancel(BOOL* cancel) override { return CopyOut(cancel_, cancel); }
  HRESULT put_Cancel(BOOL cancel) override {
    cancel_ = cancel != FALSE;
    return S_OK;
  }
  HRESULT get_ResultFilePath(LPWSTR* path) override { return CopyOut(resultFilePath_, path); }
  HRESULT put_ResultFilePath(LPCWSTR path) override {
    if (!path) return E_POINTER;
    try {
      std::string value = Utf8(path);
      // A full path to a file: a folder or a relative name is not one.
      if (value.empty() || value.front() != '/' || value.back() == '/') return E_INVALIDARG;
      resultFilePath_ = std::move(value);
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT get_Handled(BOOL* handled) override { return CopyOut(handled_, handled); }
  HRESULT put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  HRESULT GetDeferral(ICoreWebView2Deferral** deferral) override { return answer_.GetDeferral(this, deferral); }
  // After the handlers ran.
  void Raised() { answer_.Raised(); }

 private:
  ComPtr<ICoreWebView2DownloadOperation> operation_;
  std::string resultFilePath_;
  bool cancel_ = false;
  bool handled_ = false;
  DeferredAnswer answer_;
};

}  // namespace engine::loader
