#include "edge/win_web_browser.h"

#include "browser/control/custom_web_browser.h"
#include "runtime/system/files.h"
#include "vcl/classes/memory_stream.h"
#include "vcl/pack/vuv_utils.h"

VUV_REGISTER_CLASS(TVuvWinWebBrowser) {}

String ProgramBaseName() {
  // The file name with the first occurrence of its extension text removed.
  String name = runtime::ExtractFileName(runtime::ProgramFileName());
  const String extension = runtime::ExtractFileExt(name);
  if (!extension.empty()) {
    const auto at = name.find(extension);
    if (at != String::npos) name.erase(at, extension.size());
  }
  return name;
}

TVuvWinWebBrowser::TVuvWinWebBrowser(TVuvCustomWebBrowser* AWebControl) : FWebControl(AWebControl) {
  FExternalBrowser = false;
  FEnableAcceleratorKeys = true;
  FCacheFolder = TVuvUtils::AddTrailingBackslash(TVuvUtils::GetTempDirectory() + ProgramBaseName());
  FCacheFolderName = u"EdgeCache";
  FAutoClearCache = true;
  UpdateFullCacheFolderName();
}

TVuvWinWebBrowser::~TVuvWinWebBrowser() {
  FreeAndNil(FImageStream);
  FreeAndNil(FBodyStream);
}

void TVuvWinWebBrowser::UpdateFullCacheFolderName() {
  const String base = FCacheFolder.empty() ? FCacheFolder : TVuvUtils::AddTrailingBackslash(FCacheFolder);
  FFullCacheFolderName = base + (FCacheFolderName.empty() ? ProgramBaseName() : FCacheFolderName);
}

// Focus and visibility: there is no engine view yet to place or focus.
void TVuvWinWebBrowser::SetFocus() {}
void TVuvWinWebBrowser::RemoveFocus() {}
void TVuvWinWebBrowser::UpdateBounds() {}
void TVuvWinWebBrowser::UpdateVisible() {}
void TVuvWinWebBrowser::UpdateEnabled() {}
void TVuvWinWebBrowser::BeforeChangeParent() {}

// Engine life: starting the engine needs the engine loader.
void TVuvWinWebBrowser::Initialize() {}
void TVuvWinWebBrowser::DeInitialize() { FreeAndNil(FBodyStream); }

// Stored values.
void TVuvWinWebBrowser::SetURL(const String& AValue) { FURL = AValue; }
String TVuvWinWebBrowser::GetURL() { return FURL; }
void TVuvWinWebBrowser::SetExternalBrowser(bool AValue) { FExternalBrowser = AValue; }
bool TVuvWinWebBrowser::GetExternalBrowser() { return FExternalBrowser; }
void TVuvWinWebBrowser::SetEnableAcceleratorKeys(bool AValue) { FEnableAcceleratorKeys = AValue; }
bool TVuvWinWebBrowser::GetEnableAcceleratorKeys() { return FEnableAcceleratorKeys; }

void TVuvWinWebBrowser::SetCacheFolderName(const String& AValue) {
  FCacheFolderName = AValue;
  UpdateFullCacheFolderName();
}

void TVuvWinWebBrowser::SetCacheFolder(const String& AValue) {
  FCacheFolder = AValue;
  UpdateFullCacheFolderName();
}

String TVuvWinWebBrowser::GetCacheFolderName() { return FCacheFolderName; }
String TVuvWinWebBrowser::GetCacheFolder() { return FCacheFolder; }
void TVuvWinWebBrowser::SetAutoClearCache(bool AValue) { FAutoClearCache = AValue; }
bool TVuvWinWebBrowser::GetAutoClearCache() { return FAutoClearCache; }

// Engine settings: only the engine holds them, so without it writes are lost
// and reads answer false or empty.
void TVuvWinWebBrowser::SetUserAgent(const String&) {}
String TVuvWinWebBrowser::GetUserAgent() { return String(); }
void TVuvWinWebBrowser::SetEnableContextMenu(bool) {}
bool TVuvWinWebBrowser::GetEnableContextMenu() { return false; }
void TVuvWinWebBrowser::SetEnableShowDebugConsole(bool) {}
bool TVuvWinWebBrowser::GetEnableShowDebugConsole() { return false; }
bool TVuvWinWebBrowser::GetEnableScript() { return false; }
void TVuvWinWebBrowser::SetEnableScript(bool) {}
bool TVuvWinWebBrowser::GetAllowExternalDrop() { return false; }
void TVuvWinWebBrowser::SetAllowExternalDrop(bool) {}

