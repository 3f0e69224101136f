/*
 * Implements the back end's lifetime, its stored values and the operations that pass straight
 * through to the engine. Values such as the address, the cache folder and the accelerator-key flag
 * live in fields and work without an engine, while settings, history and title are read from the
 * engine on every call. The environment, the controller and the view are separate objects, and
 * each method tests the one it needs before using it. Engine callbacks get the shared link instead
 * of a pointer to the back end, so the destructor can cut them off.
 */
#include "edge/win_web_browser.h"

#include "browser/control/custom_web_browser.h"
#include "edge/file_address.h"
#include "edge/host/profile_claims.h"
#include "edge/sinks/script_completed_handler.h"
#include "runtime/com/task_memory.h"
#include "runtime/system/files.h"
#include "vcl/classes/memory_stream.h"
#include "vcl/pack/vuv_utils.h"

VUV_REGISTER_CLASS(TVuvWinWebBrowser) {}

String ProgramBaseName() {
  // The file name with the first occurrence of its extension text removed.
  String name = runtime::ExtractFileName(runtime::ProgramFileName());
  const String extension = runtime::ExtractFileExt(name);
  if (!extension.empty()) {
    // For "App.exe" the extension ".exe" is found at index 3 and erasing its four characters
    // leaves "App".
    const auto at = name.find(extension);
    if (at != String::npos) name.erase(at, extension.size());
  }
  return name;
}

// The link is made together with the object, so it is ready for the first callback that needs it.
// The full folder name is computed last because it is built from the folder and the name set
// before it.
TVuvWinWebBrowser::TVuvWinWebBrowser(TVuvCustomWebBrowser* AWebControl)
    : FWebControl(AWebControl), FLink(std::make_shared<TVuvWinWebBrowser*>(this)) {
  FExternalBrowser = false;
  FEnableAcceleratorKeys = true;
  // The program's name is joined directly to the temporary directory, so each program gets a
  // folder of its own, and the closing backslash lets the cache folder name follow.
  FCacheFolder = TVuvUtils::AddTrailingBackslash(TVuvUtils::GetTempDirectory() + ProgramBaseName());
  FCacheFolderName = u"EdgeCache";
  FCacheFolderNameAsked = FCacheFolderName;
  FAutoClearCache = true;
  UpdateFullCacheFolderName();
}

// Clears the pointer inside the shared link rather than the link itself: every callback holds its
// own copy of the shared_ptr, so resetting only FLink would leave them a dangling pointer. This
// comes first, so a callback set off by the steps below already finds nothing. The engine pointers
// are members and are released only after this body, which is why the downloads can still be
// unsubscribed at its end.
TVuvWinWebBrowser::~TVuvWinWebBrowser() {
  // Engine callbacks still on their way find no back end.
  *FLink = nullptr;
  ReleaseCacheClaim();
  FreeBridges();
  FreeAndNil(FImageStream);
  FreeAndNil(FBodyStream);
  UnsubscribeDownloads();
}

TVuvWebBrowserDelegate* TVuvWinWebBrowser::Delegate() const { return FWebControl; }

// Stored values.
void TVuvWinWebBrowser::SetURL(const String& AValue) { FURL = AValue; }
// The stored address, not a question to the engine; the event handling, a friend of this class,
// also has access to it.
String TVuvWinWebBrowser::GetURL() { return FURL; }
void TVuvWinWebBrowser::SetExternalBrowser(bool AValue) { FExternalBrowser = AValue; }
bool TVuvWinWebBrowser::GetExternalBrowser() { return FExternalBrowser; }
void TVuvWinWebBrowser::SetEnableAcceleratorKeys(bool AValue) { FEnableAcceleratorKeys = AValue; }
bool TVuvWinWebBrowser::GetEnableAcceleratorKeys() { return FEnableAcceleratorKeys; }

// Sets both names, so a suffix from an earlier claim is forgotten. If "EdgeCache" had become
// "EdgeCache.2", setting "Data" makes both names "Data".
void TVuvWinWebBrowser::SetCacheFolderName(const String& AValue) {
  FCacheFolderName = AValue;
  FCacheFolderNameAsked = AValue;
  UpdateFullCacheFolderName();
}

void TVuvWinWebBrowser::SetCacheFolder(const String& AValue) {
  FCacheFolder = AValue;
  UpdateFullCacheFolderName();
}

// The name in use, which may carry a suffix the host never gave, such as "EdgeCache.2" after a
// claim.
String TVuvWinWebBrowser::GetCacheFolderName() { return FCacheFolderName; }
String TVuvWinWebBrowser::GetCacheFolder() { return FCacheFolder; }
void TVuvWinWebBrowser::SetAutoClearCache(bool AValue) { FAutoClearCache = AValue; }
bool TVuvWinWebBrowser::GetAutoClearCache() { return FAutoClearCache; }

