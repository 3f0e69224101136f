/*
 * Owns and reads an X selection through an event loop on one thread. Callers set a pending flag
 * under the mutex and write a byte to a pipe; the loop wakes, makes the Xlib calls and clears the
 * flag. Offer blocks until ownership is taken, while Read returns at once with the previous
 * answer. Once the thread runs, only it touches the display connection, until the destructor has
 * joined it.
 */
#pragma once
// Another program's side of the display's clipboard (the CLIPBOARD
// selection): a connection of its own, served from a thread of its own, so
// the test's thread stays free to run the program under test meanwhile.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/display/x_windows.h"

class OtherClipboard {
 public:
  OtherClipboard() : display_(XOpenDisplay(nullptr)) {
    // Without a display or a pipe no thread starts, and Started() stays false.
    if (!display_ || pipe(wake_) != 0) return;
    // Never mapped: it serves as the selection's owner and as the requestor that holds the
    // property for reads.
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    property_ = XInternAtom(display_, "VUV_TEST_CLIPBOARD", False);
    XSync(display_, False);
    thread_ = std::thread([this] { Serve(); });
  }

  ~OtherClipboard() {
    if (thread_.joinable()) {
      // The flag is set before the wake, so the loop sees it when poll returns; the join must come
      // before the pipe and display are closed.
      stop_ = true;
      Wake();
      thread_.join();
    }
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
    if (display_) XCloseDisplay(display_);
  }

  OtherClipboard(const OtherClipboard&) = delete;
  OtherClipboard& operator=(const OtherClipboard&) = delete;

  bool Started() const { return thread_.joinable(); }

  // Copies text, as the other program's own copy command does: it owns the
  // clipboard from now on and hands out the text.
  void Offer(const std::string& text) {
    // Call only when Started() is true: the thread alone clears offerPending_, so without it the
    // wait would not end.
    std::unique_lock lock(mutex_);
    offered_ = text;
    offerPending_ = true;
    Wake();
    changed_.wait(lock, [this] { return !offerPending_; });
  }

  // The clipboard's text as last read; asks the owner again when no question
  // is still open. Call it until it answers what is awaited.
  std::string Read() {
    std::lock_guard lock(mutex_);
    if (!readPending_) {
      readPending_ = true;
      Wake();
    }
    // The first call returns an empty string, as its question has only just been posted.
    return lastRead_;
  }

 private:
  void Wake() {
    const char byte = 1;
    [[maybe_unused]] const auto written = write(wake_[1], &byte, 1);
  }

  void Serve() {
    bool asking = false;
    while (!stop_) {
      {
        std::lock_guard lock(mutex_);
        if (offerPending_) {
          XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
          // The server has handled the ownership change before Offer returns, so a paste made
          // afterwards asks this window.
          XSync(display_, False);
          offerPending_ = false;
          changed_.notify_all();
        }
        if (readPending_ && !asking) {
          // Removes any earlier answer, so old text cannot be taken for the new one.
          XDeleteProperty(display_, window_, property_);
          XConvertSelection(display_, clipboard_, utf8_, property_, window_, CurrentTime);
          XFlush(display_);
          asking = true;
        }
      }
      // Runs without the mutex, which Answer locks itself. The queue is emptied before poll
      // because events Xlib has already read no longer make the socket readable.
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == SelectionRequest) Answer(event.xselectionrequest);
        if (event.type == SelectionNotify && asking) {
          // A property of None means the owner refused or there is none; it reads as empty text.
          const std::string text = event.xselection.property == None ? std::string() : TakeProperty();
          std::lock_guard lock(mutex_);
          lastRead_ = text;
          readPending_ = false;
          asking = false;
        }
      }
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      poll(fds, 2, 100);
      if (fds[1].revents & POLLIN) {
        char drained[64];
        [[maybe_unused]] const auto read = ::read(wake_[0], drained, sizeof drained);
      }
    }
  }

  void Answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // None tells the requestor it was refused, and stays for targets not handled below.
    reply.property = None;
    std::string text;
    {
      std::lock_guard lock(mutex_);
      text = offered_;
    }
    // Older clients may name no property; the target's atom then serves as its name.
    const Atom property = request.property == None ? request.target : request.property;
    if (request.target == targets_) {
      const Atom offered[] = {targets_, utf8_, XA_STRING};
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 3);
      reply.property = property;
    } else if (request.target == utf8_ || request.target == XA_STRING) {
      // Format 8 counts bytes: " pasted" goes out as 7 elements.
      XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      reply.property = property;
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  std::string TakeProperty() { return XTextPropertyOf(display_, window_, property_, AnyPropertyType, true); }

  Display* display_;
  Window window_ = 0;
  Atom clipboard_ = None;
  Atom utf8_ = None;
  Atom targets_ = None;
  Atom property_ = None;
  // -1 marks an end that was never opened, which the destructor skips.
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string offered_;
  bool offerPending_ = false;
  bool readPending_ = false;
  std::string lastRead_;
};
