/*
 * Turns a menu request from the page into a ContextMenuRequested event and then into an action.
 * The injected script posts JSON through the binding; OnReported accepts it only from a context
 * listed in worlds_, builds a Request, and Raise offers the host a default item list. Settled then
 * either runs the host's pick or posts Show, and both ways end in Run, which separates custom
 * items from RunDefault. The Request is copied along the whole path, because the page may navigate
 * before an answer comes. NoteInput must see a right press before the report it causes, since that
 * report consumes the stored position.
 */
#include "engine/loader/context_menu.h"

#include <cmath>
#include <utility>
#include <vector>

#include "runtime/text/ustring.h"
#include "runtime/window/clipboard.h"
#include "runtime/window/messages.h"
#include "runtime/window/window.h"

namespace engine::loader {

namespace {

// Must match the name the script looks up on globalThis: if they differ, the script returns at its
// first check and no menu is reported.
constexpr const char* kContextMenuBinding = "__vuvEngineContextMenu";
// OnContextCreated recognises our contexts by this name, so the script has to be added under the
// same one.
constexpr const char* kContextMenuWorld = "__vuvEngineContextMenuWorld";

// Runs in the isolated world, so the document's getters are the browser's
// own whatever the page does to its copies.
const char* ContextMenuScript() {
  // The listener captures on the window, so it runs ahead of listeners deeper in the tree. The
  // copy it dispatches passes through the same listener, which returns early because a scripted
  // event is untrusted. dispatchEvent gives false when the page cancelled the copy, and then
  // nothing is reported. Positions add up the enclosing frames: a click at (10, 20) in a frame
  // whose box starts at (100, 50) with a 2 pixel border is reported as (112, 72). A cross-origin
  // parent hides frameElement, so the sum stops there. `last` keeps the media element for a later
  // loop or controls toggle.
  return R"JS((() => {
  const report = globalThis.__vuvEngineContextMenu;
  if (typeof report !== "function") return;
  const copies = new WeakSet();
  let last = null;  // what the latest menu was opened on
  const up = (node) => node.parentNode || node.host || null;
  const closest = (node, test) => {
    for (let n = node; n; n = up(n)) if (test(n)) return n;
    return null;
  };
  const isLink = (n) => (n instanceof HTMLAnchorElement || n instanceof HTMLAreaElement) && n.href !== "";
  const isEditable = (n) => {
    const element = n instanceof Element ? n : n && n.parentElement;
    if (!element) return false;
    if (element instanceof HTMLTextAreaElement) return !element.readOnly && !element.disabled;
    if (element instanceof HTMLInputElement) {
      return !element.readOnly && !element.disabled &&
             ["text", "search", "url", "tel", "email", "password", "number"].includes(element.type);
    }
    return element.isContentEditable;
  };
  const selected = () => {
    const field = document.activeElement;
    if (field instanceof HTMLTextAreaElement ||
        (field instanceof HTMLInputElement && field.selectionStart !== null)) {
      return field.type === "password" ? "" : field.value.slice(field.selectionStart, field.selectionEnd);
    }
    return String(getSelection());
  };
  // Where this frame stands in the top document, as far as it may know.
  const frameOffset = () => {
    let x = 0, y = 0;
    try {
      for (let w = window; w !== w.top && w.frameElement; w = w.parent) {
        const box = w.frameElement.getBoundingClientRect();
        x += box.left + w.frameElement.clientLeft;
        y += box.top + w.frameElement.clientTop;
      }
    } catch (error) {}
    return {x, y};
  };
  globalThis.__vuvEngineContextMenuAct = (action) => {
    if (!last) return;
    if (action === "loop") last.loop = !last.loop;
    if (action === "controls") last.controls = !last.controls;
  };
  addEventListener("contextmenu", (event) => {
    if (!event.isTrusted || copies.has(event)) return;
    event.stopImmediatePropagation();
    event.preventDefault();
    const target = event.composedPath()[0] || event.target;
    const copy = new MouseEvent("contextmenu", {
      bubbles: true, cancelable: true, composed: true, view: window, detail: event.detail,
      screenX: event.screenX, screenY: event.screenY, clientX: event.clientX, clientY: event.clientY,
      ctrlKey: event.ctrlKey, shiftKey: event.shiftKey, altKey: event.altKey, metaKey: event.metaKey,
      button: event.button, buttons: event.buttons,
    });
    copies.add(copy);
    if (!target.dispatchEvent(copy)) return;
    const info = {kind: "page", frameUri: location.href, mainFrame: window.top === window,
                  editable: isEditable(target), selection: selected(), button: event.button};
    const offset = frameOffset();
    info.x = event.clientX + offset.x;
    info.y = event.clientY + offset.y;
    const media = closest(target, (n) => n instanceof HTMLImageElement || n instanceof HTMLMediaElement);
    last = media;
    if (media instanceof HTMLImageElement) {
      info.kind = "image";
      info.source = media.currentSrc || media.src;
    } else if (media) {
      info.kind = media instanceof HTMLVideoElement ? "video" : "audio";
      info.source = media.currentSrc || media.src;
      info.loop = media.loop;
      info.controls = media.controls;
    } else if (info.selection !== "") {
      info.kind = "selection";
    }
    const link = closest(target, isLink);
    if (link) {
      info.link = link.href;
      info.linkText = (link.innerText || link.textContent || "").trim();
    }
    report(JSON.stringify(info));
  }, true);
})();)JS";
}

