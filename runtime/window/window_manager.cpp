// The window manager: windows as records in one process-wide table, and the
// messages that follow their changes. The back end is told after each record
// change; whatever the display itself needs is done on its side.
//
// Procedures and the back end are never called while the table's lock is
// held: a procedure may create, destroy or change any window, including the one
// it serves, so every call re-reads the table afterwards.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "runtime/window/message_queue_internal.h"
#include "runtime/window/clipboard.h"
#include "runtime/window/native_windows.h"
#include "runtime/window/pixels.h"
#include "runtime/window/window.h"
#include "runtime/window/window_backend.h"
#include "runtime/window/window_manager_internal.h"

namespace {

struct WindowRecord {
  HWND parent = 0;
  String className;
  String text;
  std::string cursor = "default";
  RECT bounds{};  // in the parent's client coordinates
  bool visible = false;
  bool enabled = true;
  bool invalid = false;
  bool destroying = false;  // WM_DESTROY sent or on its way; gone soon
  WindowProc proc;
  DWORD thread = 0;
  std::vector<HWND> children;  // z-order: first attached first
};

class WindowTable {
 public:
  static WindowTable& Instance() {
    static auto* table = new WindowTable;  // threads may end after static destruction
    return *table;
  }

  std::mutex mutex;
  std::map<HWND, WindowRecord> records;  // ordered by handle, that is by creation
  std::vector<HWND> topLevel;
  HWND focus = 0;
  HWND lastHandle = 0;

  WindowRecord* Find(HWND hwnd) {
    const auto it = records.find(hwnd);
    return it == records.end() ? nullptr : &it->second;
  }

  void Attach(HWND hwnd, HWND parent) {
    WindowRecord* owner = parent ? Find(parent) : nullptr;
    (owner ? owner->children : topLevel).push_back(hwnd);
  }

  void Detach(HWND hwnd, HWND parent) {
    WindowRecord* owner = parent ? Find(parent) : nullptr;
    std::erase(owner ? owner->children : topLevel, hwnd);
  }

  bool IsAncestor(HWND ancestor, HWND hwnd) {
    for (WindowRecord* record = Find(hwnd); record && record->parent; record = Find(record->parent)) {
      if (record->parent == ancestor) return true;
    }
    return false;
  }

  bool ShownWithAncestors(HWND hwnd) {
    for (WindowRecord* record = Find(hwnd); record; record = Find(record->parent)) {
      if (!record->visible) return false;
    }
    return true;
  }

  void CollectPreOrder(HWND hwnd, std::vector<HWND>& out) {
    out.push_back(hwnd);
    if (WindowRecord* record = Find(hwnd)) {
      for (HWND child : record->children) CollectPreOrder(child, out);
    }
  }

  void CollectPostOrder(HWND hwnd, std::vector<HWND>& out) {
    if (WindowRecord* record = Find(hwnd)) {
      for (HWND child : record->children) CollectPostOrder(child, out);
    }
    out.push_back(hwnd);
  }

  // Marks a window as going away; the focus leaves it (and its subtree) at
  // once. True when the focus was lost.
  bool BeginDestroy(HWND hwnd) {
    Find(hwnd)->destroying = true;
    if (focus != 0 && (focus == hwnd || IsAncestor(hwnd, focus))) {
      focus = 0;
      return true;
    }
    return false;
  }

  // Takes the record out of the table. The caller lets it go outside the lock:
  // destroying a procedure may run arbitrary destructors.
  WindowRecord Remove(HWND hwnd) {
    const auto it = records.find(hwnd);
    if (it == records.end()) return {};
    WindowRecord record = std::move(it->second);
    records.erase(it);
    Detach(hwnd, record.parent);
    // Children still here are being destroyed further up the stack; until then
    // they stand alone.
    for (HWND child : record.children) {
      if (WindowRecord* orphan = Find(child)) {
        orphan->parent = 0;
        topLevel.push_back(child);
      }
    }
    if (focus == hwnd) focus = 0;
    runtime::detail::RemoveWindowMessages(record.thread, hwnd);
    SyncPaintPending();
    return record;
  }

