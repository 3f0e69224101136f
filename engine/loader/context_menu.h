#pragma once
// The page's context menu. The browser tells no protocol client of one, so
// a script in an isolated world of every document takes each trusted
// `contextmenu` event first (a right click, the context-menu key or
// Shift+F10 all end in one), before any of the page's listeners: it stops
// it, so the browser's own menu never opens, and hands the page a copy of
// the event in its place. A copy the page does not cancel is reported
// through a binding only that world has, with what was clicked; the engine
// then raises ContextMenuRequested with its default items for that target.
// The page's listeners therefore see the event as untrusted.
//
// Unless the host handled the request, the menu, as the host left its
// collection, is shown through the runtime's popup menu (a GTK menu on a
// display) at the click; a picked default item carries out its command,
// a picked custom item raises its CustomItemSelected. Saving goes through
// the page's downloads, printing through the system's print dialog, and
// inspecting opens the developer tools' window; where one cannot work (no
// display for the dialog, no window of the browser's for the tools, an
// address that cannot be saved) its item stays in the menu, disabled. With
// the default menus switched off nothing is raised or shown.

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/loader/context_menu_items.h"
#include "engine/loader/lifetime.h"
#include "engine/loader/page_events.h"
#include "engine/loader/page_session.h"

namespace engine::loader {

// The engine's own command ids of its default items.
enum ContextMenuCommand : INT {
  kCommandBack = 33000,
  kCommandForward = 33001,
  kCommandReload = 33002,
  kCommandSaveAs = 35004,
  kCommandPrint = 35003,
  kCommandInspect = 50162,
  kCommandCut = 50151,
  kCommandCopy = 50150,
  kCommandPaste = 50152,
  kCommandSelectAll = 50155,
  kCommandOpenLinkInNewWindow = 50101,
  kCommandSaveLinkAs = 50103,
  kCommandCopyLinkLocation = 50104,
  kCommandSaveImageAs = 50120,
  kCommandCopyImageLocation = 50121,
  kCommandCopyImage = 50122,
  kCommandSaveMediaAs = 50130,
  kCommandLoop = 50140,
  kCommandShowAllControls = 50141,
  kCommandSeparator = -1,
};

class ContextMenu {
 public:
  // What the menu needs of its view.
  struct View {
    std::function<bool()> defaultMenusEnabled;
    std::function<bool()> devToolsEnabled;
    std::function<bool()> canGoBack;
    std::function<bool()> canGoForward;
    std::function<std::string()> source;
    std::function<void()> goBack, goForward, reload;
    // Input for the page, as from the view's window.
    std::function<void(const std::string& method, nlohmann::json params)> input;
    // As a page's link aimed at a new window, started by a person.
    std::function<void(const std::string& url)> openWindow;
    // The view's window, where the menu is shown; 0: none.
    std::function<HWND()> window;
    // Saves what the address names as a download.
    std::function<bool(const std::string& url)> canSave;
    std::function<void(const std::string& url)> save;
    // The print dialog for the page.
    std::function<bool()> canPrint;
    std::function<void()> print;
    // The developer tools' window for the page.
    std::function<bool()> canInspect;
    std::function<void()> inspect;
  };

  // What the default items can do here.
  struct Abilities {
    bool canGoBack = false, canGoForward = false, canPaste = false;
    bool devTools = false;  // "inspect" is offered
    bool inspect = false;   // and can open them
    bool print = false;
    bool savePage = false, saveLink = false, saveSource = false;
  };

  // `owner` (the web view) is held while a menu is up.
  ContextMenu(PageSession& session, PageEvents& events, IUnknown* owner, View view);
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;
  ~ContextMenu() { lifetime_.End(); }

  // Input the view sends the page: a right press says where its menu goes.
  void NoteInput(const std::string& method, const nlohmann::json& params);

  // The default items for `target`, in the engine's order.
  static ComPtr<ContextMenuItemCollection> DefaultItems(const ContextMenuTargetFields& target, const Abilities& can,
                                                        bool loop, bool controls);

 private:
  struct Request {
    int context = 0;  // the reporting world
    ContextMenuTargetFields target;
    POINT location{};
    bool loop = false, controls = false;
  };
  void OnContextCreated(const nlohmann::json& params);
  void OnReported(const nlohmann::json& params);
  void Raise(const Request& request, bool canPaste);
  void Settled(const Request& request, ContextMenuRequestedArgs& args);
  void Show(const Request& request, ComPtr<ContextMenuItemCollection> items);
  void Run(const Request& request, ContextMenuItemCollection& items, INT commandId);
  void RunDefault(const Request& request, INT commandId);
  bool CanSave(const std::string& url) const;
  void Save(const std::string& url);
  void Keys(int key, const char* name, const char* code);
  void InWorld(int context, const std::string& action);

  PageSession& session_;
  PageEvents& events_;
  IUnknown* owner_;
  View view_;
  std::map<int, std::string> worlds_;  // our world's contexts -> frame id
  bool rightPressed_ = false;
  POINT rightPress_{};
  PageSession::Registration created_, destroyed_, cleared_, reported_;
  Lifetime lifetime_;
};

}  // namespace engine::loader