// One row of the default menu. The pointers refer to string literals, so rows can be constexpr and
// Builder::Add copies their text into each new item.
struct Default {
  INT id;
  const char* name;
  const char16_t* label;
  const char* shortcut;
  // Defaulted so that only the check boxes, loop and controls, have to name a kind.
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
};

constexpr Default kBack{kCommandBack, "back", u"Back", "Alt+Left Arrow"};
constexpr Default kForward{kCommandForward, "forward", u"Forward", "Alt+Right Arrow"};
constexpr Default kReload{kCommandReload, "reload", u"Reload", "Ctrl+R"};
constexpr Default kSaveAs{kCommandSaveAs, "saveAs", u"Save as", "Ctrl+S"};
constexpr Default kPrint{kCommandPrint, "print", u"Print", "Ctrl+P"};
constexpr Default kInspect{kCommandInspect, "inspectElement", u"Inspect", "Ctrl+Shift+I"};
constexpr Default kCut{kCommandCut, "cut", u"Cut", "Ctrl+X"};
constexpr Default kCopy{kCommandCopy, "copy", u"Copy", "Ctrl+C"};
constexpr Default kPaste{kCommandPaste, "paste", u"Paste", "Ctrl+V"};
constexpr Default kSelectAll{kCommandSelectAll, "selectAll", u"Select all", "Ctrl+A"};
constexpr Default kOpenLink{kCommandOpenLinkInNewWindow, "openLinkInNewWindow", u"Open link in new window", ""};
constexpr Default kSaveLink{kCommandSaveLinkAs, "saveLinkAs", u"Save link as", ""};
constexpr Default kCopyLink{kCommandCopyLinkLocation, "copyLinkLocation", u"Copy link", ""};
constexpr Default kSaveImage{kCommandSaveImageAs, "saveImageAs", u"Save image as", ""};
constexpr Default kCopyImage{kCommandCopyImage, "copyImage", u"Copy image", ""};
constexpr Default kCopyImageLink{kCommandCopyImageLocation, "copyImageLocation", u"Copy image link", ""};
// Shares its label with kSaveAs; the id tells them apart, and RunDefault saves the media source
// for this one and the page for the other.
constexpr Default kSaveMedia{kCommandSaveMediaAs, "saveMediaAs", u"Save as", ""};
constexpr Default kLoop{kCommandLoop, "loop", u"Loop", "", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX};
constexpr Default kControls{kCommandShowAllControls, "showAllControls", u"Show controls", "",
                            COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX};

