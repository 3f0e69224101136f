#pragma once
// A web view on the engine under test with every navigation and page event
// recorded, in order, with the thread it arrived on and whether it arrived
// inside an engine call.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/com/task_memory.h"
#include "runtime/window/messages.h"
#include "engine/support/make_handler.h"
#include "tests/conformance/engine_under_test.h"

namespace conformance {

struct Recorded {
  std::string name;    // "NavigationStarting", ...
  std::string detail;  // the address, or "ok"/"failed:<status>"
};

class EngineConformance : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls into the engine mark themselves, so an event raised inside the call
  // is caught.
  template <class F>
  HRESULT Call(F f) {
    ++insideCalls_;
    const HRESULT hr = f();
    --insideCalls_;
    return hr;
  }

  // Waits for the next NavigationCompleted (counted from `before` events).
  ::testing::AssertionResult WaitForCompleted(std::size_t before);
  // Navigates and waits for the navigation to end.
  ::testing::AssertionResult NavigateAndWait(const std::string& url);
  std::string Source();
  std::string Title();
  // Position of the first event of that name at or after `from`; -1 if none.
  int IndexOf(const std::string& name, std::size_t from = 0) const;
  std::vector<std::string> Names(std::size_t from = 0) const;

  std::unique_ptr<EngineUnderTest> engine_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webView_;
  std::vector<Recorded> events_;
  std::vector<std::string> cancelAddresses_;  // NavigationStarting for these is cancelled
  std::vector<std::string> cancelFrameAddresses_;
  int insideCalls_ = 0;
  int eventsInsideCalls_ = 0;
  int eventsOnOtherThreads_ = 0;
  DWORD thread_ = 0;
};

std::string Text(LPWSTR text);  // takes and frees a task-allocator string

}  // namespace conformance
