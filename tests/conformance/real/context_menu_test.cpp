// The page's context menu on the real engine: a right click in the view
// raises ContextMenuRequested with what was clicked and the default items
// for it; the host's answers (a custom item, a chosen command, handled)
// take effect; a page that cancels the event, or default menus switched
// off, raise nothing. Headless, the runtime's popup is answered in a
// person's place. Saving goes through the page's downloads; printing and
// inspecting have no window to open headless, so their items are disabled.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/text/ustring.h"
#include "runtime/window/window.h"
#include "runtime/window/window_backend.h"
#include "tests/conformance/cases/engine_fixture.h"
#include "tests/conformance/real/page_script.h"
#include "tests/support/download_server/download_server.h"
#include "tests/support/local_site/local_site.h"
#include "tests/support/temp_folder.h"

namespace conformance {
namespace {

using namespace std::chrono_literals;

// An inline picture needs no server of its own. The same text is the image's source in the page,
// the source address expected for a click on it, and the address of one of the downloads.
constexpr const char* kPng1x1 =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// What one ContextMenuRequested event carried. Requested copies it out while the handler runs, so
// a test can check it later without holding on to the event's arguments.
struct Seen {
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
  std::string linkUri, linkText, selection, sourceUri, frameUri, pageUri;
  bool editable = false;
  POINT location{};
  std::vector<std::string> names;  // the top-level items, "name" or "!name" when disabled
};

// Renders an item for comparison with the expected lists: an enabled "reload" stays "reload", a
// disabled "back" becomes "!back". Text frees the name the engine allocated.
std::string Name(ICoreWebView2ContextMenuItem* item) {
  LPWSTR name = nullptr;
  item->get_Name(&name);
  BOOL enabled = FALSE;
  item->get_IsEnabled(&enabled);
  return (enabled ? "" : "!") + Text(name);
}

// Finds the command id a handler passes to put_SelectedCommandId. It looks at the top level only,
// takes the first item of that name and answers -1 when there is none.
INT CommandOf(ICoreWebView2ContextMenuItemCollection* items, const std::string& name) {
  UINT count = 0;
  items->get_Count(&count);
  for (UINT i = 0; i < count; ++i) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    items->GetValueAtIndex(i, item.ReleaseAndGetAddressOf());
    LPWSTR itemName = nullptr;
    item->get_Name(&itemName);
    if (Text(itemName) != name) continue;
    INT id = 0;
    item->get_CommandId(&id);
    return id;
  }
  return -1;
}

// The command id of the first item with that caption, at any depth.
UINT ChooseCaption(const std::vector<PopupMenuItem>& items, const std::u16string& caption) {
  // Depth first: an item is tested before its children, and the children before the next sibling.
  // A disabled match is passed over, although its own children are still searched.
  for (const PopupMenuItem& item : items) {
    if (item.caption == caption && item.enabled) return item.commandId;
    // Zero means nothing was found below this item, so the search goes on. The same zero, returned
    // from the outermost call, is what the choosers in these tests answer for no choice.
    if (const UINT inner = ChooseCaption(item.children, caption)) return inner;
  }
  return 0;
}

// Puts the fixture's web view into a host window, loads one page with a target for each kind of
// click, and records every menu request in seen_. A test clicks with RightClick, pumps messages
// until the effect shows, then checks. It steers the outcome through answer_, which runs inside
// the event, and through the headless chooser, which stands for the user's pick from the popup.
class ContextMenus : public EngineConformance {
 protected:
  void SetUp() override {
    EngineConformance::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the code below would go on with no engine or controller.
    if (HasFatalFailure()) return;
    // Elements are placed absolutely so that tests can click fixed points: the image, for
    // instance, covers x 10 to 50 and y 60 to 100. The page counts contextmenu events in menus;
    // the div at the right cancels its event, but the event still bubbles to that counter. loads
    // is kept in sessionStorage, so it survives a reload and goes from 1 to 2.
    engine_->Serve({"/menu.html", "Menu",
                    "<a id=\"l\" href=\"/target.html\" style=\"position:absolute;left:10px;top:10px\">the link</a>"
                    "<img id=\"i\" src=\"" + std::string(kPng1x1) +
                        "\" style=\"position:absolute;left:10px;top:60px;width:40px;height:40px\">"
                        "<p id=\"t\" style=\"position:absolute;left:10px;top:120px;margin:0\">some words here</p>"
                        "<input id=\"f\" style=\"position:absolute;left:10px;top:170px;width:200px;height:30px\">"
                        "<div id=\"c\" style=\"position:absolute;left:300px;top:10px;width:50px;height:50px\" "
                        "oncontextmenu=\"event.preventDefault()\">own</div>"
                        "<script>window.menus = 0; addEventListener('contextmenu', () => ++menus);"
                        "window.loads = Number(sessionStorage.loads || 0) + 1; sessionStorage.loads = loads;</script>",
                    {}});
    engine_->Serve({"/target.html", "Target", "<p>target</p>", {}});
    WindowCreateParams host;
    host.className = u"Host";
    host.bounds = RECT{0, 0, 800, 600};
    host.visible = true;
    // The host and the view both start at 0,0 with a size of 800 by 600, so a point in the view is
    // the same point in the unscrolled page.
    host_ = CreateWindowW(host);
    ASSERT_NE(host_, HWND{0});
    ASSERT_EQ(controller_->put_ParentWindow(host_), S_OK);
    ASSERT_EQ(controller_->put_Bounds(RECT{0, 0, 800, 600}), S_OK);
    // The view's own window is taken to be the host's single child. Input is injected there, so a
    // second child would make the choice ambiguous and stops the setup.
    const std::vector<HWND> children = GetChildWindows(host_);
    ASSERT_EQ(children.size(), 1u);
    view_ = children[0];
    EventRegistrationToken token;
    ASSERT_EQ(webView_.As<ICoreWebView2_11>()->add_ContextMenuRequested(
                  MakeHandler<ICoreWebView2ContextMenuRequestedEventHandler>(
                      [this](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) { Requested(args); })
                      .Get(),
                  &token),
              S_OK);
    // Counts as the first load, which is why tests expect loads to be "1" until something reloads
    // the page.
    ASSERT_TRUE(NavigateAndWait(engine_->Url("/menu.html")));
  }

