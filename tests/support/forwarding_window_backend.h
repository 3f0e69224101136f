/*
 * Hands window back end calls straight to an owned inner object with the same arguments and
 * returns what it answers. Name is the exception: it is answered here and does not reach the inner
 * object. The inner pointer is the only state, so a subclass that overrides one call leaves the
 * rest working on the inner back end, and has to call this class's version itself when the inner
 * one should still learn of the event.
 */
#pragma once
// A window back end for tests and benchmarks: another back end underneath
// (the headless one unless given one), with whichever calls a test wants to
// observe or answer itself overridden.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/window/window_backend.h"

class ForwardingWindowBackend : public runtime::WindowBackend {
 public:
  ForwardingWindowBackend() = default;
  // Takes ownership. The argument replaces the default member initializer, so no headless back end
  // is made here, and a null pointer is kept as it is: the first forwarded call would then
  // dereference null.
  explicit ForwardingWindowBackend(std::unique_ptr<runtime::WindowBackend> inner) : inner_(std::move(inner)) {}

  const char* Name() const override { return "test"; }
  void WindowCreated(HWND hwnd, const WindowCreateParams& params) override { inner_->WindowCreated(hwnd, params); }
  void WindowDestroyed(HWND hwnd) override { inner_->WindowDestroyed(hwnd); }
  void ParentChanged(HWND hwnd, HWND parent) override { inner_->ParentChanged(hwnd, parent); }
  void BoundsChanged(HWND hwnd, const RECT& bounds) override { inner_->BoundsChanged(hwnd, bounds); }
  void VisibilityChanged(HWND hwnd, bool visible) override { inner_->VisibilityChanged(hwnd, visible); }
  void FocusChanged(HWND hwnd) override { inner_->FocusChanged(hwnd); }
  void TextChanged(HWND hwnd, const String& text) override { inner_->TextChanged(hwnd, text); }
  void Invalidated(HWND hwnd) override { inner_->Invalidated(hwnd); }
  void CursorChanged(HWND hwnd, const std::string& name) override { inner_->CursorChanged(hwnd, name); }
  POINT ClientOriginOnScreen(HWND topLevel) override { return inner_->ClientOriginOnScreen(topLevel); }
  UINT Dpi(HWND hwnd) override { return inner_->Dpi(hwnd); }
  void Wait(int wakeFd, int timeoutMs) override { inner_->Wait(wakeFd, timeoutMs); }
  void ProcessPending() override { inner_->ProcessPending(); }
  int MessageBox(HWND owner, const String& text, const String& caption, UINT type) override {
    return inner_->MessageBox(owner, text, caption, type);
  }
  UINT TrackPopupMenu(const std::vector<PopupMenuItem>& items, POINT screenPoint, HWND owner) override {
    return inner_->TrackPopupMenu(items, screenPoint, owner);
  }
  void BlitPixels(HWND hwnd, const std::uint32_t* pixels, int width, int height, int stride) override {
    inner_->BlitPixels(hwnd, pixels, width, height, stride);
  }
  bool CanEmbedNativeWindows() override { return inner_->CanEmbedNativeWindows(); }
  std::uint64_t FindNativeWindow(const std::string& titlePrefix) override {
    return inner_->FindNativeWindow(titlePrefix);
  }
  bool EmbedNativeWindow(HWND hwnd, std::uint64_t nativeWindow) override {
    return inner_->EmbedNativeWindow(hwnd, nativeWindow);
  }
  std::uint64_t EmbeddedNativeWindow(HWND hwnd) override { return inner_->EmbeddedNativeWindow(hwnd); }
  void SetClipboardText(const String& text) override { inner_->SetClipboardText(text); }
  // The callback is moved onwards, so an override that wants to call it too must keep a copy
  // before forwarding.
  void RequestClipboardText(std::function<void(const String&)> done) override {
    inner_->RequestClipboardText(std::move(done));
  }

 private:
  // Runs just for the default constructor, which leaves this member to its initializer.
  std::unique_ptr<runtime::WindowBackend> inner_ = runtime::CreateHeadlessWindowBackend();
};