// Collects items while keeping separators tidy: none at the start, no two in a row, none at the
// end. DefaultItems can therefore close every group with Separator() without knowing whether
// another group follows.
class Builder {
 public:
  void Add(const Default& item, bool enabled, bool checked = false) {
    ContextMenuItem::Fields fields;
    fields.name = item.name;
    fields.label = item.label;
    fields.commandId = item.id;
    fields.shortcut = item.shortcut;
    fields.kind = item.kind;
    fields.enabled = enabled;
    fields.checked = checked;
    items_->Append(ComPtr<ContextMenuItem>(new ContextMenuItem(std::move(fields), false)));
    separated_ = false;
  }
  void Separator() {
    // An empty list or a separator just added makes this a no-op, so groups that add nothing leave
    // no stray line.
    if (separated_ || items_->items().empty()) return;
    ContextMenuItem::Fields fields;
    fields.name = "separator";
    fields.commandId = kCommandSeparator;
    fields.kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
    items_->Append(ComPtr<ContextMenuItem>(new ContextMenuItem(std::move(fields), false)));
    separated_ = true;
  }
  // Call once, at the end: separated_ is not reset here, so a second call after a dropped
  // separator would remove a real item.
  ComPtr<ContextMenuItemCollection> Done() {
    // separated_ is set only after an append, so the list holds at least one entry and size() - 1
    // cannot wrap around.
    if (separated_) items_->RemoveValueAtIndex(static_cast<UINT>(items_->items().size() - 1));
    return items_;
  }

 private:
  ComPtr<ContextMenuItemCollection> items_{new ContextMenuItemCollection()};
  bool separated_ = false;
};

// The names are those the script writes into `kind`. Anything else, including the empty string
// Text() gives for a missing key, counts as the page.
COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND KindNamed(const std::string& name) {
  if (name == "image") return COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE;
  if (name == "selection") return COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT;
  if (name == "audio") return COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_AUDIO;
  if (name == "video") return COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_VIDEO;
  return COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
}

// A missing key or a value of another type reads as empty. json::value() would throw on a wrong
// type, which a report from the page must not be able to cause here.
std::string Text(const nlohmann::json& from, const char* key) {
  const auto found = from.find(key);
  return found != from.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a JSON true counts; a number or the string "true" reads as false.
bool Flag(const nlohmann::json& from, const char* key) {
  const auto found = from.find(key);
  return found != from.end() && found->is_boolean() && found->get<bool>();
}

// Only addresses the engine can stand behind leave the page.
bool IsWebAddress(const std::string& uri) {
  // The comparison is case-sensitive, which fits a link's href as the browser resolves it, with
  // the scheme in lower case. A "mailto:" or "javascript:" link fails, so its open item is
  // disabled.
  return uri.starts_with("http://") || uri.starts_with("https://") || uri.starts_with("file:") ||
         uri.starts_with("data:") || uri.starts_with("blob:") || uri.starts_with("about:");
}

// Translates the collection as it stands when the menu is shown, so items the host added, removed
// or relabelled appear that way. Submenus are handled by recursion.
std::vector<PopupMenuItem> PopupItems(const ContextMenuItemCollection& items) {
  std::vector<PopupMenuItem> popup;
  for (const ComPtr<ContextMenuItem>& item : items.items()) {
    const ContextMenuItem::Fields& fields = item->fields();
    PopupMenuItem entry;
    entry.enabled = fields.enabled;
    entry.checked = fields.checked;
    entry.radio = fields.kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_RADIO;
    entry.check = fields.kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX;
    entry.shortcut = runtime::FromUtf8(fields.shortcut);
    entry.icon = item->icon();
    switch (fields.kind) {
      case COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR:
        entry.caption = u"-";
        break;
      case COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU:
        entry.caption = fields.label;
        entry.children = PopupItems(*item->children());
        // An empty submenu is shown, but has nothing to open.
        if (entry.children.empty()) entry.enabled = false;
        break;
      // Plain commands, check boxes and radio items all end here; the flags set above tell the
      // popup how to draw them.
      default:
        entry.caption = fields.label;
        // Command ids the menu hands back; 0 is "nothing chosen".
        entry.commandId = fields.commandId > 0 ? static_cast<UINT>(fields.commandId) : 0;
        break;
    }
    popup.push_back(std::move(entry));
  }
  return popup;
}

}  // namespace

