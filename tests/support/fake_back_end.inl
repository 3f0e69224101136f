#pragma once
// Definitions for fake_back_end.h; included from there only.

#include <cstdio>
#include <utility>

#include "browser/control/custom_web_browser.h"
#include "browser/services/platform_services.h"

inline const GUID& FakeInterfaceIID(FakeInterface AInterface) {
  switch (AInterface) {
    case FakeInterface::Ex: return IVuvCustomWebBrowserEx::IID;
    case FakeInterface::Info: return IVuvCustomWebBrowserInfo::IID;
    case FakeInterface::Settings: return IVuvCustomWebBrowserSettings::IID;
    case FakeInterface::Cookies: return IVuvCustomWebBrowserCookies::IID;
    case FakeInterface::Edge: return IVuvCustomWebBrowserEdge::IID;
    case FakeInterface::ContextMenu: return IVuvCustomWebBrowserContextMenu::IID;
    case FakeInterface::Print: return IVuvCustomWebBrowserPrint::IID;
    case FakeInterface::VirtualHosting: return IVuvCustomWebBrowserVirtualHosting::IID;
  }
  return GUID_NULL;
}

inline String FakeCall::Text() const {
  String text = Operation + u"(";
  for (std::size_t i = 0; i < Arguments.size(); ++i) {
    if (i > 0) text += u", ";
    text += Arguments[i];
  }
  return text + u")";
}

// ---------------------------------------------------------------- FakeBackEnd

inline FakeBackEnd::FakeBackEnd(TVuvCustomWebBrowser* AControl, FakeInterfaces AInterfaces)
    : control_(AControl), interfaces_(AInterfaces), alive_(std::make_shared<int>(0)) {}

inline FakeBackEnd::~FakeBackEnd() {
  if (OnDestroy) OnDestroy();
}

inline TVuvWebBrowserDelegate* FakeBackEnd::Delegate() const { return control_; }

inline HRESULT FakeBackEnd::QueryInterface(const GUID& iid, void** object) {
  for (FakeInterface optional : {FakeInterface::Ex, FakeInterface::Info, FakeInterface::Settings,
                                 FakeInterface::Cookies, FakeInterface::Edge, FakeInterface::ContextMenu,
                                 FakeInterface::Print, FakeInterface::VirtualHosting}) {
    if (!interfaces_.Contains(optional) && iid == FakeInterfaceIID(optional)) {
      if (object == nullptr) return E_POINTER;
      *object = nullptr;
      return E_NOINTERFACE;
    }
  }
  return ComImplements::QueryInterface(iid, object);
}

inline std::vector<String> FakeBackEnd::CallTexts() const {
  std::vector<String> texts;
  texts.reserve(calls_.size());
  for (const FakeCall& call : calls_) texts.push_back(call.Text());
  return texts;
}

inline int FakeBackEnd::CallCount(const String& AOperation) const {
  int count = 0;
  for (const FakeCall& call : calls_) {
    if (call.Operation == AOperation) ++count;
  }
  return count;
}

inline const FakeCall* FakeBackEnd::LastCall() const { return calls_.empty() ? nullptr : &calls_.back(); }

inline bool FakeBackEnd::CompleteNextScript(const String& AResultJSON) {
  if (scripts_.empty()) return false;
  // Off the queue first: the callback usually hands the next script in.
  FakeScript script = std::move(scripts_.front());
  scripts_.pop_front();
  if (script.CompleteEvent) script.CompleteEvent(AResultJSON);
  if (script.Callback) script.Callback(this);
  return true;
}

inline String FakeBackEnd::PointerText(const void* AValue) {
  if (AValue == nullptr) return u"nil";
  char text[2 + 2 * sizeof(void*) + 1];
  std::snprintf(text, sizeof text, "%p", AValue);
  return runtime::FromUtf8(text);
}

inline void FakeBackEnd::Record(String AOperation, std::vector<String> AArguments) {
  calls_.push_back({std::move(AOperation), std::move(AArguments)});
}

// IVuvCustomWebBrowser

inline void FakeBackEnd::SetFocus() { Record(u"SetFocus"); }
inline void FakeBackEnd::RemoveFocus() { Record(u"RemoveFocus"); }

inline void FakeBackEnd::SetUserAgent(const String& AValue) {
  Record(u"SetUserAgent", {AValue});
  State.UserAgent = AValue;
}

inline void FakeBackEnd::SetURL(const String& AValue) {
  Record(u"SetURL", {AValue});
  State.URL = AValue;
}

inline void FakeBackEnd::SetExternalBrowser(bool AValue) {
  Record(u"SetExternalBrowser", {BoolText(AValue)});
  State.ExternalBrowser = AValue;
}

