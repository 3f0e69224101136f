// Host objects for page scripts: the built-in "bridge", whose ObjectMessage
// reaches the control as a navigation start, and the application's bridges.

#include "browser/control/custom_web_browser.h"
#include "edge/bridge/remote_object.h"
#include "edge/win_web_browser.h"
#include "scripting/dispatch/object_dispatch.h"

namespace {

// Publishes the dispatcher as an automation value; the engine's answer is not
// looked at (nothing is reported either way).
void Publish(ICoreWebView2* webView, const String& name, TVuvObjectDispatch* dispatch) {
  VARIANT value{};
  value.vt = VT_DISPATCH;
  value.pdispVal = static_cast<IDispatch*>(dispatch);
  webView->AddHostObjectToScript(name.c_str(), &value);
}

}  // namespace

void TVuvWinWebBrowser::PublishRemoteObject() {
  if (!FWebControl || FWebControl->IsDesigning() || !FWebBrowserWebView2) return;
  if (!FRemoteObjectDispatch) FRemoteObjectDispatch = new TVuvObjectDispatch(new TCoreWebView2RemoteObject(this), true);
  Publish(FWebBrowserWebView2.Get(), u"bridge", FRemoteObjectDispatch);
}

void TVuvWinWebBrowser::AddBridge(const String& ABridgeName, TObject* ABridgeObject) {
  if (!FWebBrowserWebView2 || ABridgeName.empty() || !ABridgeObject) return;
  // The one tracked before stays published under its name; it is freed with
  // the others at the next DeInitialize rather than never.
  if (FCustomObjectDispatch) FUntrackedDispatches.push_back(FCustomObjectDispatch);
  FCustomObjectDispatch = new TVuvObjectDispatch(ABridgeObject, true);
  Publish(FWebBrowserWebView2.Get(), ABridgeName, FCustomObjectDispatch);
  FCustomBridge = ABridgeName;
}

void TVuvWinWebBrowser::RemoveBridge(const String& ABridgeName) {
  if (FWebBrowserWebView2 && !ABridgeName.empty()) FWebBrowserWebView2->RemoveHostObjectFromScript(ABridgeName.c_str());
  // Names compare exactly: another spelling withdraws the engine's object of
  // that name but leaves the tracked one alone.
  if (ABridgeName != FCustomBridge) return;
  FCustomBridge.clear();
  if (FWebControl && FWebControl->CanDestroyDispatch()) FreeAndNil(FCustomObjectDispatch);
}

void TVuvWinWebBrowser::FreeBridges() {
  FreeAndNil(FRemoteObjectDispatch);
  FreeAndNil(FCustomObjectDispatch);
  std::vector<TVuvObjectDispatch*> untracked = std::move(FUntrackedDispatches);
  FUntrackedDispatches.clear();
  for (TVuvObjectDispatch* dispatch : untracked) dispatch->Free();
}