  // Tells each thread's queue whether one of its windows waits for WM_PAINT.
  void SyncPaintPending() {
    std::set<DWORD> now;
    for (const auto& [hwnd, record] : records) {
      if (record.invalid && ShownWithAncestors(hwnd)) now.insert(record.thread);
    }
    for (DWORD thread : threadsWithPaint_) {
      if (!now.contains(thread)) runtime::detail::SetPaintPending(thread, false);
    }
    for (DWORD thread : now) {
      if (!threadsWithPaint_.contains(thread)) runtime::detail::SetPaintPending(thread, true);
    }
    threadsWithPaint_ = std::move(now);
  }

 private:
  std::set<DWORD> threadsWithPaint_;
};

WindowTable& Table() { return WindowTable::Instance(); }

runtime::WindowBackend& Backend() { return runtime::CurrentWindowBackend(); }

LONG ClampToLong(std::int64_t value) {
  return static_cast<LONG>(std::clamp<std::int64_t>(value, std::numeric_limits<LONG>::min(),
                                                    std::numeric_limits<LONG>::max()));
}

// Negative sizes become empty, as the platform clamps them.
RECT MakeBounds(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  RECT bounds;
  bounds.left = ClampToLong(x);
  bounds.top = ClampToLong(y);
  bounds.right = ClampToLong(x + std::max<std::int64_t>(width, 0));
  bounds.bottom = ClampToLong(y + std::max<std::int64_t>(height, 0));
  return bounds;
}

void DestroyTree(HWND hwnd) {
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard lock(Table().mutex);
    if (WindowRecord* record = Table().Find(hwnd)) children = record->children;
  }
  for (HWND child : children) {
    bool focusLost = false;
    {
      std::lock_guard lock(Table().mutex);
      WindowRecord* record = Table().Find(child);
      // Skipped: destroyed or re-parented by a procedure meanwhile.
      if (!record || record->destroying || record->parent != hwnd) continue;
      focusLost = Table().BeginDestroy(child);
    }
    if (focusLost) Backend().FocusChanged(0);
    DestroyTree(child);
  }
  WindowRecord gone;
  {
    std::lock_guard lock(Table().mutex);
    gone = Table().Remove(hwnd);
  }
  Backend().WindowDestroyed(hwnd);
}

// Offset of the window's client origin on the screen.
bool ClientOriginOnScreen(HWND hwnd, POINT* origin) {
  LONG dx = 0;
  LONG dy = 0;
  HWND topLevel = hwnd;
  {
    std::lock_guard lock(Table().mutex);
    WindowRecord* record = Table().Find(hwnd);
    if (!record) return false;
    while (record->parent != 0) {
      WindowRecord* parent = Table().Find(record->parent);
      if (!parent) break;
      dx += record->bounds.left;
      dy += record->bounds.top;
      topLevel = record->parent;
      record = parent;
    }
  }
  const POINT top = Backend().ClientOriginOnScreen(topLevel);
  origin->x = dx + top.x;
  origin->y = dy + top.y;
  return true;
}

void ReportProcedureFailure(HWND hwnd, UINT message, const char* what) {
  std::fprintf(stderr, "runtime: window procedure of window %ju failed on message 0x%04X: %s\n",
               static_cast<std::uintmax_t>(hwnd), message, what);
}

// A display when one can be opened, unless VUV_HEADLESS=1 asks for none (the
// tests' way to stay off a developer's screen).
std::unique_ptr<runtime::WindowBackend> CreateDefaultBackend() {
  const char* headless = std::getenv("VUV_HEADLESS");
  if (!headless || std::strcmp(headless, "1") != 0) {
    if (auto gtk = runtime::CreateGtkWindowBackend()) return gtk;
  }
  return runtime::CreateHeadlessWindowBackend();
}

class BackendSlot {
 public:
  static BackendSlot& Instance() {
    static auto* slot = new BackendSlot;  // windows may go away after static destruction
    return *slot;
  }

  runtime::WindowBackend& Current() {
    if (runtime::WindowBackend* backend = current_.load(std::memory_order_acquire)) return *backend;
    std::lock_guard lock(mutex_);
    if (!owned_) Install(CreateDefaultBackend());
    return *owned_;
  }

  std::unique_ptr<runtime::WindowBackend> Replace(std::unique_ptr<runtime::WindowBackend> next) {
    std::lock_guard lock(mutex_);
    std::unique_ptr<runtime::WindowBackend> previous = std::move(owned_);
    Install(std::move(next));
    return previous;
  }

