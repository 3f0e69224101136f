#pragma once
// What the page is made to believe about its surroundings: its viewport and
// scale, whether scripts run, the user agent, and a focus it keeps though
// the browser has no focused window of its own. Also the settings' values
// the host reads back.

#include <optional>
#include <string>

#include "engine/loader/page_session.h"

namespace engine::loader {

class Emulation {
 public:
  struct Values {
    bool scriptEnabled = true;
    bool devToolsEnabled = true;
    bool defaultContextMenusEnabled = true;
    bool defaultScriptDialogsEnabled = true;
  };

  // `displayScale`: the scale the browser was started at; `ownWindow`: the
  // page draws into a window of its own (browser_window.cpp), not frames.
  Emulation(PageSession& session, int displayScale, bool ownWindow);
  Emulation(const Emulation&) = delete;
  Emulation& operator=(const Emulation&) = delete;

  Values& values() { return values_; }
  // The page's size in CSS pixels, drawn at `scale` display pixels each;
  // none given, the page takes its window's. At a `zoom` other than 1 the
  // page is laid out in a viewport that much smaller (or larger) and drawn
  // that much larger, filling the same pixels, as a browser's zoom does; it
  // needs a size.
  void SetViewport(int width, int height, int scale, double zoom);
  void SetScriptEnabled(bool enabled, bool send);
  void SetUserAgent(const std::string& userAgent, bool send);
  const std::optional<std::string>& userAgent() const { return userAgent_; }

 private:
  PageSession& session_;
  int displayScale_;
  bool ownWindow_;
  Values values_;
  std::optional<std::string> userAgent_;
};

}  // namespace engine::loader
