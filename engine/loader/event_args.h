/*
 * Carries data between the engine and the host's event handlers in reference-counted COM objects.
 * Constructors store what the event reports, getters copy it out, and setters keep the host's
 * answer in the same object, where plain C++ accessors let the engine pick it up. A later setter
 * call overwrites an earlier one, so the last handler to write decides. Permission requests can be
 * answered late: DeferredAnswer counts the open Deferral objects and runs its callback when the
 * count is zero and Raised has been called. Nothing here takes a lock, so an object and its
 * deferrals belong on one thread.
 */
#pragma once
// The argument objects the engine passes with its events: values fixed when
// the event is raised, and the host's answers (Cancel, Handled) read back
// once every handler has run.

#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/loader/com_strings.h"
#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class NavigationStartingArgs final : public runtime::ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationStartingArgs(std::string uri) : uri_(std::move(uri)) {}
  HRESULT get_Uri(LPWSTR* uri) override { return CopyOut(uri_, uri); }
  HRESULT get_Cancel(BOOL* cancel) override { return CopyOut(cancel_, cancel); }
  // Any nonzero BOOL counts as true, so 2 or -1 cancels as well as TRUE does. A later handler can
  // still take the cancel back with FALSE.
  HRESULT put_Cancel(BOOL cancel) override {
    cancel_ = cancel != FALSE;
    return S_OK;
  }
  bool cancelled() const { return cancel_; }

 private:
  std::string uri_;
  bool cancel_ = false;
};

class NavigationCompletedArgs final : public runtime::ComObject<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  // The two values are stored as given and not checked against each other, so the caller must pass
  // a status that fits the success flag.
  NavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) : success_(success), status_(status) {}
  HRESULT get_IsSuccess(BOOL* isSuccess) override { return CopyOut(success_, isSuccess); }
  HRESULT get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override { return CopyOut(status_, status); }

 private:
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

class ContentLoadingArgs final : public runtime::ComObject<ICoreWebView2ContentLoadingEventArgs> {};
class DOMContentLoadedArgs final : public runtime::ComObject<ICoreWebView2DOMContentLoadedEventArgs> {};

class SourceChangedArgs final : public runtime::ComObject<ICoreWebView2SourceChangedEventArgs> {
 public:
  explicit SourceChangedArgs(bool isNewDocument) : isNewDocument_(isNewDocument) {}
  HRESULT get_IsNewDocument(BOOL* isNewDocument) override { return CopyOut(isNewDocument_, isNewDocument); }

 private:
  bool isNewDocument_;
};

class ProcessFailedArgs final : public runtime::ComObject<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override { return CopyOut(kind_, kind); }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class DevToolsEventArgs final : public runtime::ComObject<ICoreWebView2DevToolsProtocolEventReceivedEventArgs> {
 public:
  // Takes JSON already serialised: the text is handed to the host as it is, without being parsed
  // here.
  explicit DevToolsEventArgs(std::string json) : json_(std::move(json)) {}
  HRESULT get_ParameterObjectAsJson(LPWSTR* json) override { return CopyOut(json_, json); }

 private:
  std::string json_;
};

class WebMessageReceivedArgs final : public runtime::ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageReceivedArgs(std::string source, std::string json) : source_(std::move(source)), json_(std::move(json)) {}
  HRESULT get_Source(LPWSTR* source) override { return CopyOut(source_, source); }
  HRESULT get_WebMessageAsJson(LPWSTR* json) override { return CopyOut(json_, json); }
  // Gives the decoded text when the message is a JSON string. The message "hi" with its quotes
  // yields hi without them, while {"a":1} or 5 is refused with E_INVALIDARG.
  HRESULT TryGetWebMessageAsString(LPWSTR* text) override {
    // Past this check the caller's pointer is cleared first, so a refused message leaves it null
    // and not pointing at something stale.
    if (!text) return E_POINTER;
    *text = nullptr;
    // A string's JSON starts with its quote; nothing else does.
    if (json_.empty() || json_.front() != '"') return E_INVALIDARG;
    try {
      // Parsing undoes the JSON escapes, so a backslash followed by n becomes a line break.
      // Malformed text makes parse throw, and get_ref throws if the value is no string; both end
      // in the catch below.
      return CopyOut(nlohmann::json::parse(json_).get_ref<const std::string&>(), text);
    } catch (...) {
      return E_INVALIDARG;
    }
  }

 private:
  std::string source_;
  std::string json_;
};

