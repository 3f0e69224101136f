#pragma once
// The page's side of host objects: the proxies under
// window.chrome.webview.hostObjects, added to every top document.
//
// Messages to the host are JSON: {target, kind, member, args, call}, where
// target is {"name": N} for an object the host added or {"id": N} for one it
// handed out, kind is "get", "set" or "call", and call (asynchronous only)
// numbers the promise the answer settles. Answers are {ok, value} or
// {ok: false, error}; a synchronous read of a member that is a method answers
// {ok, method: true}. Values are JSON values, {"object": id} for a host
// object and {"empty": true} for undefined.

namespace engine::loader {

// The binding the asynchronous proxies post their messages through.
inline constexpr const char* kHostObjectBinding = "__vuvEngineHostObject";
// The function the engine calls in the page to settle an asynchronous call.
inline constexpr const char* kHostObjectReply = "__vuvEngineHostObjectReply";
// Where the synchronous proxies send their messages; the view answers every
// request to this origin itself, none goes to the network.
inline constexpr const char* kHostObjectOrigin = "https://host-objects.vuv.invalid";
inline constexpr const char* kHostObjectUrlPattern = "https://host-objects.vuv.invalid/*";

inline const char* HostObjectProxyScript() {
  return R"JS((() => {
  if (window.top !== window) return;
  const post = globalThis.__vuvEngineHostObject;
  if (typeof post !== "function") return;
  const chrome = globalThis.chrome || (globalThis.chrome = {});
  const webview = chrome.webview || (chrome.webview = {});
  if (webview.hostObjects) return;
  // Taken now, so a page replacing them later does not see the messages.
  const Xhr = XMLHttpRequest;
  const xhrOpen = Xhr.prototype.open;
  const xhrSend = Xhr.prototype.send;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const endpoint = "https://host-objects.vuv.invalid/call";

  const targets = new WeakMap();  // proxy -> its target, so proxies can be passed back
  const pending = new Map();      // call -> {resolve, reject}
  let lastCall = 0;

  const encode = (value) => {
    if (value === undefined) return {empty: true};
    if (value === null || typeof value === "string" || typeof value === "boolean") return value;
    if (typeof value === "number") {
      if (!Number.isFinite(value)) throw new TypeError("a host object takes finite numbers only");
      return value;
    }
    const target = targets.get(value);
    if (target) return {object: target};
    throw new TypeError("a host object takes strings, numbers, booleans, null, undefined and host objects");
  };
  const decode = (value, sync) => {
    if (value === null || typeof value !== "object") return value;
    if (value.empty) return undefined;
    return objectProxy({id: value.object}, sync);
  };

  const request = (build) => new Promise((resolve, reject) => {
    const call = ++lastCall;
    const message = build();
    message.call = call;
    pending.set(call, {resolve, reject});
    try {
      post(stringify(message));
    } catch (error) {
      pending.delete(call);
      throw error;
    }
  });
  Object.defineProperty(globalThis, "__vuvEngineHostObjectReply", {
    value: (call, reply) => {
      const waiting = pending.get(call);
      if (!waiting) return;
      pending.delete(call);
      if (reply && reply.ok) {
        waiting.resolve(decode(reply.value, false));
      } else {
        waiting.reject(new Error(reply && reply.error ? reply.error : "the host object call failed"));
      }
    },
  });

  const requestSync = (message) => {
    const xhr = new Xhr();
    xhrOpen.call(xhr, "POST", endpoint, false);
    xhrSend.call(xhr, stringify(message));
    let reply = null;
    try {
      reply = parse(xhr.responseText);
    } catch (error) {
    }
    if (!reply || typeof reply !== "object") throw new Error("the host object call failed with status " + xhr.status);
    if (!reply.ok) throw new Error(reply.error || "the host object call failed with status " + xhr.status);
    return reply;
  };

  // An asynchronous member: awaiting it reads the property, calling it
  // calls the method.
  const memberProxy = (target, member) => {
    const read = () => request(() => ({target, kind: "get", member}));
    return new Proxy(function () {}, {
      get: (_, key) => {
        if (key === "then") return (resolved, rejected) => read().then(resolved, rejected);
        if (key === "catch") return (rejected) => read().catch(rejected);
        if (key === "finally") return (done) => read().finally(done);
        return undefined;
      },
      apply: (_, __, args) => request(() => ({target, kind: "call", member, args: args.map(encode)})),
    });
  };

  const syncMember = (target, member) => {
    const reply = requestSync({target, kind: "get", member});
    if (!reply.method) return decode(reply.value, true);
    return (...args) => decode(requestSync({target, kind: "call", member, args: args.map(encode)}).value, true);
  };

  const objectProxy = (target, sync) => {
    const proxy = new Proxy(Object.create(null), {
      // "then" stays undefined, so a proxy can itself be awaited or resolved to.
      get: (_, key) => {
        if (typeof key !== "string" || key === "then") return undefined;
        return sync ? syncMember(target, key) : memberProxy(target, key);
      },
      set: (_, key, value) => {
        if (typeof key !== "string") return false;
        const message = {target, kind: "set", member: key, args: [encode(value)]};
        if (sync) {
          requestSync(message);
        } else {
          post(stringify(message));
        }
        return true;
      },
    });
    targets.set(proxy, target);
    return proxy;
  };

  const root = (sync, other) => new Proxy(Object.create(null), {
    get: (_, key) => {
      if (typeof key !== "string" || key === "then") return undefined;
      if (key === "sync" && other) return other;
      return objectProxy({name: key}, sync);
    },
    set: () => false,
  });
  Object.defineProperty(webview, "hostObjects", {value: root(false, root(true, null)), enumerable: true});
})();)JS";
}

}  // namespace engine::loader