// The registrations are declared after worlds_ and view_, so the handlers find both constructed,
// and on destruction the subscriptions go before the state they touch.
ContextMenu::ContextMenu(PageSession& session, PageEvents& events, IUnknown* owner, View view)
    : session_(session),
      events_(events),
      owner_(owner),
      view_(std::move(view)),
      created_(session.On("Runtime.executionContextCreated",
                          [this](const nlohmann::json& params) { OnContextCreated(params); })),
      destroyed_(session.On("Runtime.executionContextDestroyed",
                            [this](const nlohmann::json& params) {
                              // This arrives for the page's own contexts too; erasing an id that
                              // was not recorded does nothing. Once ours is gone, InWorld refuses
                              // to send to it.
                              worlds_.erase(params.value("executionContextId", 0));
                            })),
      cleared_(session.On("Runtime.executionContextsCleared", [this](const nlohmann::json&) { worlds_.clear(); })),
      reported_(session.OnBinding(kContextMenuBinding, [this](const nlohmann::json& params) { OnReported(params); })) {
  // Added after the handlers are registered, so that the creation of the script's world is seen
  // and recorded before its first report is checked.
  session.AddDocumentScript(kContextMenuBinding, ContextMenuScript(), kContextMenuWorld);
}

// Remembers only the press, not the release or other buttons. A later right press overwrites an
// unused one, and OnReported takes it.
void ContextMenu::NoteInput(const std::string& method, const nlohmann::json& params) {
  if (method != "Input.dispatchMouseEvent" || params.value("button", std::string()) != "right") return;
  if (params.value("type", std::string()) != "mousePressed") return;
  rightPressed_ = true;
  rightPress_ = POINT{params.value("x", 0), params.value("y", 0)};
}

void ContextMenu::OnContextCreated(const nlohmann::json& params) {
  const nlohmann::json context = params.value("context", nlohmann::json::object());
  // A document has other contexts as well, at least the page's main world; keeping only ours is
  // what lets OnReported reject calls from the rest.
  if (context.value("name", std::string()) != kContextMenuWorld) return;
  const nlohmann::json aux = context.value("auxData", nlohmann::json::object());
  // The frame id is stored with the context because a report carries only the context id, and the
  // main frame is recognised by its frame id.
  worlds_[context.value("id", 0)] = aux.value("frameId", std::string());
}