 private:
  void Install(std::unique_ptr<runtime::WindowBackend> backend) {
    owned_ = std::move(backend);
    current_.store(owned_.get(), std::memory_order_release);
  }

  std::mutex mutex_;
  std::unique_ptr<runtime::WindowBackend> owned_;
  std::atomic<runtime::WindowBackend*> current_{nullptr};
};

}  // namespace

HWND CreateWindowW(const WindowCreateParams& params) {
  runtime::detail::EnsureCurrentThreadQueue();
  WindowCreateParams created = params;
  const RECT& asked = params.bounds;
  created.bounds = MakeBounds(asked.left, asked.top, std::int64_t{asked.right} - asked.left,
                              std::int64_t{asked.bottom} - asked.top);
  HWND hwnd = 0;
  {
    std::lock_guard lock(Table().mutex);
    if (params.parent != 0) {
      WindowRecord* parent = Table().Find(params.parent);
      if (!parent || parent->destroying) return 0;
    }
    hwnd = ++Table().lastHandle;
    WindowRecord record;
    record.parent = created.parent;
    record.className = created.className;
    record.text = created.text;
    record.bounds = created.bounds;
    record.visible = created.visible;
    record.enabled = created.enabled;
    record.invalid = created.visible;
    record.proc = created.proc;
    record.thread = GetCurrentThreadId();
    Table().records.emplace(hwnd, std::move(record));
    Table().Attach(hwnd, created.parent);
    Table().SyncPaintPending();
  }
  Backend().WindowCreated(hwnd, created);
  // -1 from WM_CREATE refuses the window, as on the platform.
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&created)) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  std::lock_guard lock(Table().mutex);
  const WindowRecord* record = Table().Find(hwnd);
  return record && !record->destroying ? hwnd : 0;
}