class AcceleratorKeyPressedArgs final : public runtime::ComObject<ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  AcceleratorKeyPressedArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key) : kind_(kind), key_(key) {}
  HRESULT get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override { return CopyOut(kind_, kind); }
  HRESULT get_VirtualKey(UINT* key) override { return CopyOut(key_, key); }
  HRESULT get_Handled(BOOL* handled) override { return CopyOut(handled_, handled); }
  HRESULT put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  bool handled() const { return handled_; }

 private:
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT key_;
  bool handled_ = false;
};

// Holds the host's answer back until Complete, or until the host lets go of
// it without completing: a page is never left waiting on a lost deferral.
class Deferral final : public runtime::ComObject<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> done) : done_(std::move(done)) {}
  ~Deferral() override {
    // Emptied by Complete, done_ is still set here only if the host never completed; dropping the
    // last reference then counts as completing.
    if (done_) std::exchange(done_, nullptr)();
  }
  HRESULT Complete() override {
    if (!done_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // The callback is moved out before it runs, so a second Complete, even one made from inside
    // the call, gets ERROR_INVALID_STATE and the destructor finds nothing left to run. What the
    // callback captured is released once the call is over.
    std::exchange(done_, nullptr)();
    return S_OK;
  }

 private:
  std::function<void()> done_;
};

// The host's answer to an event that may be deferred: `decide` runs once,
// when the handlers have run and every deferral taken has completed. Each
// deferral keeps the arguments object owning this, whose answers are read
// at its end.
class DeferredAnswer {
 public:
  explicit DeferredAnswer(std::function<void()> decide) : decide_(std::move(decide)) {}
  DeferredAnswer(const DeferredAnswer&) = delete;
  DeferredAnswer& operator=(const DeferredAnswer&) = delete;

  // The owner must be the object that contains this one: the deferral holds a reference to it and
  // uses this through a plain pointer. More deferrals can be taken after Raised as long as one is
  // still open, since the answer has not been given yet.
  HRESULT GetDeferral(IUnknown* owner, ICoreWebView2Deferral** deferral) {
    if (!deferral) return E_POINTER;
    *deferral = nullptr;
    if (!decide_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);  // already answered
    try {
      ++open_;
      ComPtr<Deferral> made(new Deferral([this, keep = ComPtr<IUnknown>(owner)] {
        --open_;
        DecideWhenDone();
      }));
      *deferral = made.Detach();
      return S_OK;
    } catch (...) {
      // No deferral reached the host, so its count is taken back; otherwise open_ would never
      // return to zero and the answer would never be given.
      --open_;
      return E_OUTOFMEMORY;
    }
  }
  // After the handlers ran.
  void Raised() {
    // Without this flag, a deferral completed inside the first handler would bring the count to
    // zero and decide before the later handlers had their say.
    raised_ = true;
    DecideWhenDone();
  }

 private:
  void DecideWhenDone() {
    // Example: two deferrals are taken and one completes during the handlers, leaving open_ at 1.
    // Raised then decides nothing, and the second completion brings open_ to 0 and runs decide_.
    // Clearing decide_ first keeps it to one run and makes GetDeferral refuse from then on.
    if (raised_ && open_ == 0 && decide_) std::exchange(decide_, nullptr)();
  }

  std::function<void()> decide_;
  int open_ = 0;  // deferrals taken and not completed
  bool raised_ = false;
};