void ContextMenu::OnReported(const nlohmann::json& params) {
  Request request;
  request.context = params.value("executionContextId", 0);
  // Only our own world reports; anything else calling the binding is ignored.
  if (!worlds_.contains(request.context)) return;
  // Parsing with exceptions switched off yields a discarded value for malformed text, which is not
  // an object and so ends the request on the next line.
  const nlohmann::json info = nlohmann::json::parse(params.value("payload", std::string()), nullptr, false);
  if (!info.is_object()) return;
  // Taken before the check for disabled menus: otherwise a press whose menu was suppressed would
  // stay behind and misplace a later one.
  const bool pressed = std::exchange(rightPressed_, false);
  // An unset callback counts as enabled here, unlike the ability callbacks in Raise, where unset
  // means no.
  if (view_.defaultMenusEnabled && !view_.defaultMenusEnabled()) return;

  ContextMenuTargetFields& target = request.target;
  target.kind = KindNamed(Text(info, "kind"));
  target.editable = Flag(info, "editable");
  // The protocol gives a page's top frame the same id as its target. This is decided from the
  // recorded frame, not from the `mainFrame` value in the report.
  target.mainFrame = worlds_[request.context] == session_.targetId();
  target.pageUri = view_.source ? view_.source() : std::string();
  target.frameUri = Text(info, "frameUri");
  target.linkUri = Text(info, "link");
  target.linkText = target.linkUri.empty() ? std::string() : Text(info, "linkText");
  target.sourceUri = Text(info, "source");
  target.selectionText = Text(info, "selection");
  request.loop = Flag(info, "loop");
  request.controls = Flag(info, "controls");
  // A right press the view sent says exactly where its menu goes; the
  // keyboard's menu goes where the page put its event.
  if (pressed && info.value("button", 0) == 2) {
    request.location = rightPress_;
  } else {
    // Fractions are rounded to the nearest pixel, so 10.6 becomes 11; a missing or non-numeric
    // coordinate becomes 0.
    const auto number = [&](const char* key) {
      const auto found = info.find(key);
      return found != info.end() && found->is_number() ? static_cast<LONG>(std::lround(found->get<double>())) : 0;
    };
    request.location = POINT{number("x"), number("y")};
  }

  // Paste is offered only with text to paste: the clipboard answers later.
  if (!target.editable) return Raise(request, false);
  // The answer may come after this function has returned, so the request is captured by value. The
  // session can close in between, hence the check. An empty clipboard still raises the menu, only
  // with paste disabled.
  RequestClipboardText(lifetime_.Guard([this, request](const String& text) {
    if (!session_.closed()) Raise(request, !text.empty());
  }));
}

// Link, image and media groups add up, then at most one of the editable, selection or page groups
// follows. An image inside a link with no selection gives three link items, a separator, three
// image items, and Inspect after another separator when the tools are enabled.
ComPtr<ContextMenuItemCollection> ContextMenu::DefaultItems(const ContextMenuTargetFields& target, const Abilities& can,
                                                            bool loop, bool controls) {
  Builder menu;
  const bool link = !target.linkUri.empty();
  // Taken from the text and not from the target kind: an image clicked while text is selected
  // stays an image, yet still gets Copy and Print for the selection.
  const bool selection = !target.selectionText.empty();
  const bool media = target.kind == COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_AUDIO ||
                     target.kind == COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_VIDEO;
  const bool image = target.kind == COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE;
  if (link) {
    menu.Add(kOpenLink, IsWebAddress(target.linkUri));
    menu.Add(kSaveLink, can.saveLink);
    menu.Add(kCopyLink, true);
    menu.Separator();
  }
  if (image) {
    menu.Add(kSaveImage, can.saveSource);
    // Listed but disabled in every case; RunDefault has no action for this id.
    menu.Add(kCopyImage, false);
    menu.Add(kCopyImageLink, !target.sourceUri.empty());
    menu.Separator();
  }
  if (media) {
    // The check marks show the element's state at the time of the click; choosing the item toggles
    // the element through InWorld.
    menu.Add(kLoop, true, loop);
    menu.Add(kControls, true, controls);
    menu.Separator();
    menu.Add(kSaveMedia, can.saveSource);
    menu.Separator();
  }
  if (target.editable) {
    menu.Add(kCut, selection);
    menu.Add(kCopy, selection);
    menu.Add(kPaste, can.canPaste);
    menu.Separator();
    menu.Add(kSelectAll, true);
    menu.Separator();
  } else if (selection) {
    menu.Add(kCopy, true);
    menu.Separator();
    menu.Add(kPrint, can.print);
    menu.Separator();
  } else if (!link && !image && !media) {
    menu.Add(kBack, can.canGoBack);
    menu.Add(kForward, can.canGoForward);
    menu.Add(kReload, true);
    menu.Separator();
    menu.Add(kSaveAs, can.savePage);
    menu.Add(kPrint, can.print);
    menu.Separator();
  }
  // Offered while the developer tools are enabled; usable where the
  // browser has a window to open them in.
  if (can.devTools) menu.Add(kInspect, can.inspect);
  return menu.Done();
}

