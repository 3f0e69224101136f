/*
 * Records when a program draws into an X window. Start opens a private connection, asks the server
 * for Damage events and hands the connection to a thread; the thread turns each event into a
 * report, clears the damage so that the next drawing counts again, and wakes the waiters. Readers
 * share just the report list with the thread, under one mutex, and address it by index; the list
 * only grows, so an index stays valid. The destructor joins the thread before it uses the
 * connection again. The free functions at the end each use a short-lived connection.
 */
#include "bench/damage_watch.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <set>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

namespace bench {

namespace {

// Xlib's error handler is one for the whole program, and its default ends
// the program. A window that goes while it is watched must not: errors on
// our own connections are let pass, the rest go to the handler before ours
// (GDK's, or Xlib's own).
std::mutex g_errorsMutex;
std::set<Display*> g_ours;
XErrorHandler g_previous = nullptr;
bool g_handling = false;

// A swallowed error still shows at the call that caused it, as a zero or null return. The lock is
// let go before the older handler runs, as that is foreign code and may not return.
int OnError(Display* display, XErrorEvent* error) {
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(g_errorsMutex);
    if (g_ours.count(display)) return 0;
    previous = g_previous;
  }
  return previous ? previous(display, error) : 0;
}

// A connection of our own to the display, its errors ours.
Display* Open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  std::lock_guard lock(g_errorsMutex);
  if (!g_handling) {
    g_previous = XSetErrorHandler(OnError);
    g_handling = true;
  }
  g_ours.insert(display);
  return display;
}

// The sync brings in the errors of requests still on their way while the display is in g_ours;
// after its removal they would go to the older handler.
void Close(Display* display) {
  if (!display) return;
  XSync(display, False);
  XCloseDisplay(display);
  std::lock_guard lock(g_errorsMutex);
  g_ours.erase(display);
}

// 0xRRGGBB of a pixel value of `visual`.
std::uint32_t Rgb(unsigned long pixel, const Visual* visual) {
  std::uint32_t rgb = 0;
  // Each channel is shifted down to bit 0 and scaled to 8 bits. In a 5-6-5 visual white is 0xFFFF:
  // 31 << 3 = 0xF8, 63 << 2 = 0xFC and 0xF8 again, so 0xF8FCF8. A 10-bit channel loses its two low
  // bits.
  for (unsigned long mask : {visual->red_mask, visual->green_mask, visual->blue_mask}) {
    std::uint32_t channel = 0;
    // A zero mask would ask for a shift by the full width of the type, which is undefined; such a
    // channel stays 0.
    if (mask) {
      const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
      const int bits = std::popcount(mask);
      channel = static_cast<std::uint32_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
    }
    rgb = (rgb << 8) | (channel & 0xFF);
  }
  return rgb;
}

}  // namespace

void PrepareDamageThreads() { XInitThreads(); }

std::unique_ptr<DamageWatch> DamageWatch::Start(std::uint64_t window, bool sampleCentre, std::string* error) {
  std::unique_ptr<DamageWatch> watch(new DamageWatch());
  watch->display_ = Open();
  if (!watch->display_) {
    *error = "cannot open the display";
    return nullptr;
  }
  int errorBase = 0;
  if (!XDamageQueryExtension(watch->display_, &watch->event_, &errorBase)) {
    *error = "the display has no Damage extension";
    return nullptr;
  }
  int major = 1;
  int minor = 1;
  XDamageQueryVersion(watch->display_, &major, &minor);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(watch->display_, window, &attributes)) {
    *error = "no such window";
    return nullptr;
  }
  watch->window_ = window;
  watch->width_ = attributes.width;
  watch->height_ = attributes.height;
  watch->sampleCentre_ = sampleCentre;
  watch->damage_ = XDamageCreate(watch->display_, window, XDamageReportNonEmpty);
  // After this round trip the server has the damage object, so drawing that follows Start is
  // reported.
  XSync(watch->display_, False);
  if (pipe2(watch->wake_, O_CLOEXEC) != 0) {
    *error = "pipe failed";
    return nullptr;
  }
  // Started last, when the fields Run reads are set. The earlier returns leave the destructor no
  // thread to join.
  watch->thread_ = std::thread([raw = watch.get()] { raw->Run(); });
  return watch;
}

