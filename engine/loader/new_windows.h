#pragma once
// Pages opening others: window.open, links and forms aimed at a new window.
// Each raises NewWindowRequested with the address and whether a person's
// action started it. The host may give a view of its own to take the page
// (it is navigated there), or mark the request handled (nothing opens);
// otherwise the engine opens the page in a window of its own (page_window.h)
// if a person's action started it, and refuses it as a popup blocker would
// if not. The browser's own page for the request never stays: the
// environment closes every page a view's page opens (opened_pages.cpp), so
// no page and no renderer are left behind whatever the answer.
//
// The new page starts afresh: it has no `window.opener`, and a form's posted
// data is not sent again.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/loader/page_events.h"
#include "engine/loader/page_session.h"
#include "engine/loader/page_window.h"

namespace engine::loader {

class Environment;

class NewWindows {
 public:
  NewWindows(PageSession& session, PageEvents& events, Environment& environment);
  NewWindows(const NewWindows&) = delete;
  NewWindows& operator=(const NewWindows&) = delete;

  // The engine's windows this page opened, newest last.
  const std::vector<std::unique_ptr<PageWindow>>& windows() const { return windows_; }
  // Closes them all (the opening view closes).
  void Clear();
  // A request to open `url`, raised as the page's own would be.
  void Request(const std::string& url, bool userInitiated);

 private:
  void OnWindowOpen(const nlohmann::json& params);
  void Open(const std::string& url);
  void Drop(PageWindow* window);

  PageEvents& events_;
  Environment& environment_;
  std::vector<std::unique_ptr<PageWindow>> windows_;
  PageSession::Registration opening_;
  Lifetime lifetime_;
};

}  // namespace engine::loader
