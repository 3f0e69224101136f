// The engine's public interfaces: identities, version chains and loader exports.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/public/webview2.h"
#include "runtime/com/task_memory.h"

namespace {

// Pairs an identity with its name, so that a failed check can say which interfaces are involved
// instead of showing bare GUIDs.
struct NamedIid {
  // Points at a string literal, so copies of an entry share the text and nobody has to free it.
  const char* name;
  GUID iid;
};

// Every interface of the engine's public header.
const std::vector<NamedIid>& AllInterfaces() {
  // Built on first use and shared from then on. Callers get a const reference, so a test that
  // needs another order sorts its own copy. The rows are written by hand: the identity test covers
  // a new interface only once it has a row here.
  static const std::vector<NamedIid> table = {
    {"ICoreWebView2", ICoreWebView2::IID},
    {"ICoreWebView2AcceleratorKeyPressedEventArgs", ICoreWebView2AcceleratorKeyPressedEventArgs::IID},
    {"ICoreWebView2AcceleratorKeyPressedEventHandler", ICoreWebView2AcceleratorKeyPressedEventHandler::IID},
    {"ICoreWebView2BytesReceivedChangedEventHandler", ICoreWebView2BytesReceivedChangedEventHandler::IID},
    {"ICoreWebView2CallDevToolsProtocolMethodCompletedHandler", ICoreWebView2CallDevToolsProtocolMethodCompletedHandler::IID},
    {"ICoreWebView2CapturePreviewCompletedHandler", ICoreWebView2CapturePreviewCompletedHandler::IID},
    {"ICoreWebView2ContainsFullScreenElementChangedEventHandler", ICoreWebView2ContainsFullScreenElementChangedEventHandler::IID},
    {"ICoreWebView2ContentLoadingEventArgs", ICoreWebView2ContentLoadingEventArgs::IID},
    {"ICoreWebView2ContentLoadingEventHandler", ICoreWebView2ContentLoadingEventHandler::IID},
    {"ICoreWebView2ContextMenuItem", ICoreWebView2ContextMenuItem::IID},
    {"ICoreWebView2ContextMenuItemCollection", ICoreWebView2ContextMenuItemCollection::IID},
    {"ICoreWebView2ContextMenuRequestedEventArgs", ICoreWebView2ContextMenuRequestedEventArgs::IID},
    {"ICoreWebView2ContextMenuRequestedEventHandler", ICoreWebView2ContextMenuRequestedEventHandler::IID},
    {"ICoreWebView2ContextMenuTarget", ICoreWebView2ContextMenuTarget::IID},
    {"ICoreWebView2Controller", ICoreWebView2Controller::IID},
    {"ICoreWebView2Controller4", ICoreWebView2Controller4::IID},
    {"ICoreWebView2Cookie", ICoreWebView2Cookie::IID},
    {"ICoreWebView2CookieList", ICoreWebView2CookieList::IID},
    {"ICoreWebView2CookieManager", ICoreWebView2CookieManager::IID},
    {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler", ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::IID},
    {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler", ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::IID},
    {"ICoreWebView2CustomItemSelectedEventHandler", ICoreWebView2CustomItemSelectedEventHandler::IID},
    {"ICoreWebView2Deferral", ICoreWebView2Deferral::IID},
    {"ICoreWebView2DOMContentLoadedEventArgs", ICoreWebView2DOMContentLoadedEventArgs::IID},
    {"ICoreWebView2DOMContentLoadedEventHandler", ICoreWebView2DOMContentLoadedEventHandler::IID},
    {"ICoreWebView2DevToolsProtocolEventReceivedEventArgs", ICoreWebView2DevToolsProtocolEventReceivedEventArgs::IID},
    {"ICoreWebView2DevToolsProtocolEventReceivedEventHandler", ICoreWebView2DevToolsProtocolEventReceivedEventHandler::IID},
    {"ICoreWebView2DevToolsProtocolEventReceiver", ICoreWebView2DevToolsProtocolEventReceiver::IID},
    {"ICoreWebView2DocumentTitleChangedEventHandler", ICoreWebView2DocumentTitleChangedEventHandler::IID},
    {"ICoreWebView2DownloadOperation", ICoreWebView2DownloadOperation::IID},
    {"ICoreWebView2DownloadStartingEventArgs", ICoreWebView2DownloadStartingEventArgs::IID},
    {"ICoreWebView2DownloadStartingEventHandler", ICoreWebView2DownloadStartingEventHandler::IID},
    {"ICoreWebView2Environment", ICoreWebView2Environment::IID},
    {"ICoreWebView2Environment2", ICoreWebView2Environment2::IID},
    {"ICoreWebView2Environment6", ICoreWebView2Environment6::IID},
    {"ICoreWebView2Environment7", ICoreWebView2Environment7::IID},
    {"ICoreWebView2Environment9", ICoreWebView2Environment9::IID},
    {"ICoreWebView2EnvironmentOptions", ICoreWebView2EnvironmentOptions::IID},
    {"ICoreWebView2EstimatedEndTimeChangedEventHandler", ICoreWebView2EstimatedEndTimeChangedEventHandler::IID},
    {"ICoreWebView2ExecuteScriptCompletedHandler", ICoreWebView2ExecuteScriptCompletedHandler::IID},
    {"ICoreWebView2FocusChangedEventHandler", ICoreWebView2FocusChangedEventHandler::IID},
    {"ICoreWebView2FrameNavigationCompletedEventHandler", ICoreWebView2FrameNavigationCompletedEventHandler::IID},
    {"ICoreWebView2FrameNavigationStartingEventHandler", ICoreWebView2FrameNavigationStartingEventHandler::IID},
    {"ICoreWebView2GetCookiesCompletedHandler", ICoreWebView2GetCookiesCompletedHandler::IID},
    {"ICoreWebView2HistoryChangedEventHandler", ICoreWebView2HistoryChangedEventHandler::IID},
    {"ICoreWebView2HttpRequestHeaders", ICoreWebView2HttpRequestHeaders::IID},
    {"ICoreWebView2NavigationCompletedEventArgs", ICoreWebView2NavigationCompletedEventArgs::IID},
    {"ICoreWebView2NavigationCompletedEventHandler", ICoreWebView2NavigationCompletedEventHandler::IID},
    {"ICoreWebView2NavigationStartingEventArgs", ICoreWebView2NavigationStartingEventArgs::IID},
    {"ICoreWebView2NavigationStartingEventHandler", ICoreWebView2NavigationStartingEventHandler::IID},
    {"ICoreWebView2NewWindowRequestedEventArgs", ICoreWebView2NewWindowRequestedEventArgs::IID},
    {"ICoreWebView2NewWindowRequestedEventHandler", ICoreWebView2NewWindowRequestedEventHandler::IID},
    {"ICoreWebView2PermissionRequestedEventArgs", ICoreWebView2PermissionRequestedEventArgs::IID},
    {"ICoreWebView2PermissionRequestedEventHandler", ICoreWebView2PermissionRequestedEventHandler::IID},
    {"ICoreWebView2PrintCompletedHandler", ICoreWebView2PrintCompletedHandler::IID},
    {"ICoreWebView2PrintSettings", ICoreWebView2PrintSettings::IID},
    {"ICoreWebView2PrintToPdfCompletedHandler", ICoreWebView2PrintToPdfCompletedHandler::IID},
    {"ICoreWebView2PrintToPdfStreamCompletedHandler", ICoreWebView2PrintToPdfStreamCompletedHandler::IID},
    {"ICoreWebView2ProcessFailedEventArgs", ICoreWebView2ProcessFailedEventArgs::IID},
    {"ICoreWebView2ProcessFailedEventHandler", ICoreWebView2ProcessFailedEventHandler::IID},
    {"ICoreWebView2ScriptDialogOpeningEventArgs", ICoreWebView2ScriptDialogOpeningEventArgs::IID},
    {"ICoreWebView2ScriptDialogOpeningEventHandler", ICoreWebView2ScriptDialogOpeningEventHandler::IID},
    {"ICoreWebView2Settings", ICoreWebView2Settings::IID},
    {"ICoreWebView2Settings2", ICoreWebView2Settings2::IID},
    {"ICoreWebView2SourceChangedEventArgs", ICoreWebView2SourceChangedEventArgs::IID},
    {"ICoreWebView2SourceChangedEventHandler", ICoreWebView2SourceChangedEventHandler::IID},
    {"ICoreWebView2StateChangedEventHandler", ICoreWebView2StateChangedEventHandler::IID},
    {"ICoreWebView2WebMessageReceivedEventArgs", ICoreWebView2WebMessageReceivedEventArgs::IID},
    {"ICoreWebView2WebMessageReceivedEventHandler", ICoreWebView2WebMessageReceivedEventHandler::IID},
    {"ICoreWebView2HttpResponseHeaders", ICoreWebView2HttpResponseHeaders::IID},
    {"ICoreWebView2WebResourceRequest", ICoreWebView2WebResourceRequest::IID},
    {"ICoreWebView2WebResourceResponse", ICoreWebView2WebResourceResponse::IID},
    {"ICoreWebView2WebResourceRequestedEventArgs", ICoreWebView2WebResourceRequestedEventArgs::IID},
    {"ICoreWebView2WebResourceRequestedEventHandler", ICoreWebView2WebResourceRequestedEventHandler::IID},
    {"ICoreWebView2WindowCloseRequestedEventHandler", ICoreWebView2WindowCloseRequestedEventHandler::IID},
    {"ICoreWebView2ZoomFactorChangedEventHandler", ICoreWebView2ZoomFactorChangedEventHandler::IID},
    {"ICoreWebView2_11", ICoreWebView2_11::IID},
    {"ICoreWebView2_16", ICoreWebView2_16::IID},
    {"ICoreWebView2_2", ICoreWebView2_2::IID},
    {"ICoreWebView2_3", ICoreWebView2_3::IID},
    {"ICoreWebView2_4", ICoreWebView2_4::IID},
    {"ICoreWebView2_6", ICoreWebView2_6::IID},
    {"ICoreWebView2_7", ICoreWebView2_7::IID},
  };
  return table;
}

// The web view's versions form one chain: the newest answers for all the
// others, whatever order a host queries them in.
static_assert(runtime::InterfaceMatches<ICoreWebView2_16>(ICoreWebView2_11::IID));
// Each version is asserted on its own, so a link lost in the middle of the chain stops the build
// at the line that names the version it cost.
static_assert(runtime::InterfaceMatches<ICoreWebView2_16>(ICoreWebView2_7::IID));
static_assert(runtime::InterfaceMatches<ICoreWebView2_16>(ICoreWebView2_6::IID));
static_assert(runtime::InterfaceMatches<ICoreWebView2_16>(ICoreWebView2_4::IID));
static_assert(runtime::InterfaceMatches<ICoreWebView2_16>(ICoreWebView2_3::IID));
static_assert(runtime::InterfaceMatches<ICoreWebView2_16>(ICoreWebView2_2::IID));
static_assert(runtime::InterfaceMatches<ICoreWebView2_16>(ICoreWebView2::IID));
// The controller and the settings have chains of their own, separate from the web view's, and the
// later version has to answer for the earlier one there too.
static_assert(runtime::InterfaceMatches<ICoreWebView2Controller4>(ICoreWebView2Controller::IID));
static_assert(runtime::InterfaceMatches<ICoreWebView2Settings2>(ICoreWebView2Settings::IID));
// The chain runs one way only. If an older version claimed a newer identity, a caller would get a
// pointer whose method table lacks the newer methods and would call past its end.
static_assert(!runtime::InterfaceMatches<ICoreWebView2_2>(ICoreWebView2_3::IID));

// The loader's entry points have the shapes a host casts GetProcAddress to.
static_assert(std::is_same_v<CreateCoreWebView2EnvironmentWithOptionsFunc,
                             HRESULT (*)(LPCWSTR, LPCWSTR, ICoreWebView2EnvironmentOptions*,
                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)>);
// A host casts an untyped address to this type, so the compiler cannot notice at the call that a
// parameter has changed. Fixing the whole signature here turns such a change into a build error.
static_assert(std::is_same_v<GetAvailableCoreWebView2BrowserVersionStringFunc,
                             HRESULT (*)(LPCWSTR, LPWSTR*)>);

// Finds duplicates by sorting a copy by identity, which puts equal values side by side, so
// comparing each entry with the one before it is enough to cover all pairs. With identities C, A,
// B, A the sorted order is A, A, B, C, and the check at index 1 fails.
TEST(EngineInterfaces, EveryInterfaceHasItsOwnIdentity) {
  std::vector<NamedIid> sorted = AllInterfaces();
  // Which order the comparison gives does not matter, only that it is a strict ordering that makes
  // equal identities neighbours.
  std::sort(sorted.begin(), sorted.end(), [](const NamedIid& a, const NamedIid& b) { return a.iid < b.iid; });
  // Starts at 1 because each step looks back by one entry.
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    // Both names are printed, because a copied identity always involves two rows and the test
    // cannot tell which of them is the wrong one.
    EXPECT_NE(sorted[i - 1].iid, sorted[i].iid) << sorted[i - 1].name << " and " << sorted[i].name;
  }
  for (const NamedIid& entry : sorted) {
    // COM objects answer for IUnknown, so an interface that shared its identity would seem to be
    // supported by objects that do not implement it.
    EXPECT_NE(entry.iid, IUnknown::IID) << entry.name;
    // The neighbour check alone would miss a single null identity, since one such entry is still
    // unique.
    EXPECT_NE(entry.iid, GUID_NULL) << entry.name;
  }
}

// Pins one identity as literal text. The uniqueness test would still pass if this value were
// changed to another unused one, but a host built with the old value could then no longer query
// the interface.
TEST(EngineInterfaces, SecondWebViewVersionHasTheFixedIdentity) {
  EXPECT_EQ(GUIDToUtf8String(ICoreWebView2_2::IID), "{9E8F0CF8-E670-4B5E-B2BC-73E061E3184C}");
}

// A minimal environment of the newest version, as an engine would implement it.
class TestEnvironment : public runtime::ComObject<ICoreWebView2Environment9> {
 public:
  // The creation methods are here because the class must override them to be instantiable. The
  // environment test calls none of them, and their out parameters are left untouched.
  HRESULT CreateCoreWebView2Controller(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
    return E_NOTIMPL;
  }
  // The caller receives its own copy in task memory and has to release it with CoTaskMemFree.
  HRESULT get_BrowserVersionString(LPWSTR* versionInfo) override { return CopyOut(u"156.0.0.0", versionInfo); }
  HRESULT CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, ICoreWebView2WebResourceResponse**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR, ICoreWebView2WebResourceRequest**) override {
    return E_NOTIMPL;
  }
  HRESULT CreatePrintSettings(ICoreWebView2PrintSettings**) override { return E_NOTIMPL; }
  // Belongs to a later version than the browser version getter, so calling both through one
  // pointer covers an added method as well as an inherited one.
  HRESULT get_UserDataFolder(LPWSTR* value) override { return CopyOut(u"/tmp/profile", value); }
  HRESULT CreateContextMenuItem(LPCWSTR, IStream*, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND,
                                ICoreWebView2ContextMenuItem**) override {
    return E_NOTIMPL;
  }

 private:
  // Hands out a string by the COM convention: a new task-memory block that the caller owns. The
  // out pointer is written as the last step, so on either error the caller's variable keeps its
  // old value and there is nothing to free.
  static HRESULT CopyOut(std::u16string_view text, LPWSTR* out) {
    // Checked before the allocation, so that this early return cannot leak a block.
    if (out == nullptr) return E_POINTER;
    // CoTaskMemAlloc counts bytes, hence the multiplication, and one unit is added for the
    // terminator. For "/tmp/profile", which has 12 characters, room for 13 units is requested.
    auto* buffer = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (buffer == nullptr) return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), buffer);
    // A string view carries a length and need not be followed by a zero, so the terminator is
    // written here and not copied from the text.
    buffer[text.size()] = u'\0';
    *out = buffer;
    return S_OK;
  }
};