BOOL DestroyWindow(HWND hwnd) {
  bool focusLost = false;
  {
    std::lock_guard lock(Table().mutex);
    WindowRecord* record = Table().Find(hwnd);
    // Only the owning thread destroys a window, as on the platform.
    if (!record || record->thread != GetCurrentThreadId()) return FALSE;
    if (record->destroying) return TRUE;  // already on its way out
    focusLost = Table().BeginDestroy(hwnd);
  }
  if (focusLost) Backend().FocusChanged(0);
  DestroyTree(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard lock(Table().mutex);
  return Table().Find(hwnd) ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
  std::lock_guard lock(Table().mutex);
  const WindowRecord* record = Table().Find(hwnd);
  return record ? record->parent : 0;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  HWND previous = 0;
  {
    std::lock_guard lock(Table().mutex);
    WindowRecord* record = Table().Find(hwnd);
    if (!record || record->destroying) return 0;
    if (newParent != 0) {
      const WindowRecord* parent = Table().Find(newParent);
      // A window cannot become its own ancestor.
      if (!parent || parent->destroying || newParent == hwnd || Table().IsAncestor(hwnd, newParent)) return 0;
    }
    previous = record->parent;
    if (previous == newParent) return previous;
    Table().Detach(hwnd, previous);
    record->parent = newParent;
    Table().Attach(hwnd, newParent);
    Table().SyncPaintPending();
  }
  Backend().ParentChanged(hwnd, newParent);
  return previous;
}

DWORD GetWindowThreadId(HWND hwnd) {
  std::lock_guard lock(Table().mutex);
  const WindowRecord* record = Table().Find(hwnd);
  return record ? record->thread : 0;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  const RECT bounds = MakeBounds(x, y, width, height);
  RECT old;
  bool invalidated = false;
  {
    std::lock_guard lock(Table().mutex);
    WindowRecord* record = Table().Find(hwnd);
    if (!record) return FALSE;
    old = record->bounds;
    if (old == bounds) return TRUE;
    record->bounds = bounds;
    if (repaint && !record->invalid) {
      record->invalid = true;
      invalidated = true;
      Table().SyncPaintPending();
    }
  }
  Backend().BoundsChanged(hwnd, bounds);
  if (invalidated) Backend().Invalidated(hwnd);
  if (bounds.left != old.left || bounds.top != old.top) {
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(bounds.left, bounds.top));
  }
  if (bounds.Width() != old.Width() || bounds.Height() != old.Height()) {
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(bounds.Width(), bounds.Height()));
  }
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  std::lock_guard lock(Table().mutex);
  const WindowRecord* record = Table().Find(hwnd);
  if (!record) return FALSE;
  *rect = record->bounds;
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  std::lock_guard lock(Table().mutex);
  const WindowRecord* record = Table().Find(hwnd);
  if (!record) return FALSE;
  *rect = RECT{0, 0, record->bounds.Width(), record->bounds.Height()};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  POINT origin;
  if (!point || !ClientOriginOnScreen(hwnd, &origin)) return FALSE;
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  POINT origin;
  if (!point || !ClientOriginOnScreen(hwnd, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  constexpr int kLastShowCommand = 11;
  if (command < SW_HIDE || command > kLastShowCommand) return FALSE;
  const bool show = command != SW_HIDE;
  bool wasVisible = false;
  {
    std::lock_guard lock(Table().mutex);
    const WindowRecord* record = Table().Find(hwnd);
    if (!record) return FALSE;
    wasVisible = record->visible;
  }
  if (wasVisible == show) return wasVisible ? TRUE : FALSE;
  // Sent before the change, as on the platform.
  SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  bool focusMoves = false;
  HWND parent = 0;
  {
    std::lock_guard lock(Table().mutex);
    WindowRecord* record = Table().Find(hwnd);
    if (!record || record->visible == show) return wasVisible ? TRUE : FALSE;
    record->visible = show;
    if (show) record->invalid = true;  // newly exposed
    const HWND focus = Table().focus;
    focusMoves = !show && focus != 0 && (focus == hwnd || Table().IsAncestor(hwnd, focus));
    parent = record->parent;
    Table().SyncPaintPending();
  }
  Backend().VisibilityChanged(hwnd, show);
  if (show) Backend().Invalidated(hwnd);
  // A hidden window cannot keep the focus: it goes to the parent, as on the platform.
  if (focusMoves && (parent == 0 || SetFocus(parent) == 0)) SetFocus(0);
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard lock(Table().mutex);
  return Table().Find(hwnd) && Table().ShownWithAncestors(hwnd) ? TRUE : FALSE;
}

// Answers whether the window was disabled before, as on the platform.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  const bool enabled = enable != FALSE;
  bool loseFocus = false;
  {
    std::lock_guard lock(Table().mutex);
    WindowRecord* record = Table().Find(hwnd);
    if (!record) return FALSE;
    if (record->enabled == enabled) return enabled ? FALSE : TRUE;
    record->enabled = enabled;
    loseFocus = !enabled && Table().focus == hwnd;
  }
  if (loseFocus) SetFocus(0);  // a disabled window cannot keep the focus
  SendMessageW(hwnd, WM_ENABLE, enabled ? TRUE : FALSE, 0);
  return enabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard lock(Table().mutex);
  const WindowRecord* record = Table().Find(hwnd);
  return record && record->enabled ? TRUE : FALSE;
}

HWND SetFocus(HWND hwnd) {
  HWND previous = 0;
  {
    std::lock_guard lock(Table().mutex);
    if (hwnd != 0) {
      const WindowRecord* record = Table().Find(hwnd);
      if (!record || record->destroying || !record->enabled) return 0;
    }
    previous = Table().focus;
    if (previous == hwnd) return previous;
    Table().focus = hwnd;
  }
  Backend().FocusChanged(hwnd);
  if (previous != 0) {
    SendMessageW(previous, WM_KILLFOCUS, hwnd, 0);
    if (GetFocus() != hwnd) return previous;  // the old owner moved the focus elsewhere
  }
  if (hwnd != 0) SendMessageW(hwnd, WM_SETFOCUS, previous, 0);
  return previous;
}

HWND GetFocus() {
  std::lock_guard lock(Table().mutex);
  return Table().focus;
}

// The caption is stored directly: DefWindowProcW keeps no state here, so a
// WM_SETTEXT round trip would add nothing.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  String copy = runtime::FromWStr(text);
  {
    std::lock_guard lock(Table().mutex);
    WindowRecord* record = Table().Find(hwnd);
    if (!record) return FALSE;
    record->text = copy;
  }
  Backend().TextChanged(hwnd, copy);
  return TRUE;
}

