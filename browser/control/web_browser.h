#pragma once
// TVuvWebBrowser: the published browser control. It adds no behaviour to
// TVuvCustomWebBrowser (every operation is inherited unchanged); it publishes
// the properties and events a form design and automation see.

#include "browser/control/custom_web_browser.h"

class TVuvWebBrowser : public TVuvCustomWebBrowser {
  VUV_CLASS(TVuvWebBrowser, TVuvCustomWebBrowser)

 public:
  using TVuvCustomWebBrowser::TVuvCustomWebBrowser;
};