// Abilities are asked afresh for each request, so the enabled states reflect the view at this
// moment.
void ContextMenu::Raise(const Request& request, bool canPaste) {
  // A callback the view did not supply means the ability is absent, so its item is disabled and
  // not called into.
  const auto flag = [](const std::function<bool()>& ask) { return ask && ask(); };
  Abilities can;
  can.canGoBack = flag(view_.canGoBack);
  can.canGoForward = flag(view_.canGoForward);
  can.canPaste = canPaste;
  can.devTools = flag(view_.devToolsEnabled);
  can.inspect = can.devTools && flag(view_.canInspect);
  can.print = flag(view_.canPrint);
  can.savePage = CanSave(request.target.pageUri);
  // Without a link the address is empty, and CanSave answers false for that; the same holds for
  // the source.
  can.saveLink = CanSave(request.target.linkUri);
  can.saveSource = CanSave(request.target.sourceUri);
  ComPtr<ContextMenuItemCollection> items = DefaultItems(request.target, can, request.loop, request.controls);
  // The same collection goes to the host through the args and is read back in Settled, which is
  // how the host's edits reach the shown menu.
  ComPtr<ContextMenuRequestedArgs> args(new ContextMenuRequestedArgs(
      items, ComPtr<ContextMenuTarget>(new ContextMenuTarget(request.target)), request.location,
      lifetime_.Guard([this, request](ContextMenuRequestedArgs& settled) { Settled(request, settled); })));
  events_.contextMenuRequested.Raise(events_.sender, static_cast<ICoreWebView2ContextMenuRequestedEventArgs*>(args.Get()));
  // Tells the args that the handlers have returned. Settled follows through the callback above,
  // possibly later when the host took a deferral.
  args->Raised();
}

void ContextMenu::Settled(const Request& request, ContextMenuRequestedArgs& args) {
  if (session_.closed()) return;
  ComPtr<ContextMenuItemCollection> items(args.items());
  if (args.handled()) {
    // -1 means the host chose nothing. It is also the separators' id, so a separator can never be
    // run from here.
    if (args.selectedCommandId() != -1) Run(request, *items, args.selectedCommandId());
    return;
  }
  // Shown from the loop, not from inside the page's report or the host's
  // deferral: the menu runs a loop of its own.
  runtime::PostTask(GetCurrentThreadId(), lifetime_.Guard([this, request, items] {
                      const ComPtr<IUnknown> keep(owner_);  // a handler may release the view meanwhile
                      Show(request, items);
                    }));
}

void ContextMenu::Show(const Request& request, ComPtr<ContextMenuItemCollection> items) {
  // A host may have emptied the collection to suppress the menu, and the session may have closed
  // since the task was posted.
  if (session_.closed() || items->items().empty()) return;
  const HWND window = view_.window ? view_.window() : HWND{0};
  POINT at = request.location;
  // The location is relative to the view's window while the popup wants screen coordinates.
  // Without a window it is used unchanged.
  if (window != 0) ClientToScreen(window, &at);
  // Taken before the popup, whose own message loop can run code that destroys this object.
  const Lifetime::Token alive = lifetime_.token();
  const UINT chosen = TrackPopupMenu(PopupItems(*items), at, window);
  // The token must be tested first: if it has expired, session_ and the other members are gone and
  // may not be read. A chosen id of 0 means the menu was dismissed.
  if (alive.expired() || chosen == 0 || session_.closed()) return;
  Run(request, *items, static_cast<INT>(chosen));
}

// Meeting point of the host's own pick and the popup's. A handling host can name any id, so an
// unknown or disabled one is dropped here and not left to the menu to prevent.
void ContextMenu::Run(const Request& request, ContextMenuItemCollection& items, INT commandId) {
  ContextMenuItem* item = items.Find(commandId);
  if (!item || !item->fields().enabled) return;
  if (item->custom()) return item->RaiseSelected();
  RunDefault(request, commandId);
}