  void TearDown() override {
    // The choosers refer to locals of the test body, which has already ended, so they are dropped
    // before closing the view can pump or raise anything more.
    SetHeadlessPopupMenuChooser({});
    // host_ is still zero when the setup stopped early, and then controller_ may be null as well.
    // The controller is closed while its parent window still exists.
    if (host_) {
      controller_->Close();
      DestroyWindow(host_);
    }
    EngineConformance::TearDown();
  }

  // Runs inside the event. It reads the target, the location and the item names into a Seen,
  // stores that, and then lets the test answer.
  void Requested(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    Seen seen;
    ComPtr<ICoreWebView2ContextMenuTarget> target;
    EXPECT_EQ(args->get_ContextMenuTarget(target.ReleaseAndGetAddressOf()), S_OK);
    target->get_Kind(&seen.kind);
    // One pointer serves for all the strings: Text takes and frees each before the next getter
    // overwrites it.
    LPWSTR text = nullptr;
    target->get_LinkUri(&text);
    seen.linkUri = Text(text);
    target->get_LinkText(&text);
    seen.linkText = Text(text);
    target->get_SelectionText(&text);
    seen.selection = Text(text);
    target->get_SourceUri(&text);
    seen.sourceUri = Text(text);
    target->get_FrameUri(&text);
    seen.frameUri = Text(text);
    target->get_PageUri(&text);
    seen.pageUri = Text(text);
    BOOL editable = FALSE;
    target->get_IsEditable(&editable);
    seen.editable = editable != FALSE;
    args->get_Location(&seen.location);
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    EXPECT_EQ(args->get_MenuItems(items.ReleaseAndGetAddressOf()), S_OK);
    UINT count = 0;
    items->get_Count(&count);
    for (UINT i = 0; i < count; ++i) {
      ComPtr<ICoreWebView2ContextMenuItem> item;
      items->GetValueAtIndex(i, item.ReleaseAndGetAddressOf());
      seen.names.push_back(Name(item.Get()));
    }
    // Recorded before answer_ runs, so names holds the engine's default items without anything the
    // test inserts, and a test waiting on seen_ has its data whatever the answer does.
    seen_.push_back(seen);
    if (answer_) answer_(args, items.Get());
  }