// Starts from the oldest interface, the type in which a creation handler receives its environment,
// and reaches the later versions by query. It then calls through one of them and checks that the
// strings handed out leave no task memory behind.
TEST(EngineInterfaces, NewestEnvironmentAnswersForEveryEarlierVersion) {
  ComPtr<ICoreWebView2Environment> environment(new TestEnvironment);

  EXPECT_TRUE(environment.As<ICoreWebView2Environment2>());
  EXPECT_TRUE(environment.As<ICoreWebView2Environment6>());
  EXPECT_TRUE(environment.As<ICoreWebView2Environment9>());
  // An unrelated interface must be refused; otherwise the positive answers above could come from
  // an object that agrees to every query.
  EXPECT_FALSE(environment.As<ICoreWebView2Controller>());

  // A version reached by query calls into the same object.
  const ComPtr<ICoreWebView2Environment7> seventh = environment.As<ICoreWebView2Environment7>();
  // Stops the test on failure, since the calls below go through this pointer.
  ASSERT_TRUE(seventh);
  // Taken as a baseline and not assumed to be zero, because other code in the process may hold
  // task memory at this point.
  const long outstanding = runtime::CoTaskMemOutstanding();
  LPWSTR folder = nullptr;
  // A failed getter would leave the pointer null, and building a string from null is undefined, so
  // the test must not go on after a failure.
  ASSERT_EQ(seventh->get_UserDataFolder(&folder), S_OK);
  // Copied into a string object so that the characters are compared; two raw pointers would be
  // compared by address.
  EXPECT_EQ(std::u16string(folder), u"/tmp/profile");
  CoTaskMemFree(folder);
  LPWSTR version = nullptr;
  ASSERT_EQ(seventh->get_BrowserVersionString(&version), S_OK);
  EXPECT_EQ(std::u16string(version), u"156.0.0.0");
  CoTaskMemFree(version);
  // Two strings were handed out and both were freed, so the count must be back at the baseline. A
  // getter that allocated one block more than it returned would leave it one higher.
  EXPECT_EQ(runtime::CoTaskMemOutstanding(), outstanding);
}

// The exports a host resolves in the loader library by these exact names.
TEST(EngineInterfaces, LoaderExportNames) {
  // These constants are C strings, so the check compares contents; a plain equality check would
  // compare addresses.
  EXPECT_STREQ(kLoaderLibraryName, "WebView2Loader_x86.dll");
  // GetProcAddress matches names exactly, including case, so a misspelt constant would build
  // without complaint and show up only as a failed lookup at run time.
  EXPECT_STREQ(kCreateCoreWebView2EnvironmentWithOptionsExport, "CreateCoreWebView2EnvironmentWithOptions");
  EXPECT_STREQ(kGetAvailableCoreWebView2BrowserVersionStringExport, "GetAvailableCoreWebView2BrowserVersionString");
}

}  // namespace
