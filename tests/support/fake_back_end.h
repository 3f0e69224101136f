#pragma once
// A recording back end and a factory service that makes them, for tests of
// the control and of anything that talks to a back end.
//
// FakeBackEnd implements the main interface and, chosen per instance, any of
// the optional ones; it answers queries in the order the Edge back end lists
// its interfaces. Every contract call appends a FakeCall to its log. Queries
// answer from State, which the matching setters of the contract also write,
// so a value set through the back end reads back as a running engine would
// give it; tests may set State directly.
//
// Header only (definitions in fake_back_end.inl), so the helper adds no
// compiled part to vuv_test_support and needs no entry in any CMake file.

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "browser/contract/contract.h"
#include "browser/contract/web_browser_delegate.h"
#include "browser/models/cookie.h"
#include "browser/models/print_settings.h"
#include "browser/services/factory_service.h"
#include "vcl/system/object.h"
#include "vcl/system/sets.h"

enum class FakeInterface { Ex, Info, Settings, Cookies, Edge, ContextMenu, Print, VirtualHosting };
using FakeInterfaces = TSet<FakeInterface>;

inline constexpr FakeInterfaces kNoFakeInterfaces{};
inline constexpr FakeInterfaces kAllFakeInterfaces{
    FakeInterface::Ex,          FakeInterface::Info,  FakeInterface::Settings,
    FakeInterface::Cookies,     FakeInterface::Edge,  FakeInterface::ContextMenu,
    FakeInterface::Print,       FakeInterface::VirtualHosting};

// The identity of each optional interface.
const GUID& FakeInterfaceIID(FakeInterface AInterface);

// One contract call: the operation's name and its arguments as text. Strings
// appear as they are, Booleans as "true"/"false", objects and pointers through
// FakeBackEnd::PointerText, callables through FakeBackEnd::AssignedText. A
// cookie appears as its name, domain and path, print settings as "settings"
// (the fake keeps a copy of the last ones of each).
struct FakeCall {
  String Operation;
  std::vector<String> Arguments;

  // "Operation(arg1, arg2)"; "Operation()" without arguments.
  String Text() const;
  friend bool operator==(const FakeCall&, const FakeCall&) = default;
};

// What the queries answer. Defaults are the empty values of a back end
// without an engine.
struct FakeBackEndState {
  String UserAgent;
  String URL;
  bool ExternalBrowser = false;
  bool EnableContextMenu = false;
  bool EnableShowDebugConsole = false;
  bool EnableAcceleratorKeys = false;
  String CacheFolderName;
  bool AutoClearCache = false;
  String CacheFolder;
  void* NativeEnvironment = nullptr;
  void* NativeBrowser = nullptr;
  ComPtr<IInterface> WebBrowserInstance;
  bool CanGoBack = false;
  bool CanGoForward = false;
  bool ReservedQuery = false;
  bool IsFMXBrowser = false;
  // IVuvCustomWebBrowserInfo
  String DocumentTitle;
  bool ContainsFullScreenElement = false;
  HWND ParentWindow = 0;
  String BrowserVersion;
  String UserDataFolder;
  // IVuvCustomWebBrowserSettings
  bool EnableScript = false;
  bool AllowExternalDrop = false;
  // Copies of the last records handed in, for checking their fields.
  std::optional<TVuvWebBrowserCookie> LastCookie;
  std::optional<TVuvWebBrowserPrintSettings> LastPrintSettings;
};

// A script handed to ExecuteJavaScript that has not been completed yet.
struct FakeScript {
  String Script;
  TVuvWebBrowserJavaScriptCompleteEvent CompleteEvent;
  TNotifyEvent Callback;
};