// Acts on what was recorded when the menu was requested, so a page that has since changed its link
// or selection does not alter the addresses or text used.
void ContextMenu::RunDefault(const Request& request, INT commandId) {
  const auto call = [](const std::function<void()>& action) {
    if (action) action();
  };
  switch (commandId) {
    case kCommandBack:
      return call(view_.goBack);
    case kCommandForward:
      return call(view_.goForward);
    case kCommandReload:
      return call(view_.reload);
    case kCommandCut:
      // Editing commands are replayed as Ctrl key presses, so the page's focused field carries
      // them out and its key handlers see them as usual.
      return Keys('X', "x", "KeyX");
    case kCommandCopy:
      // A selection outside any field is copied as the menu saw it.
      if (!request.target.editable) return SetClipboardText(runtime::FromUtf8(request.target.selectionText));
      return Keys('C', "c", "KeyC");
    case kCommandPaste:
      return Keys('V', "v", "KeyV");
    case kCommandSelectAll:
      return Keys('A', "a", "KeyA");
    case kCommandOpenLinkInNewWindow:
      // The address is checked again because the host may have enabled the item for a link that
      // failed the check in DefaultItems.
      if (view_.openWindow && IsWebAddress(request.target.linkUri)) view_.openWindow(request.target.linkUri);
      return;
    case kCommandCopyLinkLocation:
      return SetClipboardText(runtime::FromUtf8(request.target.linkUri));
    case kCommandCopyImageLocation:
      return SetClipboardText(runtime::FromUtf8(request.target.sourceUri));
    case kCommandSaveAs:
      return Save(request.target.pageUri);
    case kCommandSaveLinkAs:
      return Save(request.target.linkUri);
    case kCommandSaveImageAs:
    case kCommandSaveMediaAs:
      return Save(request.target.sourceUri);
    case kCommandPrint:
      // A host may enable an item the engine left disabled: it still does
      // only what can work.
      if (view_.canPrint && view_.canPrint() && view_.print) view_.print();
      return;
    case kCommandInspect:
      if (view_.canInspect && view_.canInspect() && view_.inspect) view_.inspect();
      return;
    case kCommandLoop:
      // The action strings here and below must match those __vuvEngineContextMenuAct compares
      // with; an unknown one changes nothing.
      return InWorld(request.context, "loop");
    case kCommandShowAllControls:
      return InWorld(request.context, "controls");
    default:
      return;  // the disabled ones never get here
  }
}

// The one test behind both the enabled state of the save items and the saving itself. An empty
// address or an unset callback means no.
bool ContextMenu::CanSave(const std::string& url) const {
  return !url.empty() && view_.canSave && view_.canSave(url);
}

void ContextMenu::Save(const std::string& url) {
  // Tested again at the time of saving, since the item may have been enabled by the host or the
  // answer may have changed.
  if (CanSave(url) && view_.save) view_.save(url);
}

// For 'X' this sends code 88 with key "x" and code "KeyX", first down, then up. Ctrl is only a
// modifier on both events; no press of the Ctrl key itself is sent.
void ContextMenu::Keys(int key, const char* name, const char* code) {
  if (!view_.input) return;
  constexpr int kControl = 2;
  // rawKeyDown produces no character, so the shortcut does not also type its letter.
  for (const char* type : {"rawKeyDown", "keyUp"}) {
    view_.input("Input.dispatchKeyEvent", {{"type", type},
                                           {"windowsVirtualKeyCode", key},
                                           {"nativeVirtualKeyCode", key},
                                           {"key", name},
                                           {"code", code},
                                           {"modifiers", kControl}});
  }
}

void ContextMenu::InWorld(int context, const std::string& action) {
  if (!worlds_.contains(context)) return;  // the document is gone
  // The function must run in the recorded context, because only our world defines the global it
  // calls. The action travels as an argument, so it needs no quoting into the source.
  session_.Send("Runtime.callFunctionOn",
                {{"functionDeclaration", "function (action) { globalThis.__vuvEngineContextMenuAct(action); }"},
                 {"executionContextId", context},
                 {"arguments", nlohmann::json::array({{{"value", action}}})},
                 {"returnByValue", true}});
}

}  // namespace engine::loader