inline void FakeBackEnd::SetEnableContextMenu(bool AValue) {
  Record(u"SetEnableContextMenu", {BoolText(AValue)});
  State.EnableContextMenu = AValue;
}

inline void FakeBackEnd::SetEnableShowDebugConsole(bool AValue) {
  Record(u"SetEnableShowDebugConsole", {BoolText(AValue)});
  State.EnableShowDebugConsole = AValue;
}

inline void FakeBackEnd::SetEnableAcceleratorKeys(bool AValue) {
  Record(u"SetEnableAcceleratorKeys", {BoolText(AValue)});
  State.EnableAcceleratorKeys = AValue;
}

inline void FakeBackEnd::SetCacheFolderName(const String& AValue) {
  Record(u"SetCacheFolderName", {AValue});
  State.CacheFolderName = AValue;
}

inline void FakeBackEnd::SetAutoClearCache(bool AValue) {
  Record(u"SetAutoClearCache", {BoolText(AValue)});
  State.AutoClearCache = AValue;
}

inline void FakeBackEnd::SetCacheFolder(const String& AValue) {
  Record(u"SetCacheFolder", {AValue});
  State.CacheFolder = AValue;
}

inline void FakeBackEnd::Navigate(const String& AURL) { Record(u"Navigate", {AURL}); }
inline void FakeBackEnd::Navigate() { Record(u"Navigate"); }
inline void FakeBackEnd::LoadHTML(const String& AHTML) { Record(u"LoadHTML", {AHTML}); }
inline void FakeBackEnd::LoadFile(const String& AFile) { Record(u"LoadFile", {AFile}); }
inline void FakeBackEnd::GoForward() { Record(u"GoForward"); }
inline void FakeBackEnd::GoBack() { Record(u"GoBack"); }
inline void FakeBackEnd::Reload() { Record(u"Reload"); }
inline void FakeBackEnd::CloseForm() { Record(u"CloseForm"); }
inline void FakeBackEnd::StopLoading() { Record(u"StopLoading"); }

inline void FakeBackEnd::AddBridge(const String& ABridgeName, TObject* ABridgeObject) {
  Record(u"AddBridge", {ABridgeName, PointerText(ABridgeObject)});
}

inline void FakeBackEnd::RemoveBridge(const String& ABridgeName) { Record(u"RemoveBridge", {ABridgeName}); }
inline void FakeBackEnd::UpdateBounds() { Record(u"UpdateBounds"); }
inline void FakeBackEnd::CaptureScreenShot() { Record(u"CaptureScreenShot"); }
inline void FakeBackEnd::UpdateVisible() { Record(u"UpdateVisible"); }
inline void FakeBackEnd::UpdateEnabled() { Record(u"UpdateEnabled"); }
inline void FakeBackEnd::BeforeChangeParent() { Record(u"BeforeChangeParent"); }
inline void FakeBackEnd::Initialize() { Record(u"Initialize"); }
inline void FakeBackEnd::DeInitialize() { Record(u"DeInitialize"); }
inline void FakeBackEnd::ClearCache() { Record(u"ClearCache"); }
inline void FakeBackEnd::ShowDebugConsole() { Record(u"ShowDebugConsole"); }

inline String FakeBackEnd::GetUserAgent() {
  Record(u"GetUserAgent");
  return State.UserAgent;
}

inline String FakeBackEnd::GetURL() {
  Record(u"GetURL");
  return State.URL;
}

inline bool FakeBackEnd::GetExternalBrowser() {
  Record(u"GetExternalBrowser");
  return State.ExternalBrowser;
}

inline bool FakeBackEnd::GetEnableContextMenu() {
  Record(u"GetEnableContextMenu");
  return State.EnableContextMenu;
}

inline bool FakeBackEnd::GetEnableShowDebugConsole() {
  Record(u"GetEnableShowDebugConsole");
  return State.EnableShowDebugConsole;
}

inline bool FakeBackEnd::GetEnableAcceleratorKeys() {
  Record(u"GetEnableAcceleratorKeys");
  return State.EnableAcceleratorKeys;
}

inline void FakeBackEnd::ExecuteJavaScript(const String& AScript, const TVuvWebBrowserJavaScriptCompleteEvent& ACompleteEvent,
                                    const TNotifyEvent& ACallback) {
  Record(u"ExecuteJavaScript", {AScript, AssignedText(static_cast<bool>(ACompleteEvent)),
                                AssignedText(static_cast<bool>(ACallback))});
  scripts_.push_back({AScript, ACompleteEvent, ACallback});
}

inline void* FakeBackEnd::NativeEnvironment() {
  Record(u"NativeEnvironment");
  return State.NativeEnvironment;
}

