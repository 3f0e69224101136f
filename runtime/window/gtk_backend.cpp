// The back end for a display, through GTK 3. Each top-level window is a
// GtkWindow holding a GtkLayout for its client area; each child window is a
// GtkLayout placed in its parent's at the record's bounds. A GtkLayout asks
// nothing for its children, so a window keeps exactly the record's size
// however its children lie, and clips them as the platform does.
//
// GTK belongs to the thread that opened the display. Changes asked from other
// threads are handed to it; display events reach each window's own thread as
// tasks (gtk_input.cpp).

#include "runtime/window/gtk_backend.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/window/gtk_embedded_window.h"
#include "runtime/window/gtk_internal.h"
#include "runtime/window/window_backend.h"

#include <glib-unix.h>

namespace runtime {
namespace {

// Bumped for every display event GTK hands out, so Wait can return once one
// was handled.
std::atomic<std::uint64_t> displayEvents{0};

void CountAndHandleEvent(GdkEvent* event, gpointer) {
  displayEvents.fetch_add(1, std::memory_order_relaxed);
  gtk_main_do_event(event);
}

gpointer ToPointer(HWND hwnd) { return reinterpret_cast<gpointer>(hwnd); }
HWND ToHwnd(gpointer data) { return reinterpret_cast<HWND>(data); }

struct NativeWindow {
  GtkWidget* area = nullptr;    // the client area; we hold a reference
  GtkWidget* window = nullptr;  // the GtkWindow while the window is top-level
  HWND parent = 0;
  RECT bounds{};
  bool visible = false;
  String text;
  std::string cursor = "default";
  std::shared_ptr<cairo_surface_t> pixels;
  // Another program's window shown as the content.
  std::unique_ptr<gtk::EmbeddedWindow> embedded;
  // Sizes handed to gtk_window_resize that the display has not shown yet: an
  // allocation of one of them is our own request arriving, anything else is
  // the user's or the window manager's doing.
  std::vector<std::pair<int, int>> sizesAsked;
};

class GtkWindowBackend;
GtkWindowBackend* active = nullptr;  // the one the signal handlers serve

class GtkWindowBackend final : public WindowBackend {
 public:
  GtkWindowBackend() : thread_(std::this_thread::get_id()) {
    active = this;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) scale_ = gdk_monitor_get_scale_factor(monitor);
  }

  ~GtkWindowBackend() override {
    // Replaced only while no window exists, but a window of a thread that
    // ended may still stand here.
    if (OnGtkThread()) {
      for (auto& [hwnd, native] : windows_) Release(native);
    }
    if (active == this) active = nullptr;
  }

  const char* Name() const override { return "gtk"; }

  void WindowCreated(HWND hwnd, const WindowCreateParams& params) override {
    OnGtk([this, hwnd, params] { Create(hwnd, params); });
  }

  void WindowDestroyed(HWND hwnd) override { OnGtk([this, hwnd] { Destroy(hwnd); }); }

  void ParentChanged(HWND hwnd, HWND newParent) override {
    OnGtk([this, hwnd, newParent] {
      NativeWindow* native = Find(hwnd);
      if (!native) return;
      Detach(*native);
      native->parent = Find(newParent) ? newParent : 0;
      Attach(hwnd, *native);
    });
  }

  void BoundsChanged(HWND hwnd, const RECT& bounds) override {
    OnGtk([this, hwnd, bounds] {
      NativeWindow* native = Find(hwnd);
      if (!native) return;
      native->bounds = bounds;
      Place(*native);
    });
  }

  void VisibilityChanged(HWND hwnd, bool visible) override {
    OnGtk([this, hwnd, visible] {
      NativeWindow* native = Find(hwnd);
      if (!native) return;
      native->visible = visible;
      gtk_widget_set_visible(native->window ? native->window : native->area, visible);
      ShowEmbedded(*native);
    });
  }

