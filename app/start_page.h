#pragma once
// The program's own start page: pages that ship with the program (the
// folder "start" beside it, or share/vuv-browser/start when installed),
// served under the virtual host kStartHost, so the program shows a real page
// on a machine without a network. The page names the engine's version (the
// program fills it in once the page has loaded) and sends a message through
// the host bridge, which the program shows in its window's title and prints.

#include <cstdio>

#include "browser/control/web_browser.h"
#include "vcl/forms/form.h"

class TStartPage {
 public:
  static constexpr const char16_t* kStartHost = u"vuv-browser.invalid";
  // Bridge messages with this mark are the start page's.
  static constexpr const char16_t* kMessageMark = u"vuv-start-page:";
  // The start page's address.
  static String DefaultURL();
  // The folder of the pages; empty when neither place has them.
  static String Folder();

  // Hooks the browser's events (keeping any handlers already set). The
  // form's title shows the page's messages; `AOut` gets them too.
  TStartPage(TForm* AForm, TVuvWebBrowser* ABrowser, std::FILE* AOut);
  TStartPage(const TStartPage&) = delete;
  TStartPage& operator=(const TStartPage&) = delete;

  // Once the engine is ready, before the start page is asked for.
  void MapFolder();

 private:
  void ShowMessage(const String& AMessage);
  void ShowEngineVersion();

  TForm* FForm;
  TVuvWebBrowser* FBrowser;
  std::FILE* FOut;
};