// Navigation before the view exists is dropped.
void TVuvWinWebBrowser::Navigate(const String&) {}
void TVuvWinWebBrowser::Navigate() { Navigate(FURL); }
void TVuvWinWebBrowser::LoadHTML(const String&) {}
void TVuvWinWebBrowser::LoadFile(const String& AFile) { Navigate(AFile); }
void TVuvWinWebBrowser::GoForward() {}
void TVuvWinWebBrowser::GoBack() {}
void TVuvWinWebBrowser::Reload() {}
void TVuvWinWebBrowser::StopLoading() {}
bool TVuvWinWebBrowser::CanGoBack() { return false; }
bool TVuvWinWebBrowser::CanGoForward() { return false; }
void TVuvWinWebBrowser::NavigateWithData(const String&, const String&, const String&, TStrings*) {}
void TVuvWinWebBrowser::NavigateWithData(const String&, const String&, TStream*, TStrings*) {}

void TVuvWinWebBrowser::CloseForm() {
  if (FWebControl) FWebControl->DoCloseForm();
}

void TVuvWinWebBrowser::AddBridge(const String& ABridgeName, TObject*) { FCustomBridge = ABridgeName; }

void TVuvWinWebBrowser::RemoveBridge(const String& ABridgeName) {
  if (ABridgeName == FCustomBridge) FCustomBridge.clear();
}

void TVuvWinWebBrowser::ExecuteJavaScript(const String&, const TVuvWebBrowserJavaScriptCompleteEvent&,
                                          const TNotifyEvent&) {}

void TVuvWinWebBrowser::CaptureScreenShot() {}
void TVuvWinWebBrowser::ClearCache() {}
void TVuvWinWebBrowser::ShowDebugConsole() {}
void TVuvWinWebBrowser::OpenTaskManager() {}

void* TVuvWinWebBrowser::NativeEnvironment() { return nullptr; }
void* TVuvWinWebBrowser::NativeBrowser() { return nullptr; }
void TVuvWinWebBrowser::GetWebBrowserInstance(ComPtr<IInterface>& AInstance) { AInstance.Reset(); }
bool TVuvWinWebBrowser::ReservedQuery() { return false; }
bool TVuvWinWebBrowser::IsFMXBrowser() { return false; }
void TVuvWinWebBrowser::ReservedOperation() {}

String TVuvWinWebBrowser::GetDocumentTitle() { return String(); }
bool TVuvWinWebBrowser::GetContainsFullScreenElement() { return false; }
HWND TVuvWinWebBrowser::GetParentWindow() { return 0; }
String TVuvWinWebBrowser::GetBrowserVersion() { return String(); }
String TVuvWinWebBrowser::GetUserDataFolder() { return String(); }

void TVuvWinWebBrowser::GetCookies(const String&) {}
void TVuvWinWebBrowser::AddCookie(const TVuvWebBrowserCookie&) {}
void TVuvWinWebBrowser::DeleteAllCookies() {}
void TVuvWinWebBrowser::DeleteCookie(const String&, const String&, const String&) {}

void TVuvWinWebBrowser::ShowPrintUI() {}
void TVuvWinWebBrowser::Print() {}
void TVuvWinWebBrowser::Print(const TVuvWebBrowserPrintSettings&) {}
void TVuvWinWebBrowser::PrintToPDFStream(const TVuvWebBrowserPrintSettings&) {}
void TVuvWinWebBrowser::PrintToPDFStream() {}
void TVuvWinWebBrowser::PrintToPDF(const String&, const TVuvWebBrowserPrintSettings&) {}
void TVuvWinWebBrowser::PrintToPDF(const String&) {}

void TVuvWinWebBrowser::SubscribeDevtools(const String&) {}
void TVuvWinWebBrowser::CallDevToolsProtocolMethod(const String&, const String&) {}
void TVuvWinWebBrowser::EnableDevToolsDomain(const String&, const String&) {}
void TVuvWinWebBrowser::DisableDevToolsDomain(const String&) {}
void TVuvWinWebBrowser::SubscribeConsoleEvents() {}
void TVuvWinWebBrowser::CancelDownload(TVuvWebBrowserDownload*) {}
void TVuvWinWebBrowser::PauseDownload(TVuvWebBrowserDownload*) {}
void TVuvWinWebBrowser::ResumeDownload(TVuvWebBrowserDownload*) {}

void TVuvWinWebBrowser::SetVirtualHostNameToFolderMapping(const String&, const String&,
                                                          TVuvWebBrowserHostResourceAccessKind) {}
void TVuvWinWebBrowser::ClearVirtualHostNameToFolderMapping(const String&) {}
