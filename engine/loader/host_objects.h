#pragma once
// Host objects: automation objects the host publishes to the top document's
// scripts by name. The page's proxies (host_object_scripts.h) reach them
// asynchronously through a binding, answered by a call into the page, and
// synchronously through a request to a reserved address, answered by the
// view's Fetch interception. Every Invoke runs on the creating thread, from
// its message queue, where the view handles the page's events.
//
// Objects a call hands to the page are kept in a table under ids that are
// never reused; the table is emptied when a new top document starts (the old
// one's proxies are gone with it) and when the view closes. Objects added by
// name stay until removed or replaced, or until the view closes; those handed
// out through one go with it, since its host may free them together.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/loader/fetch_interception.h"
#include "engine/loader/lifetime.h"
#include "engine/loader/page_session.h"
#include "runtime/com/automation.h"

namespace engine::loader {

class HostObjects {
 public:
  using Json = nlohmann::json;

  // Registers the proxies' script, binding and reserved address with the
  // page's session.
  HostObjects(PageSession& session, FetchInterception& fetch);
  HostObjects(const HostObjects&) = delete;
  HostObjects& operator=(const HostObjects&) = delete;
  ~HostObjects();

  HRESULT Add(LPCWSTR name, VARIANT* object);
  HRESULT Remove(LPCWSTR name);
  // Releases every object, at the view's close.
  void Clear();

  // True for addresses this class answers (any request to the reserved origin).
  static bool IsReservedAddress(std::string_view url);

  // The page's Fetch interception after navigation: every request to the
  // reserved address but a document's is answered here and none continues.
  // Documents sent there are the navigation's to refuse.
  void OnRequestPaused(PausedRequest& request);

 private:
  struct Outcome;
  // Runs one call of the page's; `sync` for the synchronous proxies.
  Outcome Perform(const Json& message, bool sync);
  // The object a call names; `root` gets the name it was reached through.
  ComPtr<IDispatch> Target(const Json& target, std::string* error, std::u16string* root = nullptr) const;
  // Drops the objects handed out through the named object `root`.
  void ForgetHandedOut(const std::u16string& root);
  Json ToJson(const VARIANT& value, std::string* error);
  bool FromJson(const Json& value, VARIANT* out, std::string* error) const;
  // Runtime.executionContextCreated: a new top document replaces the last.
  void OnContextCreated(const Json& params);
  // Runtime.bindingCalled for kHostObjectBinding.
  void OnBindingCalled(const Json& params);
  static void Fulfill(PausedRequest& request, int status, const Json& body);

  PageSession& session_;
  std::map<std::u16string, ComPtr<IDispatch>> named_;
  struct HandedOut {
    ComPtr<IDispatch> object;
    std::u16string root;
  };
  std::map<std::int64_t, HandedOut> handedOut_;
  // The named object the running call reached its target through.
  std::u16string performingRoot_;
  std::int64_t lastId_ = 0;
  // The top document's main world: only its scripts may call the binding.
  int topContextId_ = 0;
  // A host's Invoke may end the view; work after one checks this first.
  Lifetime lifetime_;
  PageSession::Registration contexts_, calls_;
};

}  // namespace engine::loader