class FakeBackEnd
    : public runtime::ComImplements<TInterfacedObject, IVuvCustomWebBrowserVirtualHosting,
                                    IVuvCustomWebBrowserInfo, IVuvCustomWebBrowserEdge,
                                    IVuvCustomWebBrowserContextMenu, IVuvCustomWebBrowserPrint,
                                    IVuvCustomWebBrowserCookies, IVuvCustomWebBrowserSettings,
                                    IVuvCustomWebBrowserEx, IVuvCustomWebBrowser> {
 public:
  // AControl is only kept, never used; the fake answers the main interface
  // and the optional interfaces in AInterfaces.
  FakeBackEnd(TVuvCustomWebBrowser* AControl, FakeInterfaces AInterfaces);
  ~FakeBackEnd() override;

  HRESULT QueryInterface(const GUID& iid, void** object) override;

  TVuvCustomWebBrowser* Control() const { return control_; }
  // The control's hooks, raised as a real back end raises them; null
  // without a control.
  TVuvWebBrowserDelegate* Delegate() const;
  FakeInterfaces Interfaces() const { return interfaces_; }

  FakeBackEndState State;
  // Runs at the start of the destructor; lets a test act while the back end
  // is being freed.
  std::function<void()> OnDestroy;
  // Expires when the back end is freed; a test can watch it without holding
  // a reference.
  std::weak_ptr<void> AliveToken() const { return alive_; }

  const std::vector<FakeCall>& Calls() const { return calls_; }
  std::vector<String> CallTexts() const;
  int CallCount(const String& AOperation) const;
  // Null when nothing was called.
  const FakeCall* LastCall() const;
  void ClearCalls() { calls_.clear(); }

  int PendingScriptCount() const { return static_cast<int>(scripts_.size()); }
  const FakeScript& PendingScript(int AIndex) const { return scripts_.at(static_cast<std::size_t>(AIndex)); }
  // Completes the oldest pending script as the engine does: its completion
  // callable gets AResultJSON, then its callback runs with this back end as
  // sender. False when no script is pending.
  bool CompleteNextScript(const String& AResultJSON);

  static String BoolText(bool AValue) { return AValue ? u"true" : u"false"; }
  static String AssignedText(bool AAssigned) { return AAssigned ? u"assigned" : u"empty"; }
  // "nil" for null, else the address in hexadecimal.
  static String PointerText(const void* AValue);

  // IVuvCustomWebBrowser
  void SetFocus() override;
  void RemoveFocus() override;
  void SetUserAgent(const String& AValue) override;
  void SetURL(const String& AValue) override;
  void SetExternalBrowser(bool AValue) override;
  void SetEnableContextMenu(bool AValue) override;
  void SetEnableShowDebugConsole(bool AValue) override;
  void SetEnableAcceleratorKeys(bool AValue) override;
  void SetCacheFolderName(const String& AValue) override;
  void SetAutoClearCache(bool AValue) override;
  void SetCacheFolder(const String& AValue) override;
  void Navigate(const String& AURL) override;
  void Navigate() override;
  void LoadHTML(const String& AHTML) override;
  void LoadFile(const String& AFile) override;
  void GoForward() override;
  void GoBack() override;
  void Reload() override;
  void CloseForm() override;
  void StopLoading() override;
  void AddBridge(const String& ABridgeName, TObject* ABridgeObject) override;
  void RemoveBridge(const String& ABridgeName) override;
  void UpdateBounds() override;
  void CaptureScreenShot() override;
  void UpdateVisible() override;
  void UpdateEnabled() override;
  void BeforeChangeParent() override;
  void Initialize() override;
  void DeInitialize() override;
  void ClearCache() override;
  void ShowDebugConsole() override;
  String GetUserAgent() override;
  String GetURL() override;
  bool GetExternalBrowser() override;
  bool GetEnableContextMenu() override;
  bool GetEnableShowDebugConsole() override;
  bool GetEnableAcceleratorKeys() override;
  void ExecuteJavaScript(const String& AScript, const TVuvWebBrowserJavaScriptCompleteEvent& ACompleteEvent,
                         const TNotifyEvent& ACallback) override;
  void* NativeEnvironment() override;
  void* NativeBrowser() override;
  void GetWebBrowserInstance(ComPtr<IInterface>& AInstance) override;
  bool CanGoBack() override;
  bool CanGoForward() override;
  bool ReservedQuery() override;
  bool IsFMXBrowser() override;
  String GetCacheFolderName() override;
  bool GetAutoClearCache() override;
  String GetCacheFolder() override;
  void ReservedOperation() override;

  // IVuvCustomWebBrowserEx
  void OpenTaskManager() override;
  void NavigateWithData(const String& AURI, const String& AMethod, const String& ABody,
                        TStrings* AHeaders) override;
  void NavigateWithData(const String& AURI, const String& AMethod, TStream* ABodyStream,
                        TStrings* AHeaders) override;

  // IVuvCustomWebBrowserInfo
  String GetDocumentTitle() override;
  bool GetContainsFullScreenElement() override;
  HWND GetParentWindow() override;
  String GetBrowserVersion() override;
  String GetUserDataFolder() override;

  // IVuvCustomWebBrowserSettings
  bool GetEnableScript() override;
  void SetEnableScript(bool AValue) override;
  bool GetAllowExternalDrop() override;
  void SetAllowExternalDrop(bool AValue) override;

  // IVuvCustomWebBrowserCookies
  void GetCookies(const String& AURI) override;
  void AddCookie(const TVuvWebBrowserCookie& ACookie) override;
  void DeleteAllCookies() override;
  void DeleteCookie(const String& AName, const String& ADomain, const String& APath) override;

  // IVuvCustomWebBrowserEdge
  void SubscribeDevtools(const String& AEventName) override;
  void CallDevToolsProtocolMethod(const String& AMethodName, const String& AParametersAsJSON) override;
  void EnableDevToolsDomain(const String& AEventName, const String& AParametersAsJSON) override;
  void DisableDevToolsDomain(const String& AEventName) override;
  void SubscribeConsoleEvents() override;
  void CancelDownload(TVuvWebBrowserDownload* ADownload) override;
  void PauseDownload(TVuvWebBrowserDownload* ADownload) override;
  void ResumeDownload(TVuvWebBrowserDownload* ADownload) override;

  // IVuvCustomWebBrowserPrint
  void ShowPrintUI() override;
  void Print() override;
  void Print(const TVuvWebBrowserPrintSettings& APrintSettings) override;
  void PrintToPDFStream(const TVuvWebBrowserPrintSettings& APrintSettings) override;
  void PrintToPDFStream() override;
  void PrintToPDF(const String& AFileName, const TVuvWebBrowserPrintSettings& APrintSettings) override;
  void PrintToPDF(const String& AFileName) override;

  // IVuvCustomWebBrowserVirtualHosting
  void SetVirtualHostNameToFolderMapping(const String& AHostName, const String& AFolderPath,
                                         TVuvWebBrowserHostResourceAccessKind AAccessKind) override;
  void ClearVirtualHostNameToFolderMapping(const String& AHostName) override;

 private:
  void Record(String AOperation, std::vector<String> AArguments = {});
  String KeepPrintSettings(const TVuvWebBrowserPrintSettings& APrintSettings);

  TVuvCustomWebBrowser* control_;
  FakeInterfaces interfaces_;
  std::vector<FakeCall> calls_;
  std::deque<FakeScript> scripts_;
  std::shared_ptr<void> alive_;
};

