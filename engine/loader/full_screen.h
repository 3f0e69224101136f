#pragma once
// Whether the page shows an element in full screen (the page's Fullscreen
// API). The browser tells no protocol client, so a script in an isolated
// world of the top document listens for the change and reports it through
// a binding only that world has: the page can neither stop the listener
// (it is the first one, capturing on the window) nor fake a report. The
// view keeps its place and size meanwhile; what full screen means for the
// program is the host's choice. A new top document starts out of full
// screen.

#include <nlohmann/json.hpp>

#include "engine/loader/page_events.h"
#include "engine/loader/page_session.h"

namespace engine::loader {

class FullScreen {
 public:
  FullScreen(PageSession& session, PageEvents& events);
  FullScreen(const FullScreen&) = delete;
  FullScreen& operator=(const FullScreen&) = delete;

  bool contains() const { return contains_; }

 private:
  void OnContextCreated(const nlohmann::json& params);
  void OnReported(const nlohmann::json& params);
  void OnFrameNavigated(const nlohmann::json& params);
  // Raises ContainsFullScreenElementChanged when `contains` is news.
  void Set(bool contains);

  PageSession& session_;
  PageEvents& events_;
  bool contains_ = false;
  int worldContextId_ = 0;  // the top document's isolated world
  PageSession::Registration contexts_, reported_, navigated_;
};

}  // namespace engine::loader