// Engine settings: only the engine holds them, so without it writes are lost
// and reads answer false or empty.
template <class Settings>
ComPtr<Settings> TVuvWinWebBrowser::WebViewSettings() {
  ComPtr<ICoreWebView2Settings> settings;
  // No view, a failed call and an engine too old for the requested interface all end in an empty
  // pointer, so callers need just one test.
  if (!FWebBrowserWebView2 || FAILED(FWebBrowserWebView2->get_Settings(settings.ReleaseAndGetAddressOf()))) return {};
  return settings.As<Settings>();
}

namespace {

// Takes ownership of a string the engine allocated with the COM task allocator: the text must be
// copied before it is freed, and the caller must not use the pointer afterwards.
String TakeString(LPWSTR text) {
  if (!text) return String();
  String copy(text);
  CoTaskMemFree(text);
  return copy;
}

// Reads a string through an engine getter; empty when it fails.
template <class Object, class Getter>
String ReadString(Object* object, Getter getter) {
  // Starts as null so that the failure path can tell whether the getter allocated something that
  // has to be freed.
  LPWSTR text = nullptr;
  if (!object || FAILED((object->*getter)(&text))) {
    if (text) CoTaskMemFree(text);
    return String();
  }
  return TakeString(text);
}

template <class Object, class Getter>
bool ReadFlag(Object* object, Getter getter) {
  BOOL value = FALSE;
  // The order matters: the object is tested before the call, and the value counts only if the call
  // succeeded. A false answer can therefore also mean that there is no engine or that the getter
  // failed.
  return object && SUCCEEDED((object->*getter)(&value)) && value != FALSE;
}

}  // namespace

void TVuvWinWebBrowser::SetUserAgent(const String& AValue) {
  if (auto settings = WebViewSettings<ICoreWebView2Settings2>()) settings->put_UserAgent(AValue.c_str());
}
String TVuvWinWebBrowser::GetUserAgent() {
  // The raw pointer from Get stays valid because the temporary ComPtr lives until the end of the
  // whole expression, after ReadString has returned.
  return ReadString(WebViewSettings<ICoreWebView2Settings2>().Get(), &ICoreWebView2Settings2::get_UserAgent);
}
void TVuvWinWebBrowser::SetEnableContextMenu(bool AValue) {
  if (auto settings = WebViewSettings()) settings->put_AreDefaultContextMenusEnabled(AValue ? TRUE : FALSE);
}
bool TVuvWinWebBrowser::GetEnableContextMenu() {
  return ReadFlag(WebViewSettings().Get(), &ICoreWebView2Settings::get_AreDefaultContextMenusEnabled);
}
void TVuvWinWebBrowser::SetEnableShowDebugConsole(bool AValue) {
  if (auto settings = WebViewSettings()) settings->put_AreDevToolsEnabled(AValue ? TRUE : FALSE);
}
bool TVuvWinWebBrowser::GetEnableShowDebugConsole() {
  return ReadFlag(WebViewSettings().Get(), &ICoreWebView2Settings::get_AreDevToolsEnabled);
}
bool TVuvWinWebBrowser::GetEnableScript() {
  return ReadFlag(WebViewSettings().Get(), &ICoreWebView2Settings::get_IsScriptEnabled);
}
void TVuvWinWebBrowser::SetEnableScript(bool AValue) {
  // The engine applies this from the next navigation on; the page already shown keeps its state.
  if (auto settings = WebViewSettings()) settings->put_IsScriptEnabled(AValue ? TRUE : FALSE);
}
bool TVuvWinWebBrowser::GetAllowExternalDrop() {
  // This flag belongs to the controller, not to the settings object, and needs its fourth
  // interface; with an older engine it reads as false and writes are dropped.
  auto controller = FWebBrowserController.As<ICoreWebView2Controller4>();
  return ReadFlag(controller.Get(), &ICoreWebView2Controller4::get_AllowExternalDrop);
}
void TVuvWinWebBrowser::SetAllowExternalDrop(bool AValue) {
  if (auto controller = FWebBrowserController.As<ICoreWebView2Controller4>()) {
    controller->put_AllowExternalDrop(AValue ? TRUE : FALSE);
  }
}