DamageWatch::~DamageWatch() {
  if (thread_.joinable()) {
    const char stop = 0;
    // This byte ends the poll in Run. The join must come before the calls below, since the thread
    // uses the same connection and pipe.
    while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  if (display_ && damage_) XDamageDestroy(display_, damage_);
  Close(display_);
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

void DamageWatch::Run() {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window_, &attributes);
  for (;;) {
    // Xlib may already have read events into its own queue, where poll on the socket can't see
    // them, so the queue is emptied before each wait.
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != event_ + XDamageNotify) continue;
      const auto at = Clock::now();
      const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
      // Cleared before the pixel is read, so drawing during the read raises a new event.
      XDamageSubtract(display_, damage_, None, None);
      Report report{at, std::int64_t{notify.area.width} * notify.area.height, std::nullopt};
      if (sampleCentre_ && attributes.visual) {
        XImage* image = XGetImage(display_, window_, notify.geometry.width / 2, notify.geometry.height / 2, 1, 1,
                                  AllPlanes, ZPixmap);
        if (image) {
          report.centre = Rgb(XGetPixel(image, 0, 0), attributes.visual);
          XDestroyImage(image);
        }
      }
      {
        std::lock_guard lock(mutex_);
        reports_.push_back(report);
      }
      changed_.notify_all();
    }
    XFlush(display_);
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents) return;
    if (fds[0].revents & (POLLERR | POLLHUP)) return;
  }
}

std::size_t DamageWatch::Count() const {
  std::lock_guard lock(mutex_);
  return reports_.size();
}

std::vector<DamageWatch::Report> DamageWatch::Since(std::size_t first) const {
  std::lock_guard lock(mutex_);
  if (first >= reports_.size()) return {};
  return {reports_.begin() + static_cast<long>(first), reports_.end()};
}

// `first` moves on across wake-ups, so each report is tested once. `wanted` runs with the mutex
// held and must not call back into this watch, or it deadlocks.
std::optional<DamageWatch::Report> DamageWatch::Await(std::size_t first,
                                                      const std::function<bool(const Report&)>& wanted,
                                                      Clock::duration timeout) const {
  const auto deadline = Clock::now() + timeout;
  std::unique_lock lock(mutex_);
  std::optional<Report> found;
  changed_.wait_until(lock, deadline, [&] {
    for (; first < reports_.size(); ++first) {
      if (wanted(reports_[first])) {
        found = reports_[first];
        return true;
      }
    }
    return false;
  });
  return found;
}

std::optional<std::pair<int, int>> XWindowSize(std::uint64_t window) {
  Display* display = Open();
  if (!display) return std::nullopt;
  XWindowAttributes attributes{};
  std::optional<std::pair<int, int>> size;
  if (XGetWindowAttributes(display, window, &attributes)) size.emplace(attributes.width, attributes.height);
  Close(display);
  return size;
}

std::optional<std::uint32_t> XWindowCentre(std::uint64_t window) {
  Display* display = Open();
  if (!display) return std::nullopt;
  std::optional<std::uint32_t> centre;
  XWindowAttributes attributes{};
  // XGetImage on a window that is not viewable is an error, so that case ends with an empty
  // result.
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
    XImage* image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
    if (image) {
      centre = Rgb(XGetPixel(image, 0, 0), attributes.visual);
      XDestroyImage(image);
    }
  }
  Close(display);
  return centre;
}

// True says that the window was there. The sync in Close has the server handle the move before
// this returns.
bool XPlaceWindow(std::uint64_t window, int x, int y, int width, int height) {
  Display* display = Open();
  if (!display) return false;
  XWindowAttributes attributes{};
  const bool exists = XGetWindowAttributes(display, window, &attributes) != 0;
  if (exists) XMoveResizeWindow(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  Close(display);
  return exists;
}

}  // namespace bench
