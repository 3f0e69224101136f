#pragma once
// A page's window.close() in its top document raises WindowCloseRequested:
// the page stays, and the host decides whether its window goes (the engine's
// own windows for opened pages close, page_window.h).

#include "engine/loader/page_events.h"
#include "engine/loader/page_session.h"

namespace engine::loader {

class WindowClose {
 public:
  WindowClose(PageSession& session, PageEvents& events);
  WindowClose(const WindowClose&) = delete;
  WindowClose& operator=(const WindowClose&) = delete;

 private:
  PageEvents& events_;
  PageSession::Registration requested_;
};

}  // namespace engine::loader
