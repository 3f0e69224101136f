// The web view's calls other than navigation (navigation.cpp), its event
// registrations and the test's Raise* functions.

#include "tests/support/fake_engine/web_view.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "runtime/com/memory_stream.h"
#include "runtime/com/automation.h"
#include "tests/support/fake_engine/site.h"
#include "tests/support/fake_engine/web_resource_request.h"

namespace fake_engine {
namespace {

// Callers test for null first, because each call decides for itself which error a null argument
// gives. The UTF-8 result is the form in which the view's lists and the test's taught answers are
// keyed.
std::string Text(LPCWSTR text) { return runtime::ToUtf8(runtime::FromWStr(text)); }

// What the engine would write: a picture of 2x1 pixels, (16, 32, 48) and
// (64, 80, 96), in PNG; stand-ins for the others.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7B, 0x40, 0xE8, 0xDD, 0x00, 0x00, 0x00,
    0x0F, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x10, 0x50, 0x30, 0x70, 0x08, 0x48, 0x00, 0x00, 0x03, 0x87,
    0x01, 0x51, 0x30, 0x79, 0x74, 0xE6, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
// A plain byte array without a terminator, so sizeof is exactly the number of bytes to write.
constexpr unsigned char kJpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xD9};
// A string literal, so the array has a closing null that must not reach the output: sizeof is 16
// but the text is 15 bytes. Streaming it into a file stops at the null by itself, while
// PrintToPdfStream has to subtract one.
constexpr char kPdf[] = "%PDF-1.4\n%%EOF\n";

}  // namespace

// The state is copied to the base and to both helper objects rather than moved, because it is
// needed again in the body. All of them therefore log into one call list.
WebView::WebView(std::shared_ptr<State> shared)
    : FakeObject(shared), settings(new Settings(shared)), cookieManager(new CookieManager(shared)) {
  // A raw pointer without a reference, so the list does not keep the view alive. The destructor
  // must take it out again.
  shared->webViews.push_back(this);
}