inline void* FakeBackEnd::NativeBrowser() {
  Record(u"NativeBrowser");
  return State.NativeBrowser;
}

inline void FakeBackEnd::GetWebBrowserInstance(ComPtr<IInterface>& AInstance) {
  Record(u"GetWebBrowserInstance");
  AInstance = State.WebBrowserInstance;
}

inline bool FakeBackEnd::CanGoBack() {
  Record(u"CanGoBack");
  return State.CanGoBack;
}

inline bool FakeBackEnd::CanGoForward() {
  Record(u"CanGoForward");
  return State.CanGoForward;
}

inline bool FakeBackEnd::ReservedQuery() {
  Record(u"ReservedQuery");
  return State.ReservedQuery;
}

inline bool FakeBackEnd::IsFMXBrowser() {
  Record(u"IsFMXBrowser");
  return State.IsFMXBrowser;
}

inline String FakeBackEnd::GetCacheFolderName() {
  Record(u"GetCacheFolderName");
  return State.CacheFolderName;
}

inline bool FakeBackEnd::GetAutoClearCache() {
  Record(u"GetAutoClearCache");
  return State.AutoClearCache;
}

inline String FakeBackEnd::GetCacheFolder() {
  Record(u"GetCacheFolder");
  return State.CacheFolder;
}

inline void FakeBackEnd::ReservedOperation() { Record(u"ReservedOperation"); }

// IVuvCustomWebBrowserEx

inline void FakeBackEnd::OpenTaskManager() { Record(u"OpenTaskManager"); }

inline void FakeBackEnd::NavigateWithData(const String& AURI, const String& AMethod, const String& ABody,
                                   TStrings* AHeaders) {
  Record(u"NavigateWithData", {AURI, AMethod, ABody, PointerText(AHeaders)});
}

inline void FakeBackEnd::NavigateWithData(const String& AURI, const String& AMethod, TStream* ABodyStream,
                                   TStrings* AHeaders) {
  Record(u"NavigateWithData", {AURI, AMethod, PointerText(ABodyStream), PointerText(AHeaders)});
}

// IVuvCustomWebBrowserInfo

inline String FakeBackEnd::GetDocumentTitle() {
  Record(u"GetDocumentTitle");
  return State.DocumentTitle;
}

inline bool FakeBackEnd::GetContainsFullScreenElement() {
  Record(u"GetContainsFullScreenElement");
  return State.ContainsFullScreenElement;
}

inline HWND FakeBackEnd::GetParentWindow() {
  Record(u"GetParentWindow");
  return State.ParentWindow;
}

inline String FakeBackEnd::GetBrowserVersion() {
  Record(u"GetBrowserVersion");
  return State.BrowserVersion;
}

inline String FakeBackEnd::GetUserDataFolder() {
  Record(u"GetUserDataFolder");
  return State.UserDataFolder;
}

// IVuvCustomWebBrowserSettings

inline bool FakeBackEnd::GetEnableScript() {
  Record(u"GetEnableScript");
  return State.EnableScript;
}

inline void FakeBackEnd::SetEnableScript(bool AValue) {
  Record(u"SetEnableScript", {BoolText(AValue)});
  State.EnableScript = AValue;
}

inline bool FakeBackEnd::GetAllowExternalDrop() {
  Record(u"GetAllowExternalDrop");
  return State.AllowExternalDrop;
}

inline void FakeBackEnd::SetAllowExternalDrop(bool AValue) {
  Record(u"SetAllowExternalDrop", {BoolText(AValue)});
  State.AllowExternalDrop = AValue;
}

// IVuvCustomWebBrowserCookies

inline void FakeBackEnd::GetCookies(const String& AURI) { Record(u"GetCookies", {AURI}); }
inline void FakeBackEnd::AddCookie(const TVuvWebBrowserCookie& ACookie) {
  Record(u"AddCookie", {ACookie.Name, ACookie.Domain, ACookie.Path});
  State.LastCookie = ACookie;
}
inline void FakeBackEnd::DeleteAllCookies() { Record(u"DeleteAllCookies"); }

inline void FakeBackEnd::DeleteCookie(const String& AName, const String& ADomain, const String& APath) {
  Record(u"DeleteCookie", {AName, ADomain, APath});
}

// IVuvCustomWebBrowserEdge

inline void FakeBackEnd::SubscribeDevtools(const String& AEventName) { Record(u"SubscribeDevtools", {AEventName}); }

inline void FakeBackEnd::CallDevToolsProtocolMethod(const String& AMethodName, const String& AParametersAsJSON) {
  Record(u"CallDevToolsProtocolMethod", {AMethodName, AParametersAsJSON});
}

inline void FakeBackEnd::EnableDevToolsDomain(const String& AEventName, const String& AParametersAsJSON) {
  Record(u"EnableDevToolsDomain", {AEventName, AParametersAsJSON});
}

