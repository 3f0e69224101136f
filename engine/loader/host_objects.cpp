/*
 * Lets scripts of the top document read, write and call the host's IDispatch objects. Messages
 * arrive through the binding (asynchronous) or as a paused POST to the reserved address
 * (synchronous), and both end in Perform: Target finds the object, FromJson builds the arguments,
 * Invoke runs the member and ToJson turns the result back. Added objects live in named_; returned
 * ones get a number in handedOut_ until their root name, the document or this object goes. Host
 * code can run inside Invoke and Release, so tables are updated before releases and the lifetime
 * is checked after calls.
 */
#include "engine/loader/host_objects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "engine/loader/host_object_scripts.h"
#include "runtime/com/bstr_block.h"
#include "runtime/com/task_memory.h"
#include "runtime/text/ustring.h"

namespace engine::loader {

// Starts out as a failure, so an early return from Perform only has to fill in error.
struct HostObjects::Outcome {
  bool ok = false;
  Json value;           // when ok
  bool method = false;  // a synchronous read found a method
  std::string error;    // when not ok
};

namespace {

// Variants are cleared here rather than through the runtime's automation
// functions: a program exports only the parts of the runtime it links,
// automation is not among them in every program, and the library is loaded
// with all its symbols bound at once. Strings use the BSTR layout the host's
// own functions use (runtime/com/bstr_block.h).
BSTR MakeBstr(std::u16string_view text) { return runtime::bstr::Alloc(text.data(), text.size() * sizeof(char16_t)); }

std::u16string BstrText(BSTR text) {
  // The length comes from the BSTR's byte count, not from a terminator, so embedded nulls survive:
  // 10 bytes give 5 code units. A null BSTR is an empty string.
  return text ? std::u16string(text, runtime::bstr::Bytes(text) / sizeof(char16_t)) : std::u16string();
}

// Frees what a variant owns and leaves it empty.
void ClearVariant(VARIANT* value) {
  // A by-reference variant points at storage somebody else owns, so nothing is freed for it.
  if (!(value->vt & VT_BYREF)) {
    if (value->vt == VT_BSTR) {
      runtime::bstr::Free(value->bstrVal);
    } else if ((value->vt == VT_DISPATCH || value->vt == VT_UNKNOWN) && value->punkVal) {
      // pdispVal and punkVal share the same union slot and IDispatch derives from IUnknown, so one
      // Release serves both types.
      value->punkVal->Release();
    }
  }
  std::memset(value, 0, sizeof *value);
  value->vt = VT_EMPTY;
}

// Arguments the engine made for one Invoke, freed when the call is over.
class Arguments {
 public:
  Arguments() = default;
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  ~Arguments() {
    for (VARIANT& value : values_) ClearVariant(&value);
  }
  VARIANT* Add() {
    VARIANT empty;
    std::memset(&empty, 0, sizeof empty);
    values_.push_back(empty);
    // The pointer holds only until the next Add may move the vector, or until Reverse; callers
    // fill it at once.
    return &values_.back();
  }
  void Reserve(std::size_t count) { values_.reserve(count); }
  // DISPPARAMS wants the last argument first.
  void Reverse() { std::reverse(values_.begin(), values_.end()); }
  VARIANT* data() { return values_.empty() ? nullptr : values_.data(); }
  UINT size() const { return static_cast<UINT>(values_.size()); }