WebView::~WebView() {
  // The state is still there at this point, because the base that holds it is destroyed only after
  // this body.
  auto& list = state()->webViews;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Expands to the add and remove pair of one event. The list argument is the member that keeps the
// handlers, and the matching Raise function calls the same member. The log shows the handler as
// "object" or "null" and the token as its number.
#define FAKE_EVENT(Interface, Name, list, Handler)                                                   \
  HRESULT WebView::add_##Name(Handler* handler, EventRegistrationToken* token) {                     \
    return Run(Interface "::add_" #Name, [&] { return list.Add(handler, token); }, handler);         \
  }                                                                                                  \
  HRESULT WebView::remove_##Name(EventRegistrationToken token) {                                     \
    return Run(Interface "::remove_" #Name, [&] { return list.Remove(token); }, token.value);         \
  }
// The first argument becomes part of the logged name, giving
// "ICoreWebView2::add_NavigationStarting". Later events carry the name of a later interface, such
// as "ICoreWebView2_4::add_DownloadStarting", and a test has to use that exact name.
FAKE_EVENT("ICoreWebView2", NavigationStarting, navigationStarting, ICoreWebView2NavigationStartingEventHandler)
FAKE_EVENT("ICoreWebView2", NavigationCompleted, navigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
FAKE_EVENT("ICoreWebView2", ContentLoading, contentLoading, ICoreWebView2ContentLoadingEventHandler)
FAKE_EVENT("ICoreWebView2", ContainsFullScreenElementChanged, containsFullScreenElementChanged,
           ICoreWebView2ContainsFullScreenElementChangedEventHandler)
FAKE_EVENT("ICoreWebView2", DocumentTitleChanged, documentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
FAKE_EVENT("ICoreWebView2", FrameNavigationStarting, frameNavigationStarting,
           ICoreWebView2FrameNavigationStartingEventHandler)
FAKE_EVENT("ICoreWebView2", FrameNavigationCompleted, frameNavigationCompleted,
           ICoreWebView2FrameNavigationCompletedEventHandler)
FAKE_EVENT("ICoreWebView2", HistoryChanged, historyChanged, ICoreWebView2HistoryChangedEventHandler)
FAKE_EVENT("ICoreWebView2", NewWindowRequested, newWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
FAKE_EVENT("ICoreWebView2", PermissionRequested, permissionRequested, ICoreWebView2PermissionRequestedEventHandler)
FAKE_EVENT("ICoreWebView2", ProcessFailed, processFailed, ICoreWebView2ProcessFailedEventHandler)
FAKE_EVENT("ICoreWebView2", ScriptDialogOpening, scriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)
FAKE_EVENT("ICoreWebView2", SourceChanged, sourceChanged, ICoreWebView2SourceChangedEventHandler)
FAKE_EVENT("ICoreWebView2", WebMessageReceived, webMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
FAKE_EVENT("ICoreWebView2", WebResourceRequested, webResourceRequested,
           ICoreWebView2WebResourceRequestedEventHandler)
FAKE_EVENT("ICoreWebView2", WindowCloseRequested, windowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
FAKE_EVENT("ICoreWebView2_2", DOMContentLoaded, domContentLoaded, ICoreWebView2DOMContentLoadedEventHandler)
FAKE_EVENT("ICoreWebView2_4", DownloadStarting, downloadStarting, ICoreWebView2DownloadStartingEventHandler)
FAKE_EVENT("ICoreWebView2_11", ContextMenuRequested, contextMenuRequested,
           ICoreWebView2ContextMenuRequestedEventHandler)
#undef FAKE_EVENT

HRESULT WebView::get_Settings(ICoreWebView2Settings** value) {
  // The same settings object is handed out each time, so a value put through one pointer shows
  // through another. OutObject needs a ComPtr of the exact interface type, hence the wrapping, and
  // the caller receives a reference of its own to release.
  return Run("ICoreWebView2::get_Settings",
             [&] { return OutObject(value, ComPtr<ICoreWebView2Settings>(settings.Get())); });
}

HRESULT WebView::get_Source(LPWSTR* value) {
  return Run("ICoreWebView2::get_Source", [&] { return OutText(value, source); });
}

HRESULT WebView::get_CanGoBack(BOOL* value) {
  // historyIndex is the current entry's position in history, so any index above 0 has an entry
  // before it.
  return Run("ICoreWebView2::get_CanGoBack", [&] { return Out(value, historyIndex > 0 ? TRUE : FALSE); });
}

HRESULT WebView::get_CanGoForward(BOOL* value) {
  return Run("ICoreWebView2::get_CanGoForward", [&] {
    // With three entries, index 0 gives 1 < 3, so TRUE, and index 2 gives 3 < 3, so FALSE. The
    // cast keeps the comparison signed; against an unsigned size a negative index could turn into
    // a huge number.
    return Out(value, historyIndex + 1 < static_cast<int>(history.size()) ? TRUE : FALSE);
  });
}

HRESULT WebView::get_DocumentTitle(LPWSTR* value) {
  return Run("ICoreWebView2::get_DocumentTitle", [&] { return OutText(value, title); });
}

HRESULT WebView::get_ContainsFullScreenElement(BOOL* value) {
  return Run("ICoreWebView2::get_ContainsFullScreenElement",
             [&] { return Out(value, containsFullScreenElement ? TRUE : FALSE); });
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  return Run("ICoreWebView2::AddWebResourceRequestedFilter", [&] {
    // The range test relies on ALL being the lowest and OTHER the highest value of the
    // enumeration.
    if (!uri || context < COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || context > COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER) {
      return E_INVALIDARG;
    }
    // Duplicates are kept, so a filter added twice has to be removed twice.
    // RaiseWebResourceRequested does not look at this list: a test can raise the event without a
    // filter, and checks the filters by reading the list.
    webResourceFilters.emplace_back(Text(uri), context);
    return S_OK;
  }, uri, context);
}

HRESULT WebView::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  return Run("ICoreWebView2::RemoveWebResourceRequestedFilter", [&] {
    if (!uri) return E_INVALIDARG;
    // Address and context must both match, and the address is compared as text, with no wildcard
    // meaning. Only the first match is erased.
    const auto found = std::find(webResourceFilters.begin(), webResourceFilters.end(), std::make_pair(Text(uri), context));
    if (found == webResourceFilters.end()) return kNotFound;
    webResourceFilters.erase(found);
    return S_OK;
  }, uri, context);
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR webMessageAsJson) {
  return Run("ICoreWebView2::PostWebMessageAsJson", [&] {
    // A null message gives E_POINTER in both post calls, where most other calls here answer
    // E_INVALIDARG.
    if (!webMessageAsJson) return E_POINTER;
    const std::string json = Text(webMessageAsJson);
    // accept only checks the syntax and reports a bool, so malformed text needs no exception
    // handling. The text is then stored as the host wrote it, with its spacing and key order.
    if (!nlohmann::json::accept(json)) return E_INVALIDARG;
    postedWebMessages.push_back(json);
    return S_OK;
  }, webMessageAsJson);
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR webMessageAsString) {
  return Run("ICoreWebView2::PostWebMessageAsString", [&] {
    if (!webMessageAsString) return E_POINTER;
    // The string is stored as a JSON string, quoted and escaped, so postedWebMessages holds JSON
    // whichever call filled it. The message hi is stored with its quotes, as "hi", and can be told
    // apart from a number or an object.
    postedWebMessages.push_back(nlohmann::json(Text(webMessageAsString)).dump());
    return S_OK;
  }, webMessageAsString);
}

HRESULT WebView::ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  return Run("ICoreWebView2::ExecuteScript", [&] {
    if (!javaScript) return E_INVALIDARG;
    // Has to be taken while the body runs. Run returns an untaken failure from the call itself, so
    // taking it here is what makes the call succeed and the handler get the error.
    HRESULT hr = TakeCompletionFailure();
    // The answer for a script the test has not taught, given together with S_OK. It is also the
    // text sent along with a failure.
    std::string json = "null";
    if (SUCCEEDED(hr)) {
      // The lookup compares the whole script text, so a difference in spacing alone counts as an
      // untaught script.
      auto taught = state()->scripts.find(Text(javaScript));
      if (taught != state()->scripts.end()) {
        // A script that throws reports the failure and no value.
        if (taught->second) json = *taught->second;
        else hr = E_FAIL;
      }
    }
    if (handler) {
      // Posted, so the handler runs from the message loop and not inside ExecuteScript. The
      // captures keep the view and the handler alive until then, and the answer is held by value
      // so that the pointer given to Invoke stays valid during the call.
      Post([self = ComPtr<WebView>(this), done = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>(handler), hr,
            answer = runtime::FromUtf8(json)] { done->Invoke(hr, answer.c_str()); });
    }
    return S_OK;
  }, javaScript, handler);
}

HRESULT WebView::AddHostObjectToScript(LPCWSTR name, VARIANT* object) {
  return Run("ICoreWebView2::AddHostObjectToScript", [&] {
    if (!name || !*name || !object) return E_INVALIDARG;
    const std::string key = Text(name);
    // hostObjects lists each name once, in the order first added. Adding a name again replaces its
    // value below but keeps its place in the list.
    if (std::find(hostObjects.begin(), hostObjects.end(), key) == hostObjects.end()) hostObjects.push_back(key);
    // Only a VT_DISPATCH variant has a valid pdispVal; reading that union member for another type
    // would give a meaningless pointer. Other types are recorded as null, with the name still
    // listed.
    hostObjectValues[key] = object->vt == VT_DISPATCH ? object->pdispVal : nullptr;
    return S_OK;
  }, name, object);
}

HRESULT WebView::RemoveHostObjectFromScript(LPCWSTR name) {
  return Run("ICoreWebView2::RemoveHostObjectFromScript", [&] {
    if (!name) return E_INVALIDARG;
    // The name must leave both containers to keep them in step. Erasing a name that was never
    // added does nothing, and the call still returns S_OK.
    std::erase(hostObjects, Text(name));
    hostObjectValues.erase(Text(name));
    return S_OK;
  }, name);
}

HRESULT WebView::GetDevToolsProtocolEventReceiver(LPCWSTR eventName,
                                                  ICoreWebView2DevToolsProtocolEventReceiver** receiver) {
  return Run("ICoreWebView2::GetDevToolsProtocolEventReceiver", [&] {
    if (!eventName || !*eventName) return E_INVALIDARG;
    // Checked before the map is touched, so a call that fails here leaves no receiver behind.
    if (!receiver) return E_POINTER;
    // There is one receiver for each event name, made on the first request. Asking again for the
    // same name gives the same object, so handlers added through either pointer are in the one
    // list that RaiseDevToolsProtocolEvent uses.
    auto& slot = devToolsReceivers[Text(eventName)];
    if (!slot) slot = new DevToolsEventReceiver(state());
    return OutObject(receiver, ComPtr<ICoreWebView2DevToolsProtocolEventReceiver>(slot.Get()));
  }, eventName);
}

HRESULT WebView::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT format, IStream* stream,
                                ICoreWebView2CapturePreviewCompletedHandler* handler) {
  return Run("ICoreWebView2::CapturePreview", [&] {
    if (!stream) return E_INVALIDARG;
    // An unknown format is refused at once, which lets the posted task treat whatever is not PNG
    // as JPEG.
    if (format != COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG &&
        format != COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG) {
      return E_INVALIDARG;
    }
    const HRESULT hr = TakeCompletionFailure();
    // The stream is still unwritten when the call returns; the bytes go out in this task. The
    // reference on the stream matters because the host may release its own before the task runs.
    Post([self = ComPtr<WebView>(this), target = ComPtr<IStream>(stream),
          done = ComPtr<ICoreWebView2CapturePreviewCompletedHandler>(handler), format, hr] {
      // A captured copy is const inside the lambda, so the result that Write may replace needs its
      // own variable.
      HRESULT result = hr;
      if (SUCCEEDED(result)) {
        ULONG written = 0;
        // An error from the host's stream becomes the result the handler sees. When the test asked
        // for a failure, this step is skipped and nothing is written.
        result = format == COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG ? target->Write(kPng, sizeof kPng, &written)
                                                                         : target->Write(kJpeg, sizeof kJpeg, &written);
      }
      // The handler may be null; the picture is written all the same.
      if (done) done->Invoke(result);
    });
    return S_OK;
  }, format, stream, handler);
}

HRESULT WebView::OpenDevToolsWindow() {
  // Nothing opens; the call is there to be logged and to fail on request. With no completion to
  // take it, a failure asked for in the completion comes back from the call.
  return Run("ICoreWebView2::OpenDevToolsWindow", [] { return S_OK; });
}

HRESULT WebView::get_CookieManager(ICoreWebView2CookieManager** value) {
  // The manager belongs to this view, but the cookies live in the shared State, so the views of
  // one engine see the same cookies.
  return Run("ICoreWebView2_2::get_CookieManager",
             [&] { return OutObject(value, ComPtr<ICoreWebView2CookieManager>(cookieManager.Get())); });
}

HRESULT WebView::CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                                            ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) {
  return Run("ICoreWebView2_2::CallDevToolsProtocolMethod", [&] {
    // The parameters must be present but are not parsed; the log keeps them for the test to check.
    if (!methodName || !*methodName || !parametersAsJson) return E_INVALIDARG;
    HRESULT hr = TakeCompletionFailure();
    // The answer for a method the test has not taught: success with an empty JSON object.
    std::string json = "{}";
    if (SUCCEEDED(hr)) {
      auto taught = state()->devToolsAnswers.find(Text(methodName));
      if (taught != state()->devToolsAnswers.end()) {
        // A taught answer sets the result and the JSON together, so a test can send an error along
        // with a JSON body. A failure requested through State skips the lookup and goes out with
        // the empty object.
        hr = taught->second.hr;
        json = taught->second.json;
      }
    }
    if (handler) {
      Post([self = ComPtr<WebView>(this),
            done = ComPtr<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>(handler), hr,
            answer = runtime::FromUtf8(json)] { done->Invoke(hr, answer.c_str()); });
    }
    return S_OK;
  }, methodName, parametersAsJson, handler);
}

HRESULT WebView::SetVirtualHostNameToFolderMapping(LPCWSTR hostName, LPCWSTR folderPath,
                                                   COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind) {
  return Run("ICoreWebView2_3::SetVirtualHostNameToFolderMapping", [&] {
    if (!hostName || !*hostName || !folderPath || !*folderPath) return E_INVALIDARG;
    // The range test relies on DENY being the lowest and DENY_CORS the highest access kind. The
    // kind is logged but not stored in virtualHosts.
    if (accessKind < COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY ||
        accessKind > COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS) {
      return E_INVALIDARG;
    }
    // Mapping a host name again replaces its earlier folder. The folder is not checked for
    // existence.
    virtualHosts[Text(hostName)] = Text(folderPath);
    return S_OK;
  }, hostName, folderPath, accessKind);
}

HRESULT WebView::ClearVirtualHostNameToFolderMapping(LPCWSTR hostName) {
  return Run("ICoreWebView2_3::ClearVirtualHostNameToFolderMapping", [&] {
    if (!hostName) return E_INVALIDARG;
    // Clearing a name that has no mapping is not an error.
    virtualHosts.erase(Text(hostName));
    return S_OK;
  }, hostName);
}

HRESULT WebView::OpenTaskManagerWindow() {
  return Run("ICoreWebView2_6::OpenTaskManagerWindow", [] { return S_OK; });
}

HRESULT WebView::PrintToPdf(LPCWSTR resultFilePath, ICoreWebView2PrintSettings* printSettings,
                            ICoreWebView2PrintToPdfCompletedHandler* handler) {
  return Run("ICoreWebView2_7::PrintToPdf", [&] {
    if (!resultFilePath || !*resultFilePath) return E_INVALIDARG;
    const HRESULT hr = TakeCompletionFailure();
    // The path is copied as text because the host's buffer need not outlive the call. The print
    // settings are only logged as "object" or "null" and do not shape the output.
    Post([self = ComPtr<WebView>(this), done = ComPtr<ICoreWebView2PrintToPdfCompletedHandler>(handler), hr,
          path = Text(resultFilePath)] {
      // The handler gets two results: hr for a failure the test asked for, and this flag for the
      // file. A path that cannot be opened gives S_OK with FALSE.
      BOOL ok = FALSE;
      if (SUCCEEDED(hr)) {
        // The stream lives only inside this block, so the file is flushed and closed before the
        // handler runs and may open it. An existing file is cut to nothing first.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << kPdf;
        ok = out.good() ? TRUE : FALSE;
      }
      if (done) done->Invoke(hr, ok);
    });
    return S_OK;
  }, resultFilePath, printSettings, handler);
}

HRESULT WebView::ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND kind) {
  return Run("ICoreWebView2_16::ShowPrintUI", [&] {
    // Any other number cast to the enumeration is refused. A valid kind shows no dialog and just
    // succeeds.
    if (kind != COREWEBVIEW2_PRINT_DIALOG_KIND_BROWSER && kind != COREWEBVIEW2_PRINT_DIALOG_KIND_SYSTEM) {
      return E_INVALIDARG;
    }
    return S_OK;
  }, kind);
}

HRESULT WebView::Print(ICoreWebView2PrintSettings* printSettings, ICoreWebView2PrintCompletedHandler* handler) {
  return Run("ICoreWebView2_16::Print", [&] {
    const HRESULT hr = TakeCompletionFailure();
    Post([self = ComPtr<WebView>(this), done = ComPtr<ICoreWebView2PrintCompletedHandler>(handler), hr] {
      // The status follows from hr: S_OK goes with SUCCEEDED, and a failure the test asked for
      // goes with OTHER_ERROR. The host can thus test either argument.
      if (done)
        done->Invoke(hr, SUCCEEDED(hr) ? COREWEBVIEW2_PRINT_STATUS_SUCCEEDED : COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR);
    });
    return S_OK;
  }, printSettings, handler);
}

HRESULT WebView::PrintToPdfStream(ICoreWebView2PrintSettings* printSettings,
                                  ICoreWebView2PrintToPdfStreamCompletedHandler* handler) {
  return Run("ICoreWebView2_16::PrintToPdfStream", [&] {
    const HRESULT hr = TakeCompletionFailure();
    Post([self = ComPtr<WebView>(this), done = ComPtr<ICoreWebView2PrintToPdfStreamCompletedHandler>(handler), hr] {
      // Without a handler there is nobody to give the stream to, so none is made.
      if (!done) return;
      if (FAILED(hr)) {
        done->Invoke(hr, nullptr);
        return;
      }
      // Leaves out the closing null: 16 - 1 = 15 bytes, the same content PrintToPdf writes to a
      // file.
      ComPtr<IStream> pdf = runtime::CreateMemoryStream(kPdf, sizeof kPdf - 1);
      // A stream that could not be made is reported as E_OUTOFMEMORY with a null pointer. The
      // local pointer releases its reference when the task ends, so a handler that wants to keep
      // the stream must add its own.
      done->Invoke(pdf ? S_OK : E_OUTOFMEMORY, pdf.Get());
    });
    return S_OK;
  }, printSettings, handler);
}

// Test side.

ComPtr<NavigationStartingArgs> WebView::RaiseNavigationStarting(const std::string& uri) {
  // The Raise functions do not go through Run: raising an event is not logged and takes no
  // failure. The object returned is the one the handlers were given, so the test can read back
  // what they set on it.
  ComPtr<NavigationStartingArgs> args(new NavigationStartingArgs(state()));
  args->uri = uri;
  navigationStarting.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

ComPtr<NavigationCompletedArgs> WebView::RaiseNavigationCompleted(bool isSuccess,
                                                                  COREWEBVIEW2_WEB_ERROR_STATUS status) {
  // The flag and the status are passed on as given, without checking that they agree. The view's
  // source, title and history stay as they are.
  ComPtr<NavigationCompletedArgs> args(new NavigationCompletedArgs(state()));
  args->isSuccess = isSuccess ? TRUE : FALSE;
  args->status = status;
  navigationCompleted.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

ComPtr<ContentLoadingArgs> WebView::RaiseContentLoading() {
  ComPtr<ContentLoadingArgs> args(new ContentLoadingArgs(state()));
  contentLoading.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

void WebView::RaiseContainsFullScreenElementChanged(bool contains) {
  // Set before raising, so a handler that asks get_ContainsFullScreenElement sees the new value.
  containsFullScreenElement = contains;
  // This event has no arguments object. The null is cast to give it a type, since a bare nullptr
  // names no interface.
  containsFullScreenElementChanged.Raise(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(nullptr));
}

void WebView::RaiseDocumentTitleChanged(const std::string& newTitle) {
  // The event carries no title, so handlers have to call get_DocumentTitle; the new title must be
  // in place first.
  title = newTitle;
  documentTitleChanged.Raise(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(nullptr));
}

ComPtr<NavigationStartingArgs> WebView::RaiseFrameNavigationStarting(const std::string& uri) {
  // Frames share the argument class of the main navigation but have their own handler list, so
  // handlers of NavigationStarting are not called.
  ComPtr<NavigationStartingArgs> args(new NavigationStartingArgs(state()));
  args->uri = uri;
  frameNavigationStarting.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

ComPtr<NavigationCompletedArgs> WebView::RaiseFrameNavigationCompleted(bool isSuccess,
                                                                       COREWEBVIEW2_WEB_ERROR_STATUS status) {
  ComPtr<NavigationCompletedArgs> args(new NavigationCompletedArgs(state()));
  args->isSuccess = isSuccess ? TRUE : FALSE;
  args->status = status;
  frameNavigationCompleted.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

void WebView::RaiseHistoryChanged() {
  // Only announces a change. A test that wants get_CanGoBack or get_CanGoForward to answer
  // differently must set history and historyIndex before this call.
  historyChanged.Raise(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(nullptr));
}

ComPtr<NewWindowRequestedArgs> WebView::RaiseNewWindowRequested(const std::string& uri, bool isUserInitiated) {
  ComPtr<NewWindowRequestedArgs> args(new NewWindowRequestedArgs(state()));
  args->uri = uri;
  args->isUserInitiated = isUserInitiated ? TRUE : FALSE;
  newWindowRequested.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

ComPtr<PermissionRequestedArgs> WebView::RaisePermissionRequested(const std::string& uri,
                                                                  COREWEBVIEW2_PERMISSION_KIND kind,
                                                                  bool isUserInitiated) {
  ComPtr<PermissionRequestedArgs> args(new PermissionRequestedArgs(state()));
  args->uri = uri;
  args->kind = kind;
  args->isUserInitiated = isUserInitiated ? TRUE : FALSE;
  permissionRequested.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

ComPtr<ProcessFailedArgs> WebView::RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  ComPtr<ProcessFailedArgs> args(new ProcessFailedArgs(state()));
  args->kind = kind;
  processFailed.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

ComPtr<ScriptDialogOpeningArgs> WebView::RaiseScriptDialogOpening(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                                  const std::string& message,
                                                                  const std::string& defaultText) {
  ComPtr<ScriptDialogOpeningArgs> args(new ScriptDialogOpeningArgs(state()));
  // The dialog is reported as coming from the view's current address, so a test sets source first
  // if the handler looks at it.
  args->uri = source;
  args->kind = kind;
  args->message = message;
  args->defaultText = defaultText;
  // Starts as the default text, so a handler that leaves it alone leaves the prompt's default as
  // the result.
  args->resultText = defaultText;
  scriptDialogOpening.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

ComPtr<SourceChangedArgs> WebView::RaiseSourceChanged(bool isNewDocument) {
  ComPtr<SourceChangedArgs> args(new SourceChangedArgs(state()));
  args->isNewDocument = isNewDocument ? TRUE : FALSE;
  sourceChanged.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

ComPtr<WebMessageReceivedArgs> WebView::RaiseWebMessageReceived(const std::string& messageSource,
                                                                const std::string& json) {
  ComPtr<WebMessageReceivedArgs> args(new WebMessageReceivedArgs(state()));
  args->source = messageSource;
  // Passed on without the syntax check that PostWebMessageAsJson makes, so the test has to supply
  // text that is already JSON: a plain string needs its quotes.
  args->json = json;
  webMessageReceived.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

ComPtr<WebResourceRequestedArgs> WebView::RaiseWebResourceRequested(const std::string& uri, const std::string& method,
                                                                    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  ComPtr<WebResourceRequestedArgs> args(new WebResourceRequestedArgs(state()));
  // Each raise makes a new request, so changes a handler makes to one do not carry over to the
  // next.
  args->request = new WebResourceRequest(state(), uri, method);
  args->context = context;
  webResourceRequested.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

void WebView::RaiseWindowCloseRequested() {
  windowCloseRequested.Raise(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(nullptr));
}

ComPtr<DOMContentLoadedArgs> WebView::RaiseDOMContentLoaded() {
  ComPtr<DOMContentLoadedArgs> args(new DOMContentLoadedArgs(state()));
  domContentLoaded.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

ComPtr<DevToolsProtocolEventArgs> WebView::RaiseDevToolsProtocolEvent(const std::string& eventName,
                                                                      const std::string& json) {
  auto receiver = devToolsReceivers.find(eventName);
  // Null means the host has not asked for a receiver of this event name, so there is nobody to
  // tell. Using find keeps the map free of an empty entry for that name.
  if (receiver == devToolsReceivers.end()) return nullptr;
  ComPtr<DevToolsProtocolEventArgs> args(new DevToolsProtocolEventArgs(state()));
  args->json = json;
  // The handlers are kept by the receiver, but the sender they are given is the web view.
  receiver->second->received.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args;
}

void WebView::Queue(std::function<void()> task) {
  // Post alone holds only the task. The extra reference keeps this view alive until the task has
  // run, so a task that uses the view stays valid even if the host releases it meanwhile. Until
  // then the view also stays in the state's webViews list.
  Post([self = ComPtr<WebView>(this), task = std::move(task)] { task(); });
}

}  // namespace fake_engine
