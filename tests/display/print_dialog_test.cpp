// The system's print dialog on a display: ShowPrintUI opens GTK's print
// dialog for the page, titled with the page's title; a person closes it with
// Escape and the page goes on working, or prints with Return to the default
// printer of a printing service the test runs, which gets the page.

#include <string>
#include <utility>

#include <cstdlib>
#include <filesystem>

#include "tests/display/engine_view_fixture.h"
#include "tests/support/pdf_check.h"
#include "tests/support/private_cups.h"
#include "tests/display/x_input.h"
#include "tests/display/x_windows.h"
#include "tests/display/dialog_closer.h"
// Last: Xlib's macros would spoil the names above.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

class PrintDialogOnADisplay : public EngineView {
 protected:
  // Shows a page titled "Print me" with `body`, opens the print dialog for
  // it and answers with `key`; true when the dialog came and went.
  bool AnswerPrintDialog(const std::string& body, KeySym key) {
    site_.Page("/page.html", "<title>Print me</title>" + body);
    if (!ShownTopLevel(host_) || !Navigate(site_.Url("/page.html"))) return false;
    const auto view = webView_.As<ICoreWebView2_16>();
    if (!view) return false;
    DialogCloser person("Print me", key);
    if (view->ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_SYSTEM) != S_OK) return false;
    return WaitLong([&] { return person.gone(); }) && person.seen();
  }
};

TEST_F(PrintDialogOnADisplay, ShowPrintUIOpensTheSystemsDialogForThePage) {
  ASSERT_TRUE(AnswerPrintDialog("<p>page</p>", XK_Escape));
  EXPECT_EQ(Eval(u"document.title"), "\"Print me\"");
}

TEST_F(PrintDialogOnADisplay, WhatThePersonPrintsReachesThePrinter) {
  if (!test_support::PrivateCups::Installed()) {
    GTEST_SKIP() << "cupsd is not installed (scripts/setup-debian.sh installs cups-daemon)";
  }
  test_support::PrivateCups cups;
  ASSERT_TRUE(cups.Start()) << cups.errorLog();
  // GTK's printing reads it when the dialog looks for printers.
  setenv("CUPS_SERVER", cups.socket().c_str(), 1);
  const bool answered = AnswerPrintDialog("<p>Words printed from the dialog</p>", XK_Return);
  const bool printed = answered && WaitLong([&] { return std::filesystem::exists(cups.output()); });
  unsetenv("CUPS_SERVER");
  ASSERT_TRUE(answered);
  ASSERT_TRUE(printed) << cups.errorLog();
  EXPECT_NE(test_support::PdfText(cups.output()).find("Words printed from the dialog"), std::string::npos);
}

}  // namespace