// Navigation before the view exists is dropped.
void TVuvWinWebBrowser::Navigate(const String& AURL) {
  // Only starts the navigation: the call returns before the page is loaded, and the outcome
  // arrives through the navigation events.
  if (FWebBrowserWebView2) FWebBrowserWebView2->Navigate(AURL.c_str());
}
void TVuvWinWebBrowser::Navigate() { Navigate(FURL); }
void TVuvWinWebBrowser::LoadHTML(const String& AHTML) {
  if (FWebBrowserWebView2) FWebBrowserWebView2->NavigateToString(AHTML.c_str());
}
// A file path becomes its address; an address is taken as it is.
void TVuvWinWebBrowser::LoadFile(const String& AFile) { Navigate(FileAddress(AFile)); }
void TVuvWinWebBrowser::GoForward() {
  if (FWebBrowserWebView2) FWebBrowserWebView2->GoForward();
}
void TVuvWinWebBrowser::GoBack() {
  if (FWebBrowserWebView2) FWebBrowserWebView2->GoBack();
}
void TVuvWinWebBrowser::Reload() {
  if (FWebBrowserWebView2) FWebBrowserWebView2->Reload();
}
void TVuvWinWebBrowser::StopLoading() {
  if (FWebBrowserWebView2) FWebBrowserWebView2->Stop();
}
bool TVuvWinWebBrowser::CanGoBack() { return ReadFlag(FWebBrowserWebView2.Get(), &ICoreWebView2::get_CanGoBack); }
bool TVuvWinWebBrowser::CanGoForward() {
  return ReadFlag(FWebBrowserWebView2.Get(), &ICoreWebView2::get_CanGoForward);
}

void TVuvWinWebBrowser::CloseForm() {
  // Delegate returns the same pointer that was just tested, so it cannot be null here.
  if (FWebControl) Delegate()->DoCloseForm();
}

// Without a view the request is lost: neither the completion nor the
// callback ever runs.
void TVuvWinWebBrowser::ExecuteJavaScript(const String& AScript,
                                          const TVuvWebBrowserJavaScriptCompleteEvent& ACompleteEvent,
                                          const TNotifyEvent& ACallback) {
  if (!FWebBrowserWebView2) return;
  // The local pointer holds the handler until ExecuteScript returns; from then on the engine's own
  // reference keeps it alive until the result arrives. It is given the link, not this object,
  // because the back end may be destroyed in between.
  ComPtr<TCoreWebView2ExecuteScriptCompletedHandler> handler(
      new TCoreWebView2ExecuteScriptCompletedHandler(FLink, ACompleteEvent, ACallback));
  FWebBrowserWebView2->ExecuteScript(AScript.c_str(), handler.Get());
}


// Borrowed pointers, with no reference added: they are null before the engine is up and must not
// be released by the caller.
void* TVuvWinWebBrowser::NativeEnvironment() { return FWebBrowserEnvironment.Get(); }
// The native browser is the controller, not the view.
void* TVuvWinWebBrowser::NativeBrowser() { return FWebBrowserController.Get(); }
void TVuvWinWebBrowser::GetWebBrowserInstance(ComPtr<IInterface>& AInstance) {
  // Unlike NativeBrowser this gives the caller a counted reference of its own. Whatever AInstance
  // held before is let go, and without a controller it ends up empty.
  AInstance = ComPtr<IInterface>(FWebBrowserController.Get());
}
bool TVuvWinWebBrowser::ReservedQuery() { return false; }
bool TVuvWinWebBrowser::IsFMXBrowser() { return false; }
void TVuvWinWebBrowser::ReservedOperation() {}

String TVuvWinWebBrowser::GetDocumentTitle() {
  return ReadString(FWebBrowserWebView2.Get(), &ICoreWebView2::get_DocumentTitle);
}
bool TVuvWinWebBrowser::GetContainsFullScreenElement() {
  return ReadFlag(FWebBrowserWebView2.Get(), &ICoreWebView2::get_ContainsFullScreenElement);
}
HWND TVuvWinWebBrowser::GetParentWindow() {
  HWND parent = 0;
  // A failed call answers 0 whatever it may have written into parent.
  if (!FWebBrowserController || FAILED(FWebBrowserController->get_ParentWindow(&parent))) return 0;
  return parent;
}
String TVuvWinWebBrowser::GetBrowserVersion() {
  // Needs only the environment, so the version is known before the controller and the view exist.
  return ReadString(FWebBrowserEnvironment.Get(), &ICoreWebView2Environment::get_BrowserVersionString);
}
String TVuvWinWebBrowser::GetUserDataFolder() {
  // Asks the engine which folder it really uses, whereas FullCacheFolderName is the path computed
  // on this side. Empty without an environment or without its seventh interface.
  auto environment = FWebBrowserEnvironment.As<ICoreWebView2Environment7>();
  return ReadString(environment.Get(), &ICoreWebView2Environment7::get_UserDataFolder);
}