String GetWindowTextString(HWND hwnd) {
  std::lock_guard lock(Table().mutex);
  const WindowRecord* record = Table().Find(hwnd);
  return record ? record->text : String();
}

BOOL SetWindowCursor(HWND hwnd, const std::string& name) {
  {
    std::lock_guard lock(Table().mutex);
    WindowRecord* record = Table().Find(hwnd);
    if (!record) return FALSE;
    if (record->cursor == name) return TRUE;
    record->cursor = name;
  }
  Backend().CursorChanged(hwnd, name);
  return TRUE;
}

std::string GetWindowCursor(HWND hwnd) {
  std::lock_guard lock(Table().mutex);
  const WindowRecord* record = Table().Find(hwnd);
  return record ? record->cursor : std::string();
}

String GetClassNameString(HWND hwnd) {
  std::lock_guard lock(Table().mutex);
  const WindowRecord* record = Table().Find(hwnd);
  return record ? record->className : String();
}

// The whole window is invalidated: there are no partial update regions here.
// hwnd 0 invalidates every window, as on the platform.
BOOL InvalidateRect(HWND hwnd, const RECT* /*rect*/, BOOL /*erase*/) {
  std::vector<HWND> invalidated;
  {
    std::lock_guard lock(Table().mutex);
    if (hwnd != 0 && !Table().Find(hwnd)) return FALSE;
    for (auto& [handle, record] : Table().records) {
      if ((hwnd == 0 || handle == hwnd) && !record.invalid) {
        record.invalid = true;
        invalidated.push_back(handle);
      }
    }
    Table().SyncPaintPending();
  }
  for (HWND handle : invalidated) Backend().Invalidated(handle);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool paint = false;
  {
    std::lock_guard lock(Table().mutex);
    WindowRecord* record = Table().Find(hwnd);
    if (!record) return FALSE;
    paint = record->invalid && Table().ShownWithAncestors(hwnd);
    if (paint) {
      record->invalid = false;
      Table().SyncPaintPending();
    }
  }
  if (paint) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

// From a thread other than the window's, the procedure simply runs on the
// calling thread: the control keeps all its windows on one thread, so a
// cross-thread hand-over would buy nothing.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowProc proc;
  {
    std::lock_guard lock(Table().mutex);
    const WindowRecord* record = Table().Find(hwnd);
    if (!record) return 0;
    proc = record->proc;  // a copy: the procedure may replace or destroy the record
  }
  if (!proc) return DefWindowProcW(hwnd, message, wParam, lParam);
  try {
    return proc(hwnd, message, wParam, lParam);
  } catch (const std::exception& error) {
    ReportProcedureFailure(hwnd, message, error.what());
  } catch (...) {
    ReportProcedureFailure(hwnd, message, "unknown exception");
  }
  return 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT:
      return SetWindowTextW(hwnd, reinterpret_cast<LPCWSTR>(lParam));
    case WM_CONTEXTMENU: {
      // Unhandled by a child, the request goes up to its parent, as on the platform.
      const HWND parent = GetParent(hwnd);
      return parent ? SendMessageW(parent, message, wParam, lParam) : 0;
    }
    default:
      return 0;
  }
}

std::vector<HWND> GetChildWindows(HWND parent) {
  std::lock_guard lock(Table().mutex);
  if (parent == 0) return Table().topLevel;
  const WindowRecord* record = Table().Find(parent);
  return record ? record->children : std::vector<HWND>();
}

UINT GetDpiForWindow(HWND hwnd) { return IsWindow(hwnd) ? Backend().Dpi(hwnd) : 0; }

UINT GetDpiForSystem() { return Backend().Dpi(0); }

BOOL BlitWindowPixels(HWND hwnd, const std::uint32_t* pixels, int width, int height, int stride) {
  if (!pixels || width <= 0 || height <= 0 || stride < width || !IsWindow(hwnd)) return FALSE;
  Backend().BlitPixels(hwnd, pixels, width, height, stride);
  return TRUE;
}

void SetClipboardText(const String& text) { Backend().SetClipboardText(text); }