  void FocusChanged(HWND hwnd) override {
    if (hwnd == 0) return;
    OnGtk([this, hwnd] {
      // The display's keyboard focus belongs to top-level windows; within one
      // the window manager's record decides.
      NativeWindow* top = Find(gtk::TopLevelOf(hwnd));
      if (!top || !top->window || !gtk_widget_get_visible(top->window)) return;
      if (!gtk_window_is_active(GTK_WINDOW(top->window))) gtk_window_present(GTK_WINDOW(top->window));
    });
  }

  void TextChanged(HWND hwnd, const String& text) override {
    OnGtk([this, hwnd, text] {
      NativeWindow* native = Find(hwnd);
      if (!native) return;
      native->text = text;
      if (native->window) gtk_window_set_title(GTK_WINDOW(native->window), ToUtf8(text).c_str());
    });
  }

  void Invalidated(HWND hwnd) override {
    OnGtk([this, hwnd] {
      if (NativeWindow* native = Find(hwnd)) gtk_widget_queue_draw(native->area);
    });
  }

  void CursorChanged(HWND hwnd, const std::string& name) override {
    OnGtk([this, hwnd, name] {
      NativeWindow* native = Find(hwnd);
      if (!native) return;
      native->cursor = name;
      ShowCursor(*native);
    });
  }

  POINT ClientOriginOnScreen(HWND topLevel) override {
    if (OnGtkThread()) {
      const NativeWindow* native = Find(topLevel);
      if (native && gtk_widget_get_mapped(native->area)) {
        gint x = 0;
        gint y = 0;
        gdk_window_get_origin(gtk_widget_get_window(native->area), &x, &y);
        return POINT{x, y};
      }
    }
    // Not on the screen (yet), or asked from afar: where the record puts it.
    RECT bounds{};
    GetWindowRect(topLevel, &bounds);
    return POINT{bounds.left, bounds.top};
  }

  UINT Dpi(HWND hwnd) override {
    if (OnGtkThread()) {
      const NativeWindow* native = Find(hwnd);
      if (native && gtk_widget_get_realized(native->area)) {
        return static_cast<UINT>(96 * gtk_widget_get_scale_factor(native->area));
      }
    }
    return static_cast<UINT>(96 * scale_);
  }

