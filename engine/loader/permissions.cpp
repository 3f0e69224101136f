/*
 * Puts the host between a page's script and the browser's permissions. A script added to each
 * document wraps the calls that need one and sends a request through a binding; OnAsked matches it
 * to the origin of the calling context and raises permissionRequested, unless that origin and kind
 * were decided before. The decision goes through Apply, which sets it in the browser, and then
 * Answer, which lets the waiting call go on. Contexts must be recorded in origins_ before their
 * requests arrive, and a request without a recorded context is dropped.
 */
#include "engine/loader/permissions.h"

#include <memory>
#include <vector>

#include "engine/loader/event_args.h"
#include "engine/loader/script_dialogs.h"

namespace engine::loader {

// One row of the table that ties a name used by the script to the host's enum value and to the
// browser's own names. Decisions are remembered by the enum value, while the browser is told about
// each descriptor.
struct Permissions::Kind {
  const char* name;  // as the page's script asks
  COREWEBVIEW2_PERMISSION_KIND kind;
  std::vector<const char*> descriptors;  // the browser's permission names it covers
};

namespace {

// The script below spells this name out itself, so both must change together. If they differ, the
// script finds no function under its name and returns early, leaving the page's calls unwrapped.
constexpr const char* kPermissionBinding = "__vuvEnginePermission";

// Wraps the asking entry points of the document's own realm. Everything the
// wrappers use later is taken now, before the page's scripts run, so a page
// that replaces globals or prototypes' methods afterwards neither changes
// the wrappers nor learns a request's id (no Map, iterator, toString or
// toJSON of the page's is called with one). A request waits in `pending`
// until the engine answers it through __vuvEnginePermissionAnswer, which
// only an id the engine was given opens.
const char* PermissionScript() {
  // A second run in the same realm stops at the answer property that is already defined. askAll
  // asks one kind at a time: for video with audio, the microphone is asked about only after the
  // camera's answer was to proceed. A watch gets a local number first: the page receives 1 while
  // watches[1] is 0, and if the browser later returns 57, watches[1] becomes 57 and clearWatch(1)
  // clears 57. Clearing 1 before the answer removes the entry, so the late answer starts nothing.
  return R"JS((() => {
  const ask = globalThis.__vuvEnginePermission;
  if (typeof ask !== "function" || !globalThis.isSecureContext) return;
  if (Object.getOwnPropertyDescriptor(globalThis, "__vuvEnginePermissionAnswer")) return;
  const apply = Reflect.apply;
  const define = Object.defineProperty;
  const describe = Object.getOwnPropertyDescriptor;
  const create = Object.create;
  const stringify = JSON.stringify;
  const PromiseType = Promise;
  const Denial = DOMException;
  const Bytes = Uint8Array;
  const random = crypto.getRandomValues.bind(crypto);
  const here = location;
  const href = describe(here, "href").get;
  const activation = navigator.userActivation;
  const isActive = globalThis.UserActivation ? describe(UserActivation.prototype, "isActive").get : null;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const SensorError = globalThis.SensorErrorEvent;
  const positionError = globalThis.GeolocationPositionError ? GeolocationPositionError.prototype : null;
  const digits = "0123456789abcdef";
  const pending = create(null);

  const newId = () => {
    const bytes = new Bytes(16);
    random(bytes);
    let id = "";
    for (let i = 0; i < 16; i++) id += digits[bytes[i] >> 4] + digits[bytes[i] & 15];
    return id;
  };
  // `then(proceed)` runs once the engine answered.
  const askThen = (kind, then) => {
    const id = newId();
    pending[id] = then;
    const request = create(null);
    request.id = id;
    request.kind = kind;
    request.uri = apply(href, here, []);
    request.userInitiated = isActive !== null && apply(isActive, activation, []) === true;
    ask(stringify(request));
  };
  define(globalThis, "__vuvEnginePermissionAnswer", {
    value: (id, proceed) => {
      if (typeof id !== "string") return;
      const then = pending[id];
      if (typeof then !== "function") return;
      delete pending[id];
      then(proceed === true);
    },
  });

  const denied = () => new Denial("Permission denied", "NotAllowedError");
  const positionDenied = () => {
    const error = create(positionError);
    define(error, "code", {value: 1});
    define(error, "message", {value: "User denied Geolocation"});
    return error;
  };
  // Replaces target[name], a method, by make(original), as it was defined.
  const wrap = (target, name, make) => {
    const own = target ? describe(target, name) : undefined;
    if (!own || typeof own.value !== "function") return;
    define(target, name, {value: make(own.value), writable: own.writable, enumerable: own.enumerable,
                          configurable: own.configurable});
  };
  // A promise of the original's answer once every kind was granted.
  const askAll = (kinds, run) => new PromiseType((resolve, reject) => {
    const step = (i) => {
      if (i === kinds.length) {
        try {
          resolve(run());
        } catch (error) {
          reject(error);
        }
        return;
      }
      askThen(kinds[i], (proceed) => (proceed ? step(i + 1) : reject(denied())));
    };
    step(0);
  });

  const geolocation = globalThis.Geolocation ? Geolocation.prototype : null;
  wrap(geolocation, "getCurrentPosition", (original) => ({
    getCurrentPosition(success, error, options) {
      if (typeof success !== "function" || (error != null && typeof error !== "function")) {
        return apply(original, this, arguments);
      }
      const self = this;
      askThen("geolocation", (proceed) => {
        if (proceed) apply(original, self, [success, error, options]);
        else if (error) error(positionDenied());
      });
    },
  }).getCurrentPosition);
  // A watch has its id at once; the browser's comes with the answer.
  const watches = create(null);
  let lastWatch = 0;
  wrap(geolocation, "watchPosition", (original) => ({
    watchPosition(success, error, options) {
      if (typeof success !== "function" || (error != null && typeof error !== "function")) {
        return apply(original, this, arguments);
      }
      const self = this;
      const watch = ++lastWatch;
      watches[watch] = 0;
      askThen("geolocation", (proceed) => {
        if (!(watch in watches)) return;
        if (proceed) {
          watches[watch] = apply(original, self, [success, error, options]);
          return;
        }
        delete watches[watch];
        if (error) error(positionDenied());
      });
      return watch;
    },
  }).watchPosition);
  wrap(geolocation, "clearWatch", (original) => ({
    clearWatch(watch) {
      const key = watch | 0;
      const browsers = watches[key];
      if (browsers === undefined) return;
      delete watches[key];
      if (browsers !== 0) apply(original, this, [browsers]);
    },
  }).clearWatch);

  if (globalThis.Notification) {
    wrap(Notification, "requestPermission", (original) => ({
      requestPermission(callback) {
        const self = this;
        return new PromiseType((resolve, reject) => askThen("notifications", (proceed) => {
          if (!proceed) {
            if (typeof callback === "function") callback("denied");
            return resolve("denied");
          }
          try {
            resolve(apply(original, self, [callback]));
          } catch (error) {
            reject(error);
          }
        }));
      },
    }).requestPermission);
  }

  const mediaKinds = (constraints) => {
    const kinds = [];
    if (constraints && constraints.video) kinds[kinds.length] = "camera";
    if (constraints && constraints.audio) kinds[kinds.length] = "microphone";
    return kinds;
  };
  wrap(globalThis.MediaDevices ? MediaDevices.prototype : null, "getUserMedia", (original) => ({
    getUserMedia(constraints) {
      const kinds = mediaKinds(constraints);
      if (kinds.length === 0) return apply(original, this, arguments);
      const self = this;
      return askAll(kinds, () => apply(original, self, [constraints]));
    },
  }).getUserMedia);
  wrap(globalThis.Navigator ? Navigator.prototype : null, "webkitGetUserMedia", (original) => ({
    webkitGetUserMedia(constraints, success, error) {
      const kinds = mediaKinds(constraints);
      if (kinds.length === 0 || typeof success !== "function" || typeof error !== "function") {
        return apply(original, this, arguments);
      }
      const self = this;
      askAll(kinds, () => apply(original, self, [constraints, success, error])).then(undefined, error);
    },
  }).webkitGetUserMedia);

  const clipboard = globalThis.Clipboard ? Clipboard.prototype : null;
  wrap(clipboard, "readText", (original) => ({
    readText() {
      const self = this;
      return askAll(["clipboard-read"], () => apply(original, self, []));
    },
  }).readText);
  wrap(clipboard, "read", (original) => ({
    read(options) {
      const self = this;
      return askAll(["clipboard-read"], () => apply(original, self, [options]));
    },
  }).read);

  wrap(globalThis.Sensor ? Sensor.prototype : null, "start", (original) => ({
    start() {
      const self = this;
      askThen("sensors", (proceed) => {
        if (proceed) apply(original, self, []);
        else if (SensorError) apply(dispatch, self, [new SensorError("error", {error: denied()})]);
      });
    },
  }).start);
})();)JS";
}

