/*
 * Registers what a form design or script can reach by name on the control. Each entry ties a
 * published name to an inherited accessor or event field, so no state is kept here.
 */
#include "browser/control/web_browser.h"

#include "browser/settings/web_browser_settings.h"

VUV_REGISTER_CLASS(TVuvWebBrowser) {
  c.Property(u"URL", &TVuvWebBrowser::GetURL, &TVuvWebBrowser::SetURL);
  // With no setter the property is read-only; the lambda asks the instance for its version on each
  // read.
  c.Property(u"Version", [](const TVuvWebBrowser& b) { return b.GetVersion(); });
  c.Property(u"DesigntimeEnabled", &TVuvWebBrowser::GetDesigntimeEnabled, &TVuvWebBrowser::SetDesigntimeEnabled);
  c.Property(u"Settings", &TVuvWebBrowser::GetSettings, &TVuvWebBrowser::SetSettings);
  c.Event(u"OnInitialized", &TVuvWebBrowser::OnInitialized);
  c.Event(u"OnDocumentComplete", &TVuvWebBrowser::OnDocumentComplete);
  c.Event(u"OnHardwareButtonClicked", &TVuvWebBrowser::OnHardwareButtonClicked);
  c.Event(u"OnContainsFullScreenElementChanged", &TVuvWebBrowser::OnContainsFullScreenElementChanged);
  c.Event(u"OnDocumentTitleChanged", &TVuvWebBrowser::OnDocumentTitleChanged);
  c.Event(u"OnHistoryChanged", &TVuvWebBrowser::OnHistoryChanged);
  c.Event(u"OnWindowCloseRequested", &TVuvWebBrowser::OnWindowCloseRequested);
}