  void Wait(int wakeFd, int timeoutMs) override {
    if (!OnGtkThread()) {
      PollOnly(wakeFd, timeoutMs);
      return;
    }
    bool woken = false;
    bool timedOut = false;
    GSource* readable = nullptr;
    if (wakeFd >= 0) {
      readable = g_unix_fd_source_new(wakeFd, G_IO_IN);
      g_source_set_callback(readable, G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer flag) {
                              *static_cast<bool*>(flag) = true;
                              return gboolean{G_SOURCE_CONTINUE};
                            }),
                            &woken, nullptr);
      g_source_attach(readable, nullptr);
    }
    GSource* timer = nullptr;
    if (timeoutMs >= 0) {
      timer = g_timeout_source_new(static_cast<guint>(timeoutMs));
      g_source_set_callback(timer, +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return gboolean{G_SOURCE_REMOVE};
      }, &timedOut, nullptr);
      g_source_attach(timer, nullptr);
    }
    const std::uint64_t seen = displayEvents.load(std::memory_order_relaxed);
    while (!woken && !timedOut && displayEvents.load(std::memory_order_relaxed) == seen) {
      g_main_context_iteration(nullptr, TRUE);
    }
    for (GSource* source : {readable, timer}) {
      if (!source) continue;
      g_source_destroy(source);
      g_source_unref(source);
    }
  }

  void ProcessPending() override {
    if (!OnGtkThread()) return;
    // Bounded: a source that is always ready (an animation) must not keep the
    // caller from its own messages.
    constexpr int kMostIterations = 100;
    for (int i = 0; i < kMostIterations && g_main_context_pending(nullptr); ++i) {
      g_main_context_iteration(nullptr, FALSE);
    }
  }

  int MessageBox(HWND owner, const String& text, const String& caption, UINT type) override {
    if (!OnGtkThread()) {
      // GTK cannot show anything from here; say it where someone may read it.
      std::fprintf(stderr, "%s: %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
      std::fflush(stderr);
      return (type & 0xF) == MB_OKCANCEL ? IDCANCEL : IDOK;
    }
    const NativeWindow* top = owner ? Find(gtk::TopLevelOf(owner)) : nullptr;
    return gtk::RunMessageBox(top ? top->window : nullptr, text, caption, type);
  }

  int InputBox(HWND owner, const String& text, const String& caption, String* value) override {
    if (!OnGtkThread()) return IDCANCEL;
    const NativeWindow* top = owner ? Find(gtk::TopLevelOf(owner)) : nullptr;
    return gtk::RunInputBox(top ? top->window : nullptr, text, caption, value);
  }

  bool CanShowPrintDialog() override { return OnGtkThread(); }
  bool ShowPrintDialog(HWND owner, const String& title, const std::string& pdf) override {
    if (!OnGtkThread()) return false;
    const NativeWindow* top = owner ? Find(gtk::TopLevelOf(owner)) : nullptr;
    return gtk::RunPrintDialog(top ? top->window : nullptr, title, pdf);
  }

  UINT TrackPopupMenu(const std::vector<PopupMenuItem>& items, POINT screenPoint, HWND owner) override {
    if (!OnGtkThread()) return 0;
    const NativeWindow* top = Find(gtk::TopLevelOf(owner));
    return gtk::RunPopupMenu(items, screenPoint, top ? top->area : nullptr);
  }

  void BlitPixels(HWND hwnd, const std::uint32_t* pixels, int width, int height, int stride) override {
    bool opaque = true;
    std::shared_ptr<cairo_surface_t> surface = ToSurface(pixels, width, height, stride, &opaque);
    if (!surface) return;
    OnGtk([this, hwnd, surface, opaque] {
      NativeWindow* native = Find(hwnd);
      if (!native) return;
      // The pixels are the display's own: at scale 2 each covers half a unit.
      const int scale = gtk_widget_get_scale_factor(native->area);
      cairo_surface_set_device_scale(surface.get(), scale, scale);
      // Opaque pixels cover what lies below at every redraw: they go straight
      // to the screen, without a fresh off-screen copy the size of the window
      // for each frame (the display server's time, taken from the page's).
      // Translucent ones need the parent drawn below them first.
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_widget_set_double_buffered(native->area, !opaque);
      G_GNUC_END_IGNORE_DEPRECATIONS
      native->pixels = surface;
      gtk_widget_queue_draw(native->area);
    });
  }

  bool CanEmbedNativeWindows() override { return gtk::IsX11Display(); }

  std::uint64_t FindNativeWindow(const std::string& titlePrefix) override {
    if (!OnGtkThread()) return 0;
    const std::uint64_t found = gtk::FindTopLevelByTitle(titlePrefix);
    for (const auto& [hwnd, native] : windows_) {
      if (native.embedded && native.embedded->Id() == found) return 0;  // ours already
    }
    return found;
  }

  bool EmbedNativeWindow(HWND hwnd, std::uint64_t nativeWindow) override {
    if (!OnGtkThread() || !gtk::IsX11Display()) return false;
    NativeWindow* native = Find(hwnd);
    if (!native) return false;
    native->embedded.reset();  // lets the one before go
    if (nativeWindow == 0) return true;
    for (auto& [other, record] : windows_) {
      if (record.embedded && record.embedded->Id() == nativeWindow) record.embedded.reset();
    }
    native->embedded = std::make_unique<gtk::EmbeddedWindow>(nativeWindow);
    ShowEmbedded(*native);
    return true;
  }

  std::uint64_t EmbeddedNativeWindow(HWND hwnd) override {
    const NativeWindow* native = OnGtkThread() ? Find(hwnd) : nullptr;
    return native && native->embedded ? native->embedded->Id() : 0;
  }

  void SetClipboardText(const String& text) override {
    OnGtk([text] {
      const std::string utf8 = ToUtf8(text);
      gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.c_str(), static_cast<gint>(utf8.size()));
    });
  }

  void RequestClipboardText(std::function<void(const String&)> done) override {
    OnGtk([done = std::move(done)]() mutable {
      gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                 +[](GtkClipboard*, const gchar* text, gpointer data) {
                                   std::unique_ptr<std::function<void(const String&)>> answer(
                                       static_cast<std::function<void(const String&)>*>(data));
                                   (*answer)(text ? FromUtf8(text) : String());
                                 },
                                 new std::function<void(const String&)>(std::move(done)));
    });
  }

  GtkWidget* ClientWidget(HWND hwnd) {
    const NativeWindow* native = OnGtkThread() ? Find(hwnd) : nullptr;
    return native ? native->area : nullptr;
  }

  GtkWidget* TopLevelWidget(HWND hwnd) {
    const NativeWindow* native = OnGtkThread() ? Find(hwnd) : nullptr;
    return native ? native->window : nullptr;
  }

 private:
  bool OnGtkThread() const { return std::this_thread::get_id() == thread_; }

  // Runs at once on GTK's thread; from another thread, the next time GTK's
  // loop turns. An idle source rather than g_main_context_invoke: that one may
  // run the call right here when GTK's thread happens not to be waiting.
  void OnGtk(std::function<void()> work) {
    if (OnGtkThread()) {
      work();
      return;
    }
    GSource* idle = g_idle_source_new();
    g_source_set_priority(idle, G_PRIORITY_DEFAULT);
    g_source_set_callback(idle, +[](gpointer data) {
      (*static_cast<std::function<void()>*>(data))();
      return gboolean{G_SOURCE_REMOVE};
    }, new std::function<void()>(std::move(work)), +[](gpointer data) {
      delete static_cast<std::function<void()>*>(data);
    });
    g_source_attach(idle, nullptr);
    g_source_unref(idle);
  }

  static void PollOnly(int wakeFd, int timeoutMs) {
    if (wakeFd < 0) {
      if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return;
    }
    pollfd entry{wakeFd, POLLIN, 0};
    poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);
  }

  NativeWindow* Find(HWND hwnd) {
    const auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
  }

  void Create(HWND hwnd, const WindowCreateParams& params) {
    NativeWindow& native = windows_[hwnd];
    native.area = gtk_layout_new(nullptr, nullptr);
    g_object_ref_sink(native.area);
    gtk_widget_add_events(native.area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                           GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(native.area, "draw", G_CALLBACK(&GtkWindowBackend::OnDraw), ToPointer(hwnd));
    g_signal_connect(native.area, "size-allocate", G_CALLBACK(&GtkWindowBackend::OnAllocated), ToPointer(hwnd));
    g_signal_connect_after(native.area, "realize", G_CALLBACK(&GtkWindowBackend::OnRealized), ToPointer(hwnd));
    g_signal_connect(native.area, "unrealize", G_CALLBACK(&GtkWindowBackend::OnUnrealized), ToPointer(hwnd));
    gtk::ConnectClientInput(native.area, hwnd);
    native.parent = Find(params.parent) ? params.parent : 0;
    native.bounds = params.bounds;
    native.visible = params.visible;
    native.text = params.text;
    Attach(hwnd, native);
  }

  void Destroy(HWND hwnd) {
    NativeWindow* native = Find(hwnd);
    if (!native) return;
    // Children still here go shortly after; until then they stand alone.
    for (auto& [child, record] : windows_) {
      if (record.parent != hwnd) continue;
      Detach(record);
      record.parent = 0;
    }
    Release(*native);
    windows_.erase(hwnd);
  }

  static void Release(NativeWindow& native) {
    native.embedded.reset();
    Detach(native);
    gtk_widget_destroy(native.area);
    g_object_unref(native.area);
    native.area = nullptr;
  }

  // Takes the client area out of wherever it sits; a top-level window's
  // GtkWindow goes with it.
  static void Detach(NativeWindow& native) {
    if (GtkWidget* holder = gtk_widget_get_parent(native.area)) gtk_container_remove(GTK_CONTAINER(holder), native.area);
    if (native.window) {
      gtk_widget_destroy(native.window);
      native.window = nullptr;
    }
    native.sizesAsked.clear();
  }

  void Attach(HWND hwnd, NativeWindow& native) {
    if (NativeWindow* parent = Find(native.parent)) {
      gtk_layout_put(GTK_LAYOUT(parent->area), native.area, native.bounds.left, native.bounds.top);
      Place(native);
      gtk_widget_set_visible(native.area, native.visible);
      return;
    }
    native.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(native.window), ToUtf8(native.text).c_str());
    gtk_container_add(GTK_CONTAINER(native.window), native.area);
    gtk_widget_set_size_request(native.area, -1, -1);  // the user may make the window smaller
    gtk_widget_show(native.area);
    gtk::ConnectTopLevelInput(native.window, hwnd);
    Place(native);
    gtk_widget_set_visible(native.window, native.visible);
  }

  void Place(NativeWindow& native) {
    const RECT& bounds = native.bounds;
    if (native.window) {
      gtk_window_move(GTK_WINDOW(native.window), bounds.left, bounds.top);
      // GTK refuses an empty window; the record keeps its empty size.
      const std::pair<int, int> size{std::max(bounds.Width(), 1), std::max(bounds.Height(), 1)};
      GtkAllocation now;
      gtk_widget_get_allocation(native.area, &now);
      const bool showing = gtk_widget_get_realized(native.area) && now.width == size.first && now.height == size.second;
      if (native.sizesAsked.empty() ? !showing : native.sizesAsked.back() != size) {
        native.sizesAsked.push_back(size);
        gtk_window_resize(GTK_WINDOW(native.window), size.first, size.second);
      }
      return;
    }
    if (GtkWidget* holder = gtk_widget_get_parent(native.area); holder && GTK_IS_LAYOUT(holder)) {
      gtk_layout_move(GTK_LAYOUT(holder), native.area, bounds.left, bounds.top);
    }
    gtk_widget_set_size_request(native.area, bounds.Width(), bounds.Height());
    // A hidden widget is not laid out again by itself: shown, it would keep
    // the size it had.
    gtk_widget_queue_resize(native.area);
  }

  static gboolean OnDraw(GtkWidget* area, cairo_t* cr, gpointer data) {
    const NativeWindow* native = active ? active->Find(ToHwnd(data)) : nullptr;
    // Children are drawn by GtkLayout after this, over the pixels.
    if (!native || !native->pixels || !gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(GTK_LAYOUT(area)))) {
      return FALSE;
    }
    cairo_surface_t* surface = native->pixels.get();
    cairo_save(cr);
    cairo_set_source_surface(cr, surface, 0, 0);
    double scaleX = 1;
    double scaleY = 1;
    cairo_surface_get_device_scale(surface, &scaleX, &scaleY);
    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(surface) / scaleX,
                    cairo_image_surface_get_height(surface) / scaleY);
    cairo_fill(cr);
    cairo_restore(cr);
    return FALSE;
  }

  // The client area's GDK window shows the cursor; one that is not there yet
  // gets it when it is realized.
  static void ShowCursor(const NativeWindow& native) {
    if (!gtk_widget_get_realized(native.area)) return;
    GdkCursor* cursor = nullptr;
    if (native.cursor != "default") cursor = gdk_cursor_new_from_name(gtk_widget_get_display(native.area), native.cursor.c_str());
    // Null (the default, or a name the display lacks) shows the parent's arrow.
    gdk_window_set_cursor(gtk_layout_get_bin_window(GTK_LAYOUT(native.area)), cursor);
    if (cursor) g_object_unref(cursor);
  }

  static void OnRealized(GtkWidget*, gpointer data) {
    NativeWindow* native = active ? active->Find(ToHwnd(data)) : nullptr;
    if (!native) return;
    ShowCursor(*native);
    ShowEmbedded(*native);
  }

  // The client area's window is about to go (the window is destroyed or
  // moves to another parent): an embedded window must not go with it.
  static void OnUnrealized(GtkWidget*, gpointer data) {
    NativeWindow* native = active ? active->Find(ToHwnd(data)) : nullptr;
    if (native && native->embedded) native->embedded->LetGo();
  }

  static void ShowEmbedded(NativeWindow& native) {
    if (native.embedded && gtk_widget_get_realized(native.area)) native.embedded->Show(native.area, native.visible);
  }

  // A client area got its size: an embedded window follows it; a top-level
  // window's size may be the display's doing.
  static void OnAllocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    const HWND hwnd = ToHwnd(data);
    NativeWindow* native = active ? active->Find(hwnd) : nullptr;
    if (!native) return;
    ShowEmbedded(*native);
    if (!native->window) return;
    auto& asked = native->sizesAsked;
    const auto it = std::find(asked.begin(), asked.end(), std::pair{allocation->width, allocation->height});
    if (it != asked.end()) {
      asked.erase(asked.begin(), it + 1);  // ours, and those before it are overtaken
      return;
    }
    asked.clear();
    const int width = allocation->width;
    const int height = allocation->height;
    // Through the window's queue: the procedure must not run inside GTK's layout pass.
    PostTask(GetWindowThreadId(hwnd), [hwnd, width, height] { UpdateSizeFromDisplay(hwnd, width, height); });
  }

  // Cairo wants premultiplied alpha; `opaque` turns false at the first pixel
  // that lets something show through.
  static std::shared_ptr<cairo_surface_t> ToSurface(const std::uint32_t* pixels, int width, int height, int stride,
                                                    bool* opaque) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int rowBytes = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
      const std::uint32_t* from = pixels + static_cast<std::ptrdiff_t>(y) * stride;
      auto* to = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * rowBytes);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t pixel = from[x];
        const std::uint32_t alpha = pixel >> 24;
        if (alpha == 255) {
          to[x] = pixel;
          continue;
        }
        *opaque = false;
        const auto scale = [alpha](std::uint32_t channel) { return (channel * alpha + 127) / 255; };
        to[x] = (alpha << 24) | (scale((pixel >> 16) & 0xFF) << 16) | (scale((pixel >> 8) & 0xFF) << 8) |
                scale(pixel & 0xFF);
      }
    }
    cairo_surface_mark_dirty(surface);
    return std::shared_ptr<cairo_surface_t>(surface, &cairo_surface_destroy);
  }

  const std::thread::id thread_;
  int scale_ = 1;
  std::unordered_map<HWND, NativeWindow> windows_;  // GTK's thread only
};

}  // namespace

std::unique_ptr<WindowBackend> CreateGtkWindowBackend() {
  static const bool opened = [] {
    // The program's number formatting must not follow the user's locale.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) return false;
    gdk_event_handler_set(&CountAndHandleEvent, nullptr, nullptr);
    return true;
  }();
  if (!opened) return nullptr;
  return std::make_unique<GtkWindowBackend>();
}

GtkWidget* GtkClientWidget(HWND hwnd) { return active ? active->ClientWidget(hwnd) : nullptr; }

GtkWidget* GtkTopLevelWidget(HWND hwnd) { return active ? active->TopLevelWidget(hwnd) : nullptr; }

}  // namespace runtime