inline void FakeBackEnd::DisableDevToolsDomain(const String& AEventName) { Record(u"DisableDevToolsDomain", {AEventName}); }
inline void FakeBackEnd::SubscribeConsoleEvents() { Record(u"SubscribeConsoleEvents"); }

inline void FakeBackEnd::CancelDownload(TVuvWebBrowserDownload* ADownload) {
  Record(u"CancelDownload", {PointerText(ADownload)});
}

inline void FakeBackEnd::PauseDownload(TVuvWebBrowserDownload* ADownload) {
  Record(u"PauseDownload", {PointerText(ADownload)});
}

inline void FakeBackEnd::ResumeDownload(TVuvWebBrowserDownload* ADownload) {
  Record(u"ResumeDownload", {PointerText(ADownload)});
}

// IVuvCustomWebBrowserPrint

inline void FakeBackEnd::ShowPrintUI() { Record(u"ShowPrintUI"); }
inline void FakeBackEnd::Print() { Record(u"Print"); }

inline String FakeBackEnd::KeepPrintSettings(const TVuvWebBrowserPrintSettings& APrintSettings) {
  State.LastPrintSettings = APrintSettings;
  return u"settings";
}

inline void FakeBackEnd::Print(const TVuvWebBrowserPrintSettings& APrintSettings) {
  Record(u"Print", {KeepPrintSettings(APrintSettings)});
}

inline void FakeBackEnd::PrintToPDFStream(const TVuvWebBrowserPrintSettings& APrintSettings) {
  Record(u"PrintToPDFStream", {KeepPrintSettings(APrintSettings)});
}

inline void FakeBackEnd::PrintToPDFStream() { Record(u"PrintToPDFStream"); }

inline void FakeBackEnd::PrintToPDF(const String& AFileName, const TVuvWebBrowserPrintSettings& APrintSettings) {
  Record(u"PrintToPDF", {AFileName, KeepPrintSettings(APrintSettings)});
}

inline void FakeBackEnd::PrintToPDF(const String& AFileName) { Record(u"PrintToPDF", {AFileName}); }

// IVuvCustomWebBrowserVirtualHosting

inline void FakeBackEnd::SetVirtualHostNameToFolderMapping(const String& AHostName, const String& AFolderPath,
                                                    TVuvWebBrowserHostResourceAccessKind AAccessKind) {
  Record(u"SetVirtualHostNameToFolderMapping",
         {AHostName, AFolderPath, runtime::IntToStr(static_cast<int>(AAccessKind))});
}

inline void FakeBackEnd::ClearVirtualHostNameToFolderMapping(const String& AHostName) {
  Record(u"ClearVirtualHostNameToFolderMapping", {AHostName});
}

// --------------------------------------------------------- FakeFactoryService

inline FakeFactoryService::FakeFactoryService(FakeInterfaces AInterfaces) : interfaces_(AInterfaces) {}

inline FakeBackEnd* FakeFactoryService::Created(int AIndex) const {
  const Creation& creation = created_.at(static_cast<std::size_t>(AIndex));
  return creation.Alive.expired() ? nullptr : creation.BackEnd;
}

inline ComPtr<IVuvCustomWebBrowser> FakeFactoryService::DoCreateWebBrowser(TVuvCustomWebBrowser* AValue) {
  if (createNothing_) return nullptr;
  auto* backEnd = new FakeBackEnd(AValue, interfaces_);
  created_.push_back({backEnd, backEnd->AliveToken()});
  return ComPtr<IVuvCustomWebBrowser>(backEnd);
}

// ----------------------------------------------------------- ScopedFakeService

inline ScopedFakeService::ScopedFakeService(FakeInterfaces AInterfaces)
    : factory_(new FakeFactoryService(AInterfaces)), service_(factory_) {
  TVuvWebBrowserPlatformServices* registry = TVuvWebBrowserPlatformServices::Current();
  if (registry == nullptr) return;
  registry->SupportsPlatformService(IVuvWebBrowserService::IID, previous_);
  registry->RemovePlatformService(IVuvWebBrowserService::IID);
  registry->AddPlatformService(IVuvWebBrowserService::IID, service_);
}

inline ScopedFakeService::~ScopedFakeService() {
  TVuvWebBrowserPlatformServices* registry = TVuvWebBrowserPlatformServices::Current();
  if (registry == nullptr) return;
  if (registry->GetPlatformService<IVuvWebBrowserService>() == service_) {
    registry->RemovePlatformService(IVuvWebBrowserService::IID);
    if (previous_) registry->AddPlatformService(IVuvWebBrowserService::IID, previous_);
  }
}