// `decided` runs once with the host's state: when the handlers have run and
// every deferral taken has completed.
class PermissionRequestedArgs final : public runtime::ComObject<ICoreWebView2PermissionRequestedEventArgs> {
 public:
  using Decided = std::function<void(COREWEBVIEW2_PERMISSION_STATE)>;
  // The callback captures this without a reference, because a counted one would make the object
  // keep itself alive through answer_. It reads state_ only when it runs, so ALLOW followed by
  // DENY before the last deferral completes reports DENY.
  PermissionRequestedArgs(std::string uri, COREWEBVIEW2_PERMISSION_KIND kind, bool userInitiated, Decided decided)
      : uri_(std::move(uri)),
        kind_(kind),
        userInitiated_(userInitiated),
        answer_([this, decided = std::move(decided)] { decided(state_); }) {}
  HRESULT get_Uri(LPWSTR* uri) override { return CopyOut(uri_, uri); }
  HRESULT get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override { return CopyOut(kind_, kind); }
  HRESULT get_IsUserInitiated(BOOL* userInitiated) override { return CopyOut(userInitiated_, userInitiated); }
  HRESULT get_State(COREWEBVIEW2_PERMISSION_STATE* state) override { return CopyOut(state_, state); }
  HRESULT put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
    // The range check relies on DEFAULT, ALLOW and DENY being consecutive values; a refused value
    // leaves the earlier state in place.
    if (state < COREWEBVIEW2_PERMISSION_STATE_DEFAULT || state > COREWEBVIEW2_PERMISSION_STATE_DENY) return E_INVALIDARG;
    state_ = state;
    return S_OK;
  }
  HRESULT GetDeferral(ICoreWebView2Deferral** deferral) override { return answer_.GetDeferral(this, deferral); }
  // After the handlers ran.
  void Raised() { answer_.Raised(); }

 private:
  std::string uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
  bool userInitiated_;
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  DeferredAnswer answer_;
};

class ScriptDialogOpeningArgs final : public runtime::ComObject<ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  ScriptDialogOpeningArgs(std::string uri, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::string message,
                          std::string defaultText)
      : uri_(std::move(uri)), kind_(kind), message_(std::move(message)), defaultText_(std::move(defaultText)) {}
  HRESULT get_Uri(LPWSTR* uri) override { return CopyOut(uri_, uri); }
  HRESULT get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override { return CopyOut(kind_, kind); }
  HRESULT get_Message(LPWSTR* message) override { return CopyOut(message_, message); }
  // Accepting and writing a result text are independent: text written without Accept is kept, but
  // accepted() stays false.
  HRESULT Accept() override {
    accepted_ = true;
    return S_OK;
  }
  HRESULT get_DefaultText(LPWSTR* defaultText) override { return CopyOut(defaultText_, defaultText); }
  HRESULT get_ResultText(LPWSTR* resultText) override { return CopyOut(resultText_, resultText); }
  HRESULT put_ResultText(LPCWSTR resultText) override {
    // Null is refused, not taken as an empty text, and the text written before stays.
    if (!resultText) return E_POINTER;
    try {
      resultText_ = Utf8(resultText);
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  bool accepted() const { return accepted_; }
  const std::string& resultText() const { return resultText_; }

 private:
  std::string uri_;
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
  std::string message_;
  std::string defaultText_;
  std::string resultText_;  // empty until the host writes one, as the engine reports it
  bool accepted_ = false;
};

class NewWindowRequestedArgs final : public runtime::ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowRequestedArgs(std::string uri, bool userInitiated) : uri_(std::move(uri)), userInitiated_(userInitiated) {}
  HRESULT get_Uri(LPWSTR* uri) override { return CopyOut(uri_, uri); }
  HRESULT get_Handled(BOOL* handled) override { return CopyOut(handled_, handled); }
  HRESULT put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  HRESULT get_IsUserInitiated(BOOL* isUserInitiated) override { return CopyOut(userInitiated_, isUserInitiated); }
  // Supplying a window also marks the request handled, so the host need not call put_Handled.
  // Passing null drops the stored window but leaves the handled flag as it was.
  HRESULT put_NewWindow(ICoreWebView2* newWindow) override {
    newWindow_ = ComPtr<ICoreWebView2>(newWindow);
    if (newWindow) handled_ = true;
    return S_OK;
  }
  HRESULT get_NewWindow(ICoreWebView2** newWindow) override {
    if (!newWindow) return E_POINTER;
    *newWindow = newWindow_.Get();
    // The caller receives a reference of its own and must release it. With no window set, the
    // result is null and the call still succeeds.
    if (*newWindow) (*newWindow)->AddRef();
    return S_OK;
  }
  bool handled() const { return handled_; }
  const ComPtr<ICoreWebView2>& newWindow() const { return newWindow_; }

 private:
  std::string uri_;
  bool userInitiated_;
  bool handled_ = false;
  ComPtr<ICoreWebView2> newWindow_;
};

// For the events whose arguments carry nothing.
class EmptyArgs final : public runtime::ComObject<IUnknown> {};

}  // namespace engine::loader