  // The point travels in the message's lParam, x in the low word and y in the high word: 20,15
  // becomes 15 * 65536 + 20 = 983060. The button flag is set on the press and absent on the
  // release. The request arrives later, so callers pump messages after this.
  void RightClick(int x, int y) {
    runtime::InjectInput(view_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
    runtime::InjectInput(view_, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
  }

  // The result is compared as JSON text: the number 2 reads "2" and a true condition reads "true".
  std::string Page(const std::string& script) { return Evaluate(webView_.Get(), script); }

  HWND host_ = 0;
  HWND view_ = 0;
  std::vector<Seen> seen_;
  // Optional; called at the end of each request with the event's arguments and its live item
  // collection, so it can insert items, choose a command or take a deferral.
  std::function<void(ICoreWebView2ContextMenuRequestedEventArgs*, ICoreWebView2ContextMenuItemCollection*)> answer_;
};

TEST_F(ContextMenus, EachTargetGetsItsKindAndDefaultItems) {
  struct Case {
    const char* what;
    int x, y;
    const char* before;  // a script run first
    COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND kind;
    bool editable;
    std::vector<std::string> names;
  };
  // The rows share one page and run in order: the text selected for the fourth row stays selected
  // until the fifth row's script clears it. The points fall inside the elements placed in SetUp,
  // and 500,400 lies clear of them all.
  const Case cases[] = {
      {"page", 500, 400, "", COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE, false,
       {"!back", "!forward", "reload", "separator", "saveAs", "!print", "separator", "!inspectElement"}},
      {"link", 20, 15, "", COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE, false,
       {"openLinkInNewWindow", "saveLinkAs", "copyLinkLocation", "separator", "!inspectElement"}},
      {"image", 30, 80, "", COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE, false,
       {"saveImageAs", "!copyImage", "copyImageLocation", "separator", "!inspectElement"}},
      {"selected text", 30, 128, "getSelection().selectAllChildren(document.getElementById('t'))",
       COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT, false,
       {"copy", "separator", "!print", "separator", "!inspectElement"}},
      {"empty field", 50, 185, "getSelection().removeAllRanges()", COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE, true,
       {"!cut", "!copy", "!paste", "separator", "selectAll", "separator", "!inspectElement"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (*c.before) Page(c.before);
    seen_.clear();
    RightClick(c.x, c.y);
    ASSERT_TRUE(PumpUntil([&] { return !seen_.empty(); })) << "no request";
    const Seen& seen = seen_.front();
    EXPECT_EQ(seen.kind, c.kind);
    EXPECT_EQ(seen.editable, c.editable);
    EXPECT_EQ(seen.names, c.names);
    EXPECT_EQ(seen.location.x, c.x);
    EXPECT_EQ(seen.location.y, c.y);
    EXPECT_EQ(seen.pageUri, engine_->Url("/menu.html"));
    EXPECT_EQ(seen.frameUri, engine_->Url("/menu.html"));
  }
  // What each target carries.
  seen_.clear();
  // The first of three more clicks. With the five from the table they bring the page's counter to
  // the 8 expected below.
  RightClick(20, 15);
  ASSERT_TRUE(PumpUntil([&] { return !seen_.empty(); }));
  EXPECT_EQ(seen_[0].linkUri, engine_->Url("/target.html"));
  EXPECT_EQ(seen_[0].linkText, "the link");
  seen_.clear();
  RightClick(30, 80);
  ASSERT_TRUE(PumpUntil([&] { return !seen_.empty(); }));
  EXPECT_EQ(seen_[0].sourceUri, kPng1x1);
  seen_.clear();
  // Selected again because the last row of the table removed the selection.
  Page("getSelection().selectAllChildren(document.getElementById('t'))");
  RightClick(30, 128);
  ASSERT_TRUE(PumpUntil([&] { return !seen_.empty(); }));
  EXPECT_EQ(seen_[0].selection, "some words here");
  // The page's own listeners still hear of every click.
  EXPECT_EQ(Page("menus"), "8");

  // The keyboard's menu key and Shift+F10 open it for the focused field.
  constexpr WPARAM kApps = 0x5D;
  constexpr WPARAM kF10 = 0x79;
  // A key press carries no point, so the focused element decides what the menu is for.
  Page("document.getElementById('f').focus()");
  for (const bool shifted : {false, true}) {
    SCOPED_TRACE(shifted ? "Shift+F10" : "menu key");
    seen_.clear();
    // Shift has to be down before F10 and released after it; left down, it would affect later
    // input.
    if (shifted) runtime::InjectInput(view_, WM_KEYDOWN, VK_SHIFT, 0);
    runtime::InjectInput(view_, WM_KEYDOWN, shifted ? kF10 : kApps, 0);
    runtime::InjectInput(view_, WM_KEYUP, shifted ? kF10 : kApps, 0);
    if (shifted) runtime::InjectInput(view_, WM_KEYUP, VK_SHIFT, 0);
    ASSERT_TRUE(PumpUntil([&] { return !seen_.empty(); })) << "no request";
    EXPECT_TRUE(seen_[0].editable);
    // Where the page put its event: inside the field.
    EXPECT_GE(seen_[0].location.y, 170);
    // The field is placed at 170 with a height of 30, which gives the range 170 to 200. The
    // horizontal position is left unchecked.
    EXPECT_LE(seen_[0].location.y, 200);
  }
}

// Follows a pick from the popup both ways: a custom item must come back to the host as its own
// event, while a default item must be carried out by the engine.
TEST_F(ContextMenus, APickedCustomItemRaisesItsEventAndADefaultOneRunsItsCommand) {
  const auto environment = engine_->Environment().As<ICoreWebView2Environment9>();
  ASSERT_TRUE(environment);
  ComPtr<ICoreWebView2ContextMenuItem> custom;
  ASSERT_EQ(environment->CreateContextMenuItem(u"Mine", nullptr, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND,
                                               custom.ReleaseAndGetAddressOf()),
            S_OK);
  int picked = 0;
  EventRegistrationToken token;
  ASSERT_EQ(custom->add_CustomItemSelected(MakeHandler<ICoreWebView2CustomItemSelectedEventHandler>(
                                               [&](ICoreWebView2ContextMenuItem* sender, IUnknown*) {
                                                 EXPECT_EQ(sender, custom.Get());
                                                 ++picked;
                                               })
                                               .Get(),
                                           &token),
            S_OK);
  // The item goes in front of the defaults while the event is being raised, which is what puts it
  // into the popup the chooser sees.
  answer_ = [&](ICoreWebView2ContextMenuRequestedEventArgs*, ICoreWebView2ContextMenuItemCollection* items) {
    EXPECT_EQ(items->InsertValueAtIndex(0, custom.Get()), S_OK);
  };
  std::vector<std::u16string> shown;
  // Stands for the user: it notes the top-level captions and answers with the command id of the
  // item to pick.
  SetHeadlessPopupMenuChooser([&](const std::vector<PopupMenuItem>& items, POINT) {
    for (const PopupMenuItem& item : items) shown.push_back(item.caption);
    return ChooseCaption(items, u"Mine");
  });
  RightClick(500, 400);
  ASSERT_TRUE(PumpUntil([&] { return picked == 1; })) << "the custom item was not reported";
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), u"Mine");
  // The first default item has moved down by one. It is listed even though it is disabled on a
  // page with no history.
  EXPECT_EQ(shown[1], u"Back");

  // A default item picked in the menu carries out its command.
  answer_ = nullptr;
  SetHeadlessPopupMenuChooser([](const std::vector<PopupMenuItem>& items, POINT) {
    return ChooseCaption(items, u"Reload");
  });
  // Taken before the click, so that a navigation which completes quickly is still counted as new.
  const std::size_t before = events_.size();
  RightClick(500, 400);
  ASSERT_TRUE(WaitForCompleted(before));
  EXPECT_EQ(Page("loads"), "2");
  // The second pick must not reach the custom item's handler, so the count stays where the first
  // pick left it.
  EXPECT_EQ(picked, 1);
}

// The host answers without a popup: it names a command, marks the event handled and takes a
// deferral. The command must wait for the deferral, and the chooser must not be asked.
TEST_F(ContextMenus, HandledRunsTheChosenCommandAndShowsNoMenu) {
  int menusShown = 0;
  SetHeadlessPopupMenuChooser([&](const std::vector<PopupMenuItem>&, POINT) {
    ++menusShown;
    return 0u;
  });
  // Lives outside the handler so that the event stays open after the handler returns. It turning
  // non-null also tells the test that the handler has run.
  ComPtr<ICoreWebView2Deferral> deferral;
  answer_ = [&](ICoreWebView2ContextMenuRequestedEventArgs* args, ICoreWebView2ContextMenuItemCollection* items) {
    // The refused id comes first, which also shows that a failed call does not prevent a valid
    // choice afterwards.
    EXPECT_EQ(args->put_SelectedCommandId(123456), E_INVALIDARG) << "no item carries that command";
    EXPECT_EQ(args->put_SelectedCommandId(CommandOf(items, "reload")), S_OK);
    EXPECT_EQ(args->put_Handled(TRUE), S_OK);
    EXPECT_EQ(args->GetDeferral(deferral.ReleaseAndGetAddressOf()), S_OK);
  };
  const std::size_t before = events_.size();
  RightClick(500, 400);
  ASSERT_TRUE(PumpUntil([&] { return deferral != nullptr; }));
  // The condition never holds, so this pumps for the whole 300 ms and gives a reload that came too
  // early time to show. The result is false by design and ignored.
  PumpUntil([] { return false; }, 300ms);
  EXPECT_EQ(Page("loads"), "1") << "the command ran before the deferral completed";
  ASSERT_EQ(deferral->Complete(), S_OK);
  ASSERT_TRUE(WaitForCompleted(before));
  EXPECT_EQ(Page("loads"), "2");
  EXPECT_EQ(menusShown, 0);
}

TEST_F(ContextMenus, NothingIsRaisedWhenThePageCancelsOrDefaultMenusAreOff) {
  int menusShown = 0;
  SetHeadlessPopupMenuChooser([&](const std::vector<PopupMenuItem>&, POINT) {
    ++menusShown;
    return 0u;
  });
  // The page's own handler cancels it.
  RightClick(320, 30);
  // There is no request to wait for, so the page's own counter shows that the click has arrived.
  // It rises although the div cancelled the event, since cancelling does not stop the event from
  // bubbling.
  ASSERT_TRUE(PumpUntil([&] { return Page("menus") == "1"; }));
  ComPtr<ICoreWebView2Settings> settings;
  ASSERT_EQ(webView_->get_Settings(settings.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(settings->put_AreDefaultContextMenusEnabled(FALSE), S_OK);
  RightClick(500, 400);
  ASSERT_TRUE(PumpUntil([&] { return Page("menus") == "2"; }));
  // The page has counted the click, but a request could still be on its way; this leaves time for
  // one before checking that none came.
  PumpUntil([] { return false; }, 300ms);
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(menusShown, 0);
  // Switched on again, the next click asks again and the menu shows.
  ASSERT_EQ(settings->put_AreDefaultContextMenusEnabled(TRUE), S_OK);
  RightClick(500, 400);
  ASSERT_TRUE(PumpUntil([&] { return menusShown == 1; }));
  // One request from three clicks: the cancelled click and the one with menus switched off left
  // nothing behind.
  EXPECT_EQ(seen_.size(), 1u);
}

// With the page's scripts switched off the engine's own script still takes
// the click: the menu is the engine's, never the browser's.
TEST_F(ContextMenus, APageWithoutScriptsStillGetsTheEnginesMenu) {
  ComPtr<ICoreWebView2Settings> settings;
  ASSERT_EQ(webView_->get_Settings(settings.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(settings->put_IsScriptEnabled(FALSE), S_OK);
  // Loaded again after the switch, so that the document under the click is one that started
  // without scripts. The test then relies on seen_ alone, not on the page's counters.
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/menu.html")));
  RightClick(500, 400);
  ASSERT_TRUE(PumpUntil([&] { return !seen_.empty(); })) << "no request";
  // Back is still disabled although the same address has now been loaded twice.
  EXPECT_EQ(seen_[0].names.front(), "!back");
}

// Bytes as lower-case hex.
std::string Hex(const std::string& bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then index
  // outside the digits. The byte 0xE9 gives "e9".
  for (const unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// Opened in binary so that no byte is translated. A file that is empty or cannot be opened gives
// an empty string, which then fails the comparison with real contents.
std::string HexOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return Hex(bytes.str());
}

// What the address serves, as the page fetches it, in lower-case hex (JSON).
std::string HexFetchScript(const std::string& url) {
  // dump() quotes and escapes the address, making it a valid script literal. Padding keeps two
  // digits for each byte, so 10 becomes "0a" as in Hex. The script yields a promise, not the text
  // itself.
  return "fetch(" + nlohmann::json(url).dump() +
         ").then(r => r.arrayBuffer()).then(b => Array.from(new Uint8Array(b), x => x.toString(16).padStart(2, "
         "'0')).join(''))";
}

// Picks a save command for the page, a link and several images, and checks the download each one
// starts: its address, how it ends, and the bytes on disk.
TEST_F(ContextMenus, SavingThePageOrAnImageIsADownloadOfItsAddress) {
  test_support::DownloadServer server;
  const std::string picture = test_support::DownloadServer::Pattern(300 * 1024);
  server.Serve("/picture.png", {.body = picture, .contentType = "image/png"});
  // The handler refers to server when a request comes in, so server is declared first and is
  // destroyed after this site.
  const test_support::LocalSite redirects([&](httplib::Server& site) {
    site.Get("/moved.png", [&](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(server.Url("/picture.png"));
    });
  });
  TempFolder folder("vuv-menu-saves-");
  ASSERT_FALSE(folder.path().empty());
  // One download as its starting event showed it. Holding the operation lets the test follow the
  // state after the handler has returned.
  struct Started {
    std::string uri, path;
    ComPtr<ICoreWebView2DownloadOperation> operation;
  };
  std::vector<Started> started;
  int saves = 0;
  EventRegistrationToken token;
  ASSERT_EQ(webView_.As<ICoreWebView2_4>()->add_DownloadStarting(
                MakeHandler<ICoreWebView2DownloadStartingEventHandler>(
                    [&](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                      Started one;
                      args->get_DownloadOperation(one.operation.ReleaseAndGetAddressOf());
                      LPWSTR uri = nullptr;
                      one.operation->get_Uri(&uri);
                      one.uri = Text(uri);
                      // The counter runs on across the cases while started is emptied, so every
                      // download gets a fresh name (saved1, saved2, ...) and no case can read an
                      // earlier one's file.
                      one.path = folder / ("saved" + std::to_string(++saves));
                      EXPECT_EQ(args->put_ResultFilePath(runtime::FromUtf8(one.path).c_str()), S_OK);
                      args->put_Handled(TRUE);
                      started.push_back(std::move(one));
                    })
                    .Get(),
                &token),
            S_OK);

  struct Case {
    const char* what;
    int x, y;
    std::string image;  // the image's source first, if any
    std::u16string caption;
    std::string uri;
    std::string hex;  // empty: as the page fetches the address
    // Other than none: the download ends interrupted so, leaving no file.
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON failure = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  };
  // The pictures on the other server carry their expected bytes, because a page's fetch from
  // another origin is subject to cross-origin rules. The missing image needs no bytes: its case
  // ends before the comparison.
  const Case cases[] = {
      {"the page", 500, 400, "", u"Save as", engine_->Url("/menu.html"), ""},
      {"a link's page", 20, 15, "", u"Save link as", engine_->Url("/target.html"), ""},
      {"an image from another server", 30, 80, server.Url("/picture.png"), u"Save image as",
       server.Url("/picture.png"), Hex(picture)},
      {"an image in a data address", 30, 80, kPng1x1, u"Save image as", kPng1x1, ""},
      // The download's address is where the redirects ended, as for a page's.
      {"an image behind a redirect", 30, 80, redirects.Url("/moved.png"), u"Save image as",
       server.Url("/picture.png"), Hex(picture)},
      // Nothing there still starts a download, which ends at once.
      {"an image the server does not have", 30, 80, server.Url("/missing.png"), u"Save image as",
       server.Url("/missing.png"), "", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_BAD_CONTENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.image.empty()) {
      Page("document.getElementById('i').src = " + nlohmann::json(c.image).dump());
      // complete also becomes true when an image fails to load, so the wait ends for the missing
      // picture too.
      ASSERT_TRUE(PumpUntil([&] { return Page("document.getElementById('i').complete") == "true"; }));
    }
    // Replaced for every case, as it refers to the caption of the current one.
    SetHeadlessPopupMenuChooser([&](const std::vector<PopupMenuItem>& items, POINT) {
      return ChooseCaption(items, c.caption);
    });
    started.clear();
    RightClick(c.x, c.y);
    ASSERT_TRUE(PumpUntil([&] { return !started.empty(); })) << "no download";
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].uri, c.uri);
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    // state is set by the condition itself and keeps the final value for the checks after the
    // wait.
    ASSERT_TRUE(PumpUntil([&] {
      started[0].operation->get_State(&state);
      return state != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    }));
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    started[0].operation->get_InterruptReason(&reason);
    EXPECT_EQ(reason, c.failure);
    if (c.failure != COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE) {
      EXPECT_EQ(state, COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
      EXPECT_FALSE(std::filesystem::exists(started[0].path));
      continue;
    }
    ASSERT_EQ(state, COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
    LPWSTR path = nullptr;
    started[0].operation->get_ResultFilePath(&path);
    // Both sides are JSON text, quotes included, which is why the plain hex strings go through
    // dump() before they are compared.
    const std::string expected = c.hex.empty() ? Settle(webView_.Get(), HexFetchScript(c.uri))
                                               : nlohmann::json(c.hex).dump();
    EXPECT_EQ(nlohmann::json(HexOfFile(Text(path))).dump(), expected);
  }

  // The page stayed where it was.
  EXPECT_EQ(Page("loads"), "1");
}

TEST_F(ContextMenus, InspectIsOfferedOnlyWithTheDeveloperToolsAndPrintNeedsADisplay) {
  ComPtr<ICoreWebView2Settings> settings;
  ASSERT_EQ(webView_->get_Settings(settings.ReleaseAndGetAddressOf()), S_OK);
  for (const bool devTools : {true, false}) {
    SCOPED_TRACE(devTools ? "developer tools on" : "developer tools off");
    ASSERT_EQ(settings->put_AreDevToolsEnabled(devTools), S_OK);
    seen_.clear();
    RightClick(500, 400);
    ASSERT_TRUE(PumpUntil([&] { return !seen_.empty(); })) << "no request";
    // Headless there is neither a print dialog nor a window for the tools.
    const std::vector<std::string> expected =
        devTools ? std::vector<std::string>{"!back", "!forward", "reload", "separator", "saveAs", "!print",
                                            "separator", "!inspectElement"}
                 : std::vector<std::string>{"!back", "!forward", "reload", "separator", "saveAs", "!print"};
    // Without the developer tools the separator before the inspect item goes as well, leaving six
    // names instead of eight. The print item stays listed but disabled in both rounds.
    EXPECT_EQ(seen_[0].names, expected);
  }
}

}  // namespace
}  // namespace conformance
