#pragma once
// An environment of the real engine on a user-data folder, made through the
// loader library loaded by path, as a host makes it.

#include <chrono>
#include <string>

#include "engine/public/loader.h"
#include "engine/support/make_handler.h"
#include "runtime/system/library.h"
#include "runtime/text/ustring.h"
#include "tests/conformance/engine_under_test.h"

namespace conformance {

// The environment, or null with the reason in `error` (the creation's
// failure code, or what went wrong before it).
inline ComPtr<ICoreWebView2Environment> CreateRealEnvironment(const std::string& folder, HRESULT* result,
                                                             std::string* error) {
  constexpr HRESULT kPending = static_cast<HRESULT>(0x7FFFFFFF);  // no answer yet
  *result = E_FAIL;
  HMODULE library = LoadLibraryW(runtime::FromUtf8(VUV_LOADER_PATH).c_str());
  if (!library) {
    *error = "the loader library did not load";
    return {};
  }
  auto create = reinterpret_cast<CreateCoreWebView2EnvironmentWithOptionsFunc>(
      GetProcAddress(library, kCreateCoreWebView2EnvironmentWithOptionsExport));
  if (!create) {
    *error = "the loader library has no creation export";
    return {};
  }
  HRESULT answer = kPending;
  ComPtr<ICoreWebView2Environment> made;
  const std::u16string path = runtime::FromUtf8(folder);
  const HRESULT hr = create(nullptr, path.c_str(), nullptr,
                            MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                                [&](HRESULT status, ICoreWebView2Environment* environment) {
                                  answer = status;
                                  made = ComPtr<ICoreWebView2Environment>(environment);
                                  return S_OK;
                                })
                                .Get());
  if (FAILED(hr)) {
    *result = hr;
    *error = "the creation was refused";
    return {};
  }
  if (!PumpUntil([&] { return answer != kPending; }, std::chrono::seconds(30))) {
    *error = "no environment in time";
    return {};
  }
  *result = answer;
  if (FAILED(answer) || !made) {
    *error = "the creation failed";
    return {};
  }
  return made;
}

// A controller of `environment` without a parent window, or null with the
// creation's failure in `result` (E_ABORT when it never answered).
inline ComPtr<ICoreWebView2Controller> CreateRealController(ICoreWebView2Environment* environment, HRESULT* result) {
  constexpr HRESULT kPending = static_cast<HRESULT>(0x7FFFFFFF);
  HRESULT answer = kPending;
  ComPtr<ICoreWebView2Controller> made;
  *result = environment->CreateCoreWebView2Controller(
      0, MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
             [&](HRESULT status, ICoreWebView2Controller* created) {
               answer = status;
               made = ComPtr<ICoreWebView2Controller>(created);
               return S_OK;
             })
             .Get());
  if (FAILED(*result)) return {};
  *result = PumpUntil([&] { return answer != kPending; }, std::chrono::seconds(30)) ? answer
                                                                                   : E_ABORT;
  return SUCCEEDED(*result) ? made : ComPtr<ICoreWebView2Controller>();
}

}  // namespace conformance