void RequestClipboardText(std::function<void(const String&)> done) {
  if (!done) return;
  // Answered from the caller's message loop, however the back end answers;
  // asking for the wake-up descriptor gives the caller its queue if it had none.
  runtime::MessageQueueWakeFd();
  const DWORD thread = GetCurrentThreadId();
  Backend().RequestClipboardText([thread, done = std::move(done)](const String& text) {
    runtime::PostTask(thread, [done, text] { done(text); });
  });
}

BOOL CanEmbedNativeWindows() { return Backend().CanEmbedNativeWindows() ? TRUE : FALSE; }

std::uint64_t FindNativeWindow(const std::string& titlePrefix) {
  return titlePrefix.empty() ? 0 : Backend().FindNativeWindow(titlePrefix);
}

BOOL EmbedNativeWindow(HWND hwnd, std::uint64_t nativeWindow) {
  if (!IsWindow(hwnd)) return FALSE;
  return Backend().EmbedNativeWindow(hwnd, nativeWindow) ? TRUE : FALSE;
}

std::uint64_t GetEmbeddedNativeWindow(HWND hwnd) { return IsWindow(hwnd) ? Backend().EmbeddedNativeWindow(hwnd) : 0; }

namespace runtime {

WindowBackend& CurrentWindowBackend() { return BackendSlot::Instance().Current(); }

std::unique_ptr<WindowBackend> SetWindowBackend(std::unique_ptr<WindowBackend> backend) {
  // Held throughout so no window appears while the back ends change places.
  std::lock_guard lock(Table().mutex);
  if (!Table().records.empty()) return backend;  // refused: handed back untouched
  if (!backend) backend = CreateHeadlessWindowBackend();
  return BackendSlot::Instance().Replace(std::move(backend));
}

void UpdateSizeFromDisplay(HWND hwnd, int width, int height) {
  RECT old;
  {
    std::lock_guard lock(Table().mutex);
    WindowRecord* record = Table().Find(hwnd);
    if (!record || record->destroying) return;
    old = record->bounds;
    const RECT bounds = MakeBounds(old.left, old.top, width, height);
    if (bounds == old) return;
    record->bounds = bounds;
    record->invalid = true;  // the display shows more or less of it now
    Table().SyncPaintPending();
  }
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(std::max(width, 0), std::max(height, 0)));
}

namespace detail {

bool PostToWindow(HWND hwnd, const MSG& msg) {
  std::lock_guard lock(Table().mutex);
  const WindowRecord* record = Table().Find(hwnd);
  return record && PostToThreadQueue(record->thread, msg);
}

std::optional<std::vector<HWND>> WindowAndDescendants(HWND hwnd) {
  std::lock_guard lock(Table().mutex);
  if (!Table().Find(hwnd)) return std::nullopt;
  std::vector<HWND> windows;
  Table().CollectPreOrder(hwnd, windows);
  return windows;
}

HWND FindWindowToPaint(DWORD threadId, const std::vector<HWND>& accepted, bool validate) {
  std::lock_guard lock(Table().mutex);
  for (auto& [hwnd, record] : Table().records) {
    if (record.thread != threadId || !record.invalid || !Table().ShownWithAncestors(hwnd)) continue;
    if (!accepted.empty() && std::find(accepted.begin(), accepted.end(), hwnd) == accepted.end()) continue;
    if (validate) {
      record.invalid = false;
      Table().SyncPaintPending();
    }
    return hwnd;
  }
  return 0;
}

void ForgetThreadWindows(DWORD threadId) {
  std::vector<std::pair<HWND, WindowRecord>> gone;
  bool focusLost = false;
  {
    std::lock_guard lock(Table().mutex);
    std::vector<HWND> order;  // children before their parents
    for (const auto& [hwnd, record] : Table().records) {
      const WindowRecord* parent = Table().Find(record.parent);
      if (record.thread == threadId && (!parent || parent->thread != threadId)) {
        Table().CollectPostOrder(hwnd, order);
      }
    }
    for (HWND hwnd : order) {
      const WindowRecord* record = Table().Find(hwnd);
      if (!record || record->thread != threadId) continue;
      if (Table().focus == hwnd) focusLost = true;
      gone.emplace_back(hwnd, Table().Remove(hwnd));
    }
  }
  if (focusLost) Backend().FocusChanged(0);
  for (const auto& entry : gone) Backend().WindowDestroyed(entry.first);
}

}  // namespace detail
}  // namespace runtime
