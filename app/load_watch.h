#pragma once
// --until-loaded: watches the main form's browser for the first navigation
// that ends after the engine is ready (the built-in page does not count),
// prints its outcome and closes the main form. A failed engine start or a
// failed engine process ends the watch at once, as not loaded; so does the
// form closing first (a signal, the user), and every way prints its line.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/com/types.h"
#include "runtime/text/ustring.h"

class TForm1;

class TLoadWatch {
 public:
  // Hooks the form's browser events (keeping any handlers already set).
  // When nothing has ended within `ALimit` (an engine that never starts, say)
  // it reports that and closes the form all the same.
  TLoadWatch(TForm1* AForm, std::FILE* AOut, std::chrono::seconds ALimit = std::chrono::seconds(120));
  ~TLoadWatch();
  TLoadWatch(const TLoadWatch&) = delete;
  TLoadWatch& operator=(const TLoadWatch&) = delete;

  bool Done() const { return FDone; }
  // Prints the line for a watch that nothing has ended: the program is
  // ending before the page loaded.
  void FinishUnended();
  // 0 when the page loaded, 1 when it did not (or nothing ended).
  int ExitCode() const { return FDone && FSuccess ? 0 : 1; }

 private:
  // Prints the one line, closes the form and ends the watch; later calls do
  // nothing.
  void Finish(bool success, int status, const String& url, const std::string& title);
  TForm1* FForm;
  std::FILE* FOut;
  bool FInitialized = false;
  bool FDone = false;
  bool FSuccess = false;
  struct Deadline {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
  };
  std::shared_ptr<Deadline> FDeadline = std::make_shared<Deadline>();
  std::thread FDeadlineThread;
};
