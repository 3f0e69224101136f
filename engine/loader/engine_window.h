#pragma once
// A top-level window of the engine's own with one page filling it: the
// window, the page's controller in it, the page kept to the window's size,
// and the person's close passed to the owner. The owner says what the page
// shows once its view is ready.

#include <functional>
#include <string>

#include "engine/loader/lifetime.h"
#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"
#include "runtime/window/window.h"

namespace engine::loader {

class Controller;
class Environment;

class EngineWindow {
 public:
  // With the page's view once it is ready; with a failure and no view when
  // it could not be made.
  using Created = std::function<void(HRESULT hr, ICoreWebView2* webView)>;
  // The person closed the window; the owner destroys it later, never from
  // inside this call.
  using Closing = std::function<void()>;

  struct Look {
    std::u16string className;
    std::u16string title;
    RECT bounds{};
  };

  EngineWindow(Environment& environment, const Look& look, Created created, Closing closing);
  EngineWindow(const EngineWindow&) = delete;
  EngineWindow& operator=(const EngineWindow&) = delete;
  // Closes the page and the window.
  ~EngineWindow();

  HWND handle() const { return window_; }
  // Gives the page the keyboard focus, once it is there.
  void Focus();

 private:
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnCreated(HRESULT hr, const ComPtr<Controller>& controller);
  void FitPage();

  Created created_;
  Closing closing_;
  HWND window_ = 0;
  ComPtr<Controller> controller_;
  Lifetime lifetime_;
};

}  // namespace engine::loader
