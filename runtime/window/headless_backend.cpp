// The back end for machines without a display: windows stay records, the loop
// sleeps in poll() on the queue's wake-up descriptor, dialogs answer at once.

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "runtime/window/window_backend.h"

namespace runtime {
namespace {

std::mutex& ChooserMutex() {
  static std::mutex mutex;
  return mutex;
}
PopupMenuChooser& Chooser() {
  static PopupMenuChooser chooser;
  return chooser;
}

class HeadlessWindowBackend final : public WindowBackend {
 public:
  const char* Name() const override { return "headless"; }

  void WindowCreated(HWND hwnd, const WindowCreateParams& params) override {
    std::lock_guard lock(mutex_);
    bounds_[hwnd] = params.bounds;
  }
  void WindowDestroyed(HWND hwnd) override {
    std::lock_guard lock(mutex_);
    bounds_.erase(hwnd);
  }
  void ParentChanged(HWND, HWND) override {}
  void BoundsChanged(HWND hwnd, const RECT& bounds) override {
    std::lock_guard lock(mutex_);
    bounds_[hwnd] = bounds;
  }
  void VisibilityChanged(HWND, bool) override {}
  void FocusChanged(HWND) override {}
  void TextChanged(HWND, const String&) override {}
  void Invalidated(HWND) override {}

  // Without a frame or a screen, a top-level window's client area starts
  // where its bounds say.
  POINT ClientOriginOnScreen(HWND topLevel) override {
    std::lock_guard lock(mutex_);
    const auto it = bounds_.find(topLevel);
    if (it == bounds_.end()) return POINT{};
    return POINT{it->second.left, it->second.top};
  }

  UINT Dpi(HWND) override { return 96; }

  void Wait(int wakeFd, int timeoutMs) override {
    if (wakeFd < 0) {
      // Nothing could ever wake an endless wait on no descriptor.
      if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return;
    }
    pollfd entry{wakeFd, POLLIN, 0};
    poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);  // EINTR: the caller looks again
  }

  void ProcessPending() override {}

  int MessageBox(HWND, const String& text, const String& caption, UINT type) override {
    std::fprintf(stderr, "%s: %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
    std::fflush(stderr);
    return (type & 0xF) == MB_OKCANCEL ? IDCANCEL : IDOK;
  }

  UINT TrackPopupMenu(const std::vector<PopupMenuItem>& items, POINT screenPoint, HWND) override {
    PopupMenuChooser chooser;
    {
      std::lock_guard lock(ChooserMutex());
      chooser = Chooser();
    }
    return chooser ? chooser(items, screenPoint) : 0;
  }

  // Without a display the process keeps a clipboard of its own.
  void SetClipboardText(const String& text) override {
    std::lock_guard lock(mutex_);
    clipboard_ = text;
  }
  void RequestClipboardText(std::function<void(const String&)> done) override {
    String text;
    {
      std::lock_guard lock(mutex_);
      text = clipboard_;
    }
    done(text);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<HWND, RECT> bounds_;
  String clipboard_;
};

}  // namespace

std::unique_ptr<WindowBackend> CreateHeadlessWindowBackend() {
  return std::make_unique<HeadlessWindowBackend>();
}

}  // namespace runtime

void SetHeadlessPopupMenuChooser(PopupMenuChooser chooser) {
  std::lock_guard lock(runtime::ChooserMutex());
  runtime::Chooser() = std::move(chooser);
}