 private:
  std::vector<VARIANT> values_;
};

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// The failure of an Invoke as the page's Error shows it: the host's own
// description when it gave one, else the code.
std::string Describe(HRESULT hr, EXCEPINFO* info, const std::string& member) {
  // A host may postpone filling in the texts, so they are fetched before the description is read.
  if (hr == DISP_E_EXCEPTION && info->pfnDeferredFillIn) info->pfnDeferredFillIn(info);
  // Copied out first, because the strings are freed just below. Perform also calls this function
  // merely for that freeing and drops the returned text.
  const std::u16string description = BstrText(info->bstrDescription);
  // DISP_E_EXCEPTION says only that the host raised an error; scode, when it is a failure, is the
  // more telling code to show.
  if (hr == DISP_E_EXCEPTION && FAILED(info->scode)) hr = info->scode;
  runtime::bstr::Free(info->bstrSource);
  runtime::bstr::Free(info->bstrDescription);
  runtime::bstr::Free(info->bstrHelpFile);
  *info = EXCEPINFO{};
  if (!description.empty()) return runtime::ToUtf8(description);
  return "the host object's '" + member + "' failed: " + Hex(hr);
}

bool IsInt32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

HostObjects::HostObjects(PageSession& session, FetchInterception& fetch)
    : session_(session),
      contexts_(session.On("Runtime.executionContextCreated", [this](const Json& params) { OnContextCreated(params); })),
      calls_(session.OnBinding(kHostObjectBinding, [this](const Json& params) { OnBindingCalled(params); })) {
  // The pattern makes the browser pause requests to the reserved address, and the stage handler
  // below answers them; one is of no use without the other.
  session.AddFetchPattern({{"urlPattern", kHostObjectUrlPattern}, {"requestStage", "Request"}});
  fetch.SetStage(FetchInterception::Stage::HostObjects,
                 [this](const std::shared_ptr<PausedRequest>& request) { OnRequestPaused(*request); });
  session.AddDocumentScript(kHostObjectBinding, HostObjectProxyScript());
}

HostObjects::~HostObjects() { Clear(); }

HRESULT HostObjects::Add(LPCWSTR name, VARIANT* object) {
  if (!object) return E_POINTER;
  if (!name || !*name) return E_INVALIDARG;
  ComPtr<IDispatch> dispatch;
  if (object->vt == VT_DISPATCH) {
    dispatch = ComPtr<IDispatch>(object->pdispVal);
  } else if (object->vt == VT_UNKNOWN && object->punkVal) {
    void* found = nullptr;
    if (SUCCEEDED(object->punkVal->QueryInterface(IDispatch::IID, &found)) && found) {
      dispatch = ComPtr<IDispatch>(static_cast<IDispatch*>(found));
      // ComPtr took its own reference, so the one QueryInterface returned is given back here.
      static_cast<IDispatch*>(found)->Release();
    }
  }
  // Also reached by a VT_DISPATCH holding null and by an object without IDispatch; the table is
  // untouched so far.
  if (!dispatch) return E_INVALIDARG;
  try {
    // The replaced object is released after the table is updated, in case
    // its release calls back into the view.
    ComPtr<IDispatch> replaced = std::exchange(named_[std::u16string(name)], std::move(dispatch));
    // Objects reached through the old one of this name go too, so the page cannot keep using them
    // by number.
    ForgetHandedOut(name);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT HostObjects::Remove(LPCWSTR name) {
  if (!name) return E_INVALIDARG;
  auto it = named_.find(std::u16string(name));
  if (it == named_.end()) return S_OK;
  // Moved into a local so that its release runs on return, after both tables are updated.
  ComPtr<IDispatch> removed = std::move(it->second);
  named_.erase(it);
  ForgetHandedOut(name);
  return S_OK;
}

void HostObjects::ForgetHandedOut(const std::u16string& root) {
  std::vector<ComPtr<IDispatch>> released;  // let go after the table is consistent
  for (auto it = handedOut_.begin(); it != handedOut_.end();) {
    if (it->second.root == root) {
      released.push_back(std::move(it->second.object));
      it = handedOut_.erase(it);
    } else {
      ++it;
    }
  }
}

void HostObjects::Clear() {
  // Moving the tables into locals empties the members first; the host's releases run at the end of
  // the function and find nothing left to look up.
  auto named = std::move(named_);
  auto handedOut = std::move(handedOut_);
  named_.clear();
  handedOut_.clear();
}

bool HostObjects::IsReservedAddress(std::string_view url) {
  // The slash ends the host: "https://host-objects.vuv.invalid.example/" is
  // somebody else's.
  const std::string_view origin = kHostObjectOrigin;
  // The size test comes first because it keeps the index valid; the bare origin without a slash is
  // therefore not reserved.
  return url.size() > origin.size() && url.starts_with(origin) && url[origin.size()] == '/';
}

void HostObjects::OnContextCreated(const Json& params) {
  const std::optional<int> top = session_.TopDocumentContext(params);
  if (!top) return;
  const int id = *top;
  // The same context reported again must not drop objects its scripts still use.
  if (id == topContextId_) return;
  topContextId_ = id;
  // Numbers handed to the old document mean nothing to the new one. Objects added by name stay,
  // since they belong to the host and not to a document.
  auto released = std::move(handedOut_);
  handedOut_.clear();
}

void HostObjects::OnBindingCalled(const Json& params) {
  // Every frame has the binding; only the top document's scripts may use it.
  const int context = params.value("executionContextId", 0);
  if (context == 0 || context != topContextId_) return;
  // With exceptions off, bad JSON gives a discarded value, which the object test below turns away.
  const Json message = Json::parse(params.value("payload", std::string()), nullptr, false);
  if (!message.is_object()) return;
  const auto call = message.find("call");
  // Taken before Perform, because the host's code may destroy this object during the call;
  // afterwards members are touched only if the token still holds.
  const Lifetime::Token alive = lifetime_.token();
  const Outcome outcome = Perform(message, false);
  // A write has no promise to settle.
  if (alive.expired() || call == message.end() || !call->is_number_integer()) return;
  Json reply{{"ok", outcome.ok}};
  if (outcome.ok) {
    reply["value"] = outcome.value;
  } else {
    reply["error"] = outcome.error;
  }
  // Sent to the context that asked, so the answer lands in the document holding the promise under
  // this call number.
  session_.Send("Runtime.callFunctionOn",
        {{"functionDeclaration", std::string("function (call, reply) { globalThis.") + kHostObjectReply +
                                     "(call, reply); }"},
         {"executionContextId", context},
         {"arguments", Json::array({{{"value", *call}}, {{"value", reply}}})},
         {"returnByValue", true}});
}

void HostObjects::OnRequestPaused(PausedRequest& paused) {
  // Returning without an answer leaves the request to the later stages. A navigation to the
  // reserved address is not a host object call.
  if (paused.isDocument() || !IsReservedAddress(paused.url())) return;
  const Json& request = paused.request();
  // A malformed or misplaced request gets an HTTP error status. A member that fails inside the
  // host object answers 200 with ok false, and the proxy throws the error text in both cases.
  const auto refuse = [&](int status, const std::string& error) {
    Fulfill(paused, status, {{"ok", false}, {"error", error}});
  };
  if (paused.frameId() != session_.targetId()) {
    return refuse(403, "only the top document reaches host objects");
  }
  if (request.value("url", std::string()) != std::string(kHostObjectOrigin) + "/call") {
    return refuse(404, "no such address");
  }
  if (request.value("method", std::string()) != "POST") return refuse(405, "host object calls are posted");
  const Json message = Json::parse(paused.body(), nullptr, false);
  if (!message.is_object()) return refuse(400, "a host object call is a JSON object");
  std::string error;
  // Checked ahead of Perform only to tell a missing object (404) from a failed call; Perform looks
  // it up again.
  if (!Target(message.value("target", Json::object()), &error)) return refuse(404, error);
  const Lifetime::Token alive = lifetime_.token();
  const Outcome outcome = Perform(message, true);
  if (alive.expired()) return;
  Json reply{{"ok", outcome.ok}};
  // A method found by a read is answered as {ok: true, method: true} without a value, and the
  // proxy returns a function instead.
  if (outcome.method) reply["method"] = true;
  if (outcome.ok && !outcome.method) reply["value"] = outcome.value;
  if (!outcome.ok) reply["error"] = outcome.error;
  Fulfill(paused, 200, reply);
}

void HostObjects::Fulfill(PausedRequest& request, int status, const Json& body) {
  const Json headers = Json::array({
      {{"name", "Content-Type"}, {"value", "application/json; charset=utf-8"}},
      {{"name", "Cache-Control"}, {"value", "no-store"}},
      // Documents of any origin (a data address is opaque) read the answer.
      {{"name", "Access-Control-Allow-Origin"}, {"value", "*"}},
  });
  // Host text may hold broken UTF-8; replacing it keeps dump from throwing, so the page still gets
  // its answer.
  request.Fulfill(status, {}, headers, body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Looks in named_ for {"name": ...} and in handedOut_ for {"id": ...}. The result holds its own
// reference, so the object outlives a Remove made during the call. When root is given it receives
// the name the object was reached from; error is written only on failure.
ComPtr<IDispatch> HostObjects::Target(const Json& target, std::string* error, std::u16string* root) const {
  if (target.is_object() && target.contains("name") && target["name"].is_string()) {
    const std::string name = target["name"];
    auto it = named_.find(runtime::FromUtf8(name));
    if (it != named_.end()) {
      if (root) *root = it->first;
      return it->second;
    }
    *error = "no host object is named '" + name + "'";
    return {};
  }
  if (target.is_object() && target.contains("id") && target["id"].is_number_integer()) {
    auto it = handedOut_.find(target["id"].get<std::int64_t>());
    if (it != handedOut_.end()) {
      if (root) *root = it->second.root;
      return it->second.object;
    }
    *error = "the host object is no longer available";
    return {};
  }
  *error = "not a host object";
  return {};
}

HostObjects::Outcome HostObjects::Perform(const Json& message, bool sync) {
  Outcome outcome;
  // Also records the root name in performingRoot_, which ToJson stamps on objects this call hands
  // out, so that removing the name forgets them as well.
  const ComPtr<IDispatch> target = Target(message.value("target", Json::object()), &outcome.error, &performingRoot_);
  if (!target) return outcome;
  const std::string kind = message.value("kind", std::string());
  const Json member = message.value("member", Json());
  if (!member.is_string() || member.get<std::string>().empty() ||
      (kind != "get" && kind != "set" && kind != "call")) {
    outcome.error = "not a host object call";
    return outcome;
  }
  const std::string memberName = member.get<std::string>();
  std::u16string wide = runtime::FromUtf8(memberName);
  LPOLESTR names[] = {wide.data()};
  DISPID dispId = DISPID_UNKNOWN;
  if (const HRESULT hr = target->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispId); FAILED(hr)) {
    outcome.error = "the host object has no member '" + memberName + "': " + Hex(hr);
    return outcome;
  }

  Arguments arguments;
  // A read takes no arguments, so args sent with it are ignored; a write needs exactly one, the
  // new value.
  const Json args = kind == "get" ? Json::array() : message.value("args", Json::array());
  if (!args.is_array() || (kind == "set" && args.size() != 1)) {
    outcome.error = "not a host object call";
    return outcome;
  }
  arguments.Reserve(args.size());
  for (const Json& arg : args) {
    // On failure the arguments converted so far are freed by the destructor of arguments.
    if (!FromJson(arg, arguments.Add(), &outcome.error)) return outcome;
  }
  // A call f(1, 2, 3) reaches Invoke as 3, 2, 1.
  arguments.Reverse();
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS dispParams;
  dispParams.rgvarg = arguments.data();
  dispParams.cArgs = arguments.size();
  if (kind == "set") {
    // IDispatch requires the new value of a property put to be passed as a named argument with
    // this id.
    dispParams.rgdispidNamedArgs = &putId;
    dispParams.cNamedArgs = 1;
  }
  const WORD flags = kind == "get" ? DISPATCH_PROPERTYGET : kind == "set" ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD;

  VARIANT result;
  std::memset(&result, 0, sizeof result);
  EXCEPINFO info;
  UINT argError = 0;
  const Lifetime::Token alive = lifetime_.token();
  const HRESULT hr = target->Invoke(dispId, GUID_NULL, LOCALE_USER_DEFAULT, flags, &dispParams, &result, &info,
                                    &argError);
  // The host destroyed this object during Invoke. The result and the exception strings are still
  // locals to free, but ToJson would write to handedOut_ and must not run.
  if (alive.expired()) {
    ClearVariant(&result);
    Describe(hr, &info, memberName);
    return outcome;
  }
  if (FAILED(hr)) {
    ClearVariant(&result);
    // A member that exists but cannot be read is a method: the synchronous
    // proxy then hands out a function that calls it.
    if (sync && kind == "get" && hr == DISP_E_MEMBERNOTFOUND) {
      Describe(hr, &info, memberName);
      outcome.ok = true;
      outcome.method = true;
      return outcome;
    }
    outcome.error = Describe(hr, &info, memberName);
    return outcome;
  }
  outcome.value = ToJson(result, &outcome.error);
  // ToJson reports failure through error alone, since null is also a valid result; error is still
  // empty here when the conversion worked.
  outcome.ok = outcome.error.empty();
  ClearVariant(&result);
  return outcome;
}

HostObjects::Json HostObjects::ToJson(const VARIANT& value, std::string* error) {
  switch (value.vt) {
    case VT_EMPTY: return {{"empty", true}};
    case VT_NULL: return nullptr;
    case VT_BOOL: return value.boolVal != VARIANT_FALSE;
    case VT_BSTR: return runtime::ToUtf8(BstrText(value.bstrVal));
    case VT_I1: return static_cast<int>(value.cVal);
    case VT_UI1: return static_cast<int>(value.bVal);
    case VT_I2: return value.iVal;
    case VT_UI2: return value.uiVal;
    case VT_I4: return value.lVal;
    case VT_UI4: return value.ulVal;
    case VT_INT: return value.intVal;
    case VT_UINT: return value.uintVal;
    case VT_I8: return value.llVal;
    case VT_UI8: return value.ullVal;
    case VT_R4: return static_cast<double>(value.fltVal);
    case VT_R8: return value.dblVal;
    // The raw OLE day count goes out as a number; the page gets no Date object.
    case VT_DATE: return value.date;
    // Currency is an integer scaled by 10000, so a stored 12345 becomes 1.2345.
    case VT_CY: return static_cast<double>(value.cyVal.int64) / 10000.0;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      if (!value.punkVal) return nullptr;
      void* found = nullptr;
      // An object without IDispatch cannot be called by name, so it ends in the error below.
      if (FAILED(value.punkVal->QueryInterface(IDispatch::IID, &found)) || !found) break;
      ComPtr<IDispatch> dispatch(static_cast<IDispatch*>(found));
      static_cast<IDispatch*>(found)->Release();
      // A new number for each object returned, even if the same object was handed out before; both
      // entries then hold a reference.
      const std::int64_t id = ++lastId_;
      handedOut_[id] = HandedOut{std::move(dispatch), performingRoot_};
      return {{"object", id}};
    }
    default: break;
  }
  *error = "the host object gave a value of type " + std::to_string(value.vt) + ", which scripts cannot take";
  return nullptr;
}

// Each branch sets vt together with its payload, so on failure out stays the empty variant Add
// made and can be cleared as usual.
bool HostObjects::FromJson(const Json& value, VARIANT* out, std::string* error) const {
  if (value.is_null()) {
    out->vt = VT_NULL;
  } else if (value.is_boolean()) {
    out->vt = VT_BOOL;
    out->boolVal = value.get<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (value.is_number_integer() && !value.is_number_unsigned() && IsInt32(value.get<std::int64_t>())) {
    out->vt = VT_I4;
    out->lVal = static_cast<LONG>(value.get<std::int64_t>());
  } else if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()) {
    out->vt = VT_I4;
    out->lVal = static_cast<LONG>(value.get<std::uint64_t>());
  } else if (value.is_number()) {
    out->vt = VT_R8;
    out->dblVal = value.get<double>();
  } else if (value.is_string()) {
    BSTR text = MakeBstr(runtime::FromUtf8(value.get<std::string>()));
    if (!text) {
      *error = "out of memory";
      return false;
    }
    out->vt = VT_BSTR;
    out->bstrVal = text;
  } else if (value.is_object() && value.value("empty", false)) {
    out->vt = VT_EMPTY;
  } else if (value.is_object() && value.contains("object")) {
    // The page sends a whole target here, {"name": ...} or {"id": ...}, unlike the bare number
    // ToJson gives out. No root is passed, so an argument does not change performingRoot_.
    ComPtr<IDispatch> object = Target(value["object"], error);
    if (!object) return false;
    out->vt = VT_DISPATCH;
    // Detach passes the reference to the variant; ClearVariant releases it when the call is over.
    out->pdispVal = object.Detach();
  } else {
    *error = "a host object takes strings, numbers, booleans, null, undefined and host objects";
    return false;
  }
  return true;
}

}  // namespace engine::loader