// Built once and never changed afterwards, so a pointer to a row stays valid while a request waits
// for the host. "sensors" is a single question to the host but covers four browser permissions.
// Each row needs at least one descriptor, because Apply answers from the replies to its commands.
const std::vector<Permissions::Kind>& Kinds() {
  static const std::vector<Permissions::Kind> kinds = {
      {"geolocation", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, {"geolocation"}},
      {"notifications", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, {"notifications"}},
      {"camera", COREWEBVIEW2_PERMISSION_KIND_CAMERA, {"camera"}},
      {"microphone", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, {"microphone"}},
      {"clipboard-read", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, {"clipboard-read"}},
      {"sensors",
       COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS,
       {"accelerometer", "gyroscope", "magnetometer", "ambient-light-sensor"}},
  };
  return kinds;
}

// Compares text, not pointers. Null means the page sent a kind the table lacks, which OnAsked
// refuses without asking the host.
const Permissions::Kind* KindNamed(const std::string& name) {
  for (const Permissions::Kind& kind : Kinds()) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

// Matches what newId in the script makes: 16 random bytes, two lowercase hex digits each, so 32
// characters. Uppercase digits are turned down as well.
bool IsRequestId(const std::string& id) {
  if (id.size() != 32) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

// The script is added without a world, so it runs among the page's own scripts, where the calls it
// wraps live. That also puts the binding within the page's reach, which is why OnAsked checks what
// it receives.
Permissions::Permissions(PageSession& session, PageEvents& events)
    : session_(session),
      events_(events),
      created_(session.On("Runtime.executionContextCreated",
                          [this](const nlohmann::json& params) { OnContextCreated(params); })),
      destroyed_(session.On("Runtime.executionContextDestroyed",
                            [this](const nlohmann::json& params) {
                              // A request still on its way from this context then finds no origin
                              // and is dropped.
                              origins_.erase(params.value("executionContextId", 0));
                            })),
      cleared_(session.On("Runtime.executionContextsCleared", [this](const nlohmann::json&) { origins_.clear(); })),
      asked_(session.OnBinding(kPermissionBinding, [this](const nlohmann::json& params) { OnAsked(params); })) {
  session.AddDocumentScript(kPermissionBinding, PermissionScript());
}

// Records the origin the browser reports for a context. The payload of a request is written by
// page script, so the origin is taken from here instead.
void Permissions::OnContextCreated(const nlohmann::json& params) {
  const nlohmann::json context = params.value("context", nlohmann::json::object());
  const nlohmann::json aux = context.value("auxData", nlohmann::json::object());
  // Isolated worlds are passed over; only a frame's default context is recorded, and only those
  // can have requests answered.
  if (!aux.value("isDefault", false)) return;
  origins_[context.value("id", 0)] = context.value("origin", std::string());
}

// Checks a request step by step: first the context, then the payload, the id, and the kind with
// its origin. Failures up to the id end in silence, later ones in a refusal the script is told
// about.
void Permissions::OnAsked(const nlohmann::json& params) {
  Request request;
  request.context = params.value("executionContextId", 0);
  const auto origin = origins_.find(request.context);
  if (origin == origins_.end()) return;
  request.origin = origin->second;
  // Parsing with exceptions off gives a discarded value for malformed text, which the object test
  // below turns away.
  const nlohmann::json asked = nlohmann::json::parse(params.value("payload", std::string()), nullptr, false);
  if (!asked.is_object()) return;
  request.id = asked.value("id", std::string());
  // Without an id the page's script waits for nothing: no answer is due.
  if (!IsRequestId(request.id)) return;
  request.kind = KindNamed(asked.value("kind", std::string()));
  // The browser keeps nothing for an opaque origin ("null", or "://" for
  // the first empty document).
  const bool opaque = request.origin.empty() || request.origin == "null" || request.origin.starts_with("://");
  // Goes straight to Answer, since Apply reads the kind's descriptors and kind may be null here.
  // Nothing is stored, and the host is not asked.
  if (!request.kind || opaque) return Answer(request, false);
  const auto uri = asked.find("uri");
  // The page's address when it is of the calling document's origin;
  // documents that inherit an origin (about:blank, srcdoc) are named by it.
  request.uri = uri != asked.end() && uri->is_string() &&
                        ScriptDialogs::OriginOf(uri->get<std::string>()) == request.origin
                    ? uri->get<std::string>()
                    : request.origin;
  const auto userInitiated = asked.find("userInitiated");
  // Only a JSON true counts; a missing field or another type reads as false.
  request.userInitiated = userInitiated != asked.end() && userInitiated->is_boolean() && userInitiated->get<bool>();

  const auto known = decided_.find({request.origin, request.kind->kind});
  // The host is asked once per origin and kind: after it allowed the camera, the next camera
  // request from that origin raises no event. The setting is still sent to the browser again
  // before the page goes on.
  if (known != decided_.end()) return Apply(request, known->second);
  // The callback holds its own copy of the request, because the host's decision may come after
  // this method has returned.
  ComPtr<PermissionRequestedArgs> args(new PermissionRequestedArgs(
      request.uri, request.kind->kind, request.userInitiated,
      lifetime_.Guard([this, request](COREWEBVIEW2_PERMISSION_STATE state) { Decided(request, state); })));
  events_.permissionRequested.Raise(events_.sender, args.Get());
  args->Raised();
}

void Permissions::Decided(const Request& request, COREWEBVIEW2_PERMISSION_STATE state) {
  // A host that leaves the default refuses this request only. Nothing goes into decided_, so the
  // next request of that origin and kind raises the event again.
  if (state == COREWEBVIEW2_PERMISSION_STATE_DEFAULT) return Apply(request, false);
  const bool granted = state == COREWEBVIEW2_PERMISSION_STATE_ALLOW;
  // Requests asked before the first decision each raise their own event, so a later decision can
  // replace an earlier one here.
  decided_[{request.origin, request.kind->kind}] = granted;
  Apply(request, granted);
}

void Permissions::Apply(const Request& request, bool granted) {
  if (session_.closed()) return;
  // Every name the kind covers is set before the page's call goes on; one
  // the browser refuses refuses the request.
  struct Outcome {
    std::size_t waiting;
    bool failed = false;
  };
  // Shared by the replies to all the commands below. For "sensors" it starts at 4 and each reply
  // takes one off; the fourth sends the answer, and a single failure among them makes it a
  // refusal. Replies run on the session's creating thread, so the count needs no lock.
  auto outcome = std::make_shared<Outcome>(Outcome{request.kind->descriptors.size()});
  for (const char* name : request.kind->descriptors) {
    session_.Send("Browser.setPermission",
                  {{"origin", request.origin},
                   {"permission", {{"name", name}}},
                   {"setting", granted ? "granted" : "denied"}},
                  [this, request, outcome](const PageSession::Response& response) {
                    if (!response.ok()) outcome->failed = true;
                    // Proceeding means the setting is in place, not that it was granted. After a
                    // denial that was set, the page's original call still runs and meets the
                    // browser's "denied" setting; the script's own refusals serve the cases where
                    // the browser could not be told.
                    if (--outcome->waiting == 0) Answer(request, !outcome->failed);
                  });
  }
}

// Runs in the context that asked, since the waiting callbacks are kept separately in each
// document's realm. The script deletes an id as it answers it, so a second answer for the same id
// does nothing.
void Permissions::Answer(const Request& request, bool proceed) {
  if (session_.closed()) return;
  // Named as a global binding, which a page script cannot shadow: the
  // property is not configurable.
  session_.Send("Runtime.callFunctionOn",
                {{"functionDeclaration", "function (id, proceed) { __vuvEnginePermissionAnswer(id, proceed); }"},
                 {"executionContextId", request.context},
                 {"arguments", nlohmann::json::array({{{"value", request.id}}, {{"value", proceed}}})},
                 {"returnByValue", true}});
}

}  // namespace engine::loader