// A factory service that makes FakeBackEnd objects and remembers each one
// without holding it, so reference counts stay what the control and the
// service's own list make them.
class FakeFactoryService : public TVuvWebBrowserFactoryService {
 public:
  explicit FakeFactoryService(FakeInterfaces AInterfaces = kAllFakeInterfaces);

  // What the back ends created from now on answer besides the main interface.
  void SetInterfaces(FakeInterfaces AInterfaces) { interfaces_ = AInterfaces; }
  // While set, creation answers null, as a factory that cannot make a back end.
  void SetCreateNothing(bool AValue) { createNothing_ = AValue; }

  int CreatedCount() const { return static_cast<int>(created_.size()); }
  // The AIndex-th back end made, or null once it has been freed.
  FakeBackEnd* Created(int AIndex) const;
  bool IsAlive(int AIndex) const { return !created_.at(static_cast<std::size_t>(AIndex)).Alive.expired(); }
  // The service's own list of back ends it still holds.
  const TVuvWebBrowserList& WebBrowsers() const { return *FWebBrowsers; }

  void DeleteCookies() override { ++deleteCookiesCount_; }
  int DeleteCookiesCount() const { return deleteCookiesCount_; }

 protected:
  ComPtr<IVuvCustomWebBrowser> DoCreateWebBrowser(TVuvCustomWebBrowser* AValue) override;

 private:
  struct Creation {
    FakeBackEnd* BackEnd;
    std::weak_ptr<void> Alive;
  };
  FakeInterfaces interfaces_;
  bool createNothing_ = false;
  std::vector<Creation> created_;
  int deleteCookiesCount_ = 0;
};

// Puts a FakeFactoryService into the current registry under the factory
// identity for the life of this object, and puts back whatever service was
// registered there before. Without a registry (after finalization) the
// factory exists but is registered nowhere.
class ScopedFakeService {
 public:
  explicit ScopedFakeService(FakeInterfaces AInterfaces = kAllFakeInterfaces);
  ScopedFakeService(const ScopedFakeService&) = delete;
  ScopedFakeService& operator=(const ScopedFakeService&) = delete;
  ~ScopedFakeService();

  FakeFactoryService& Factory() const { return *factory_; }
  const ComPtr<IVuvWebBrowserService>& Service() const { return service_; }

 private:
  FakeFactoryService* factory_;
  ComPtr<IVuvWebBrowserService> service_;
  ComPtr<IInterface> previous_;
};

#include "tests/support/fake_back_end.inl"
