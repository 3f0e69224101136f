#pragma once
// What reaches the display from a program that draws into an X window itself:
// the X server's Damage reports for that window (one each time its damage
// goes from none to some; taken away again at once, so the next drawing
// reports anew). Read on a thread of its own over a display connection of its
// own, so neither the benchmark's message loop nor GDK's delays them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _XDisplay Display;

namespace bench {

// Call first in main, before anything else uses Xlib (GDK included): the
// reports are read on threads of their own, and Xlib must know that from its
// first call.
void PrepareDamageThreads();

class DamageWatch {
 public:
  using Clock = std::chrono::steady_clock;

  struct Report {
    Clock::time_point at;  // when it was read
    std::int64_t area;     // pixels of the damage's bounding box
    // The window's centre (0xRRGGBB) read right after, when asked for.
    std::optional<std::uint32_t> centre;
  };

  // Watches `window`; with `sampleCentre` each report carries the colour at
  // the window's centre. Null with `error` set when there is no display, no
  // Damage extension or no such window.
  static std::unique_ptr<DamageWatch> Start(std::uint64_t window, bool sampleCentre, std::string* error);
  // Stop it before the window goes: the server drops a destroyed window's
  // damage, and asking for it then is an error.
  ~DamageWatch();

  DamageWatch(const DamageWatch&) = delete;
  DamageWatch& operator=(const DamageWatch&) = delete;

  std::size_t Count() const;
  std::vector<Report> Since(std::size_t first) const;
  // The first report from the `first`th on that `wanted` accepts; nothing
  // when none came within `timeout`. Blocks this thread.
  std::optional<Report> Await(std::size_t first, const std::function<bool(const Report&)>& wanted,
                              Clock::duration timeout) const;

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  DamageWatch() = default;
  void Run();

  Display* display_ = nullptr;
  std::uint64_t window_ = 0;
  unsigned long damage_ = 0;
  int event_ = 0;  // the extension's first event number
  int width_ = 0;
  int height_ = 0;
  bool sampleCentre_ = false;
  int wake_[2] = {-1, -1};  // written to end the thread
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Report> reports_;
};

// The size of an X window; nothing when it is gone or there is no display.
std::optional<std::pair<int, int>> XWindowSize(std::uint64_t window);

// The colour (0xRRGGBB) at an X window's centre as the display shows it;
// nothing when the window is gone or not on the screen.
std::optional<std::uint32_t> XWindowCentre(std::uint64_t window);

// Places a top-level X window, as a program does where no window manager runs.
bool XPlaceWindow(std::uint64_t window, int x, int y, int width, int height);

}  // namespace bench
