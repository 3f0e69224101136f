// The back end's handling of the page's context menu against the fake
// engine: what the engine's menu holds after the host edited the list,
// replaced it by a popup menu or left it alone; which items are reported
// when picked; the switch for the engine's default menus.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "browser/settings/web_browser_settings.h"
#include "edge/context_menu_icons.h"
#include "edge/sinks/context_menu_sinks.h"
#include "edge/sinks/sinks.h"
#include "tests/support/fake_engine/context_menu.h"
#include "tests/support/fake_engine/web_view.h"
#include "tests/unit/edge/edge_fixture.h"
#include "vcl/menus/menus.h"

namespace edge_test {
namespace {

using namespace fake_engine;

// An engine menu written as text: "a b sub{x y} c"; a leading "+" marks an
// item the back end made.
std::string Describe(const ContextMenuItemCollection& items) {
  // Custom items are shown by label and the engine's own by name, so a custom item "Mine" reads
  // "+Mine" and an untouched one reads "a". Submenus recurse into braces, and an empty submenu
  // would read "sub{}".
  std::string text;
  for (const ComPtr<ContextMenuItem>& item : items.items) {
    if (!text.empty()) text += " ";
    text += item->custom ? "+" + item->label : item->name;
    if (item->kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU && item->children) {
      text += "{" + Describe(*item->children) + "}";
    }
  }
  return text;
}

// Every test starts with a browser that is already running on the fake engine. A test sets
// handlers on the control, builds an engine menu with Request, sends it in with Raise, and then
// reads the same argument object to see what the engine would show.
class ContextMenu : public EdgeTest {
 protected:
  void SetUp() override {
    EdgeTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the code below would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    // The value is set before the form and browser are made, so they start at this scale: 144 / 96
    // = 1.5.
    window->dpi = 144;  // a paint scale of 1.5
    form = NewForm();
    browser = StartedBrowser(form);
    backEnd = BackEndOf(browser);
    ASSERT_NE(backEnd, nullptr);
  }
  void TearDown() override {
    // One test swaps this global for a failing allocator, and a fatal assertion could leave that
    // test before it restores it. Resetting it here keeps later tests independent.
    ContextMenuIconAllocator = &GlobalAlloc;
    EdgeTest::TearDown();
  }

  // Name and label differ on purpose ("a" and "a label"), so a test can tell which of the two was
  // read. Only submenus get a child collection; for other kinds it stays null.
  ComPtr<ContextMenuItem> Item(const std::string& name, INT id,
                               COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND) {
    ComPtr<ContextMenuItem> item(new ContextMenuItem(engine.state()));
    item->name = name;
    item->label = name + " label";
    item->commandId = id;
    item->kind = kind;
    if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
      item->children = ComPtr<ContextMenuItemCollection>(new ContextMenuItemCollection(engine.state()));
    }
    return item;
  }

  // The engine's menu: a b sub{x y} c d.
  ComPtr<ContextMenuRequestedArgs> Request() {
    // Each call builds a fresh menu, so edits from one request cannot leak into the next. Command
    // ids are unique across levels (x is 31, y is 32), and the odd 21 in the location gives a half
    // when scaled by 1.5, which exercises the rounding.
    ComPtr<ContextMenuRequestedArgs> args(new ContextMenuRequestedArgs(engine.state()));
    args->menuItems = ComPtr<ContextMenuItemCollection>(new ContextMenuItemCollection(engine.state()));
    args->target = ComPtr<ContextMenuTarget>(new ContextMenuTarget(engine.state()));
    args->target->frameUri = "http://site/page";
    args->location = POINT{10, 21};
    auto sub = Item("sub", 3, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU);
    sub->children->items = {Item("x", 31), Item("y", 32)};
    args->menuItems->items = {Item("a", 1), Item("b", 2), sub, Item("c", 4), Item("d", 5)};
    return args;
  }

  // Through the sink the back end registers, as the engine calls it.
  HRESULT Raise(const ComPtr<ContextMenuRequestedArgs>& args) {
    const ComPtr<TCoreWebView2ContextMenuRequestedEventHandler> sink(
        new TCoreWebView2ContextMenuRequestedEventHandler(backEnd->Link(), "ContextMenuRequested"));
    // The result is handed back unchanged, so tests can check what the engine would be told.
    return sink->Invoke(engine.LastWebView().Get(), args.Get());
  }

  // Walks the menu level by level along a path with slashes. For "First/Inner" the first round
  // takes characters 0 to 4, moves into that item's children and continues at 6; the second round
  // takes "Inner" and sets start to 12, past the length of 11, which ends the loop. A part that is
  // not found gives null. Each part before a slash must name an item that has children.
  static ContextMenuItem* EngineItem(ContextMenuRequestedArgs& args, const std::string& path) {
    ContextMenuItemCollection* level = args.menuItems.Get();
    ContextMenuItem* found = nullptr;
    std::size_t start = 0;
    while (start <= path.size()) {
      // When no slash is left, find returns npos, and min turns that into the end of the string,
      // so the last part needs no special case.
      const std::size_t dot = std::min(path.find('/', start), path.size());
      const std::string part = path.substr(start, dot - start);
      found = nullptr;
      for (const ComPtr<ContextMenuItem>& item : level->items) {
        // Matching uses the same choice of label or name as Describe. The loop does not stop at a
        // hit, so among items of equal name on one level the last one wins.
        if ((item->custom ? item->label : item->name) == part) found = item.Get();
      }
      if (!found) return nullptr;
      level = found->children.Get();
      start = dot + 1;
    }
    return found;
  }

  // Returns a bare new item that the caller must put into a list; items in the list are freed with
  // it when the next request comes.
  static TVuvWebBrowserCustomContextMenuItem* Custom(const String& name,
                                                     TVuvWebBrowserContextMenuItemKind kind = ikCommand) {
    auto* item = new TVuvWebBrowserCustomContextMenuItem();
    item->SetName(name);
    item->SetKind(kind);
    return item;
  }

  TForm* form = nullptr;
  TVuvWebBrowser* browser = nullptr;
  TVuvWinWebBrowser* backEnd = nullptr;
};

// Each case edits the list inside the handler, and the outcome is read from the engine's own
// collection, not from the list. That way the test covers the transfer of the edits and not only
// the edits themselves.
TEST_F(ContextMenu, TheHostsEditsOfTheListAreWhatTheEngineShows) {
  struct Case {
    const char* name;
    std::function<void(TVuvWebBrowserContextMenuItemList*)> edit;  // none: no handler
    std::string shown;
  };
  const Case cases[] = {
      {"default set-up", nullptr, "a b sub{x y} c d"},
      {"cleared list", [](TVuvWebBrowserContextMenuItemList* list) { list->Clear(); }, ""},
      {"second of five deleted", [](TVuvWebBrowserContextMenuItemList* list) { list->Delete(1); }, "a sub{x y} c d"},
      {"custom item at the top, a submenu after it edited on its own",
       [](TVuvWebBrowserContextMenuItemList* list) {
         list->Insert(0, Custom(u"Mine"));
         // Inserting at 0 has moved the submenu from index 2 to 3. Deleting its child 0 removes x,
         // which leaves sub{y}.
         list->Items(3)->GetChildren()->Delete(0);
       },
       "+Mine a b sub{y} c d"},
      {"custom submenu with custom children",
       [](TVuvWebBrowserContextMenuItemList* list) {
         auto* tools = Custom(u"Tools", ikSubMenu);
         tools->GetChildren()->Add(Custom(u"One"));
         tools->GetChildren()->Add(Custom(u"Two", ikCheckBox));
         list->Add(tools);
       },
       "a b sub{x y} c d +Tools{+One +Two}"},
      // The one now second stood lower in the engine's menu: made anew.
      {"two system items swapped", [](TVuvWebBrowserContextMenuItemList* list) { list->Exchange(0, 1); },
       "b +a sub{x y} c d"},
  };
  // The control's own window's popup request has no say over the page's menu.
  browser->OnContextPopup = [](TObject*, TPoint, bool& Handled) { Handled = true; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.ClearCalls();
    // The handler of the previous case captured that round's variables by reference, so it has to
    // go before this round can run without one.
    browser->OnGetContextMenu = nullptr;
    int raised = 0;
    if (c.edit) {
      browser->OnGetContextMenu = [&](TObject* Sender, TVuvWebBrowserTargetItem ATarget,
                                      TVuvWebBrowserContextMenuItemList* AContextMenu) {
        ++raised;
        EXPECT_EQ(Sender, browser);
        EXPECT_EQ(ATarget.URI, u"http://site/page");
        c.edit(AContextMenu);
      };
    }
    auto args = Request();
    EXPECT_EQ(Raise(args), S_OK);
    EXPECT_EQ(Describe(*args->menuItems), c.shown);
    EXPECT_EQ(raised, c.edit ? 1 : 0);
    // With no handler the menu must be left alone entirely. Removing items and putting equal ones
    // back would give the same text, so the calls themselves are checked.
    if (!c.edit) {
      EXPECT_TRUE(Names("RemoveValueAtIndex").empty());
      EXPECT_TRUE(Names("InsertValueAtIndex").empty());
      EXPECT_TRUE(Names("CreateContextMenuItem").empty());
    }
    EXPECT_FALSE(args->handled) << "the back end never answers for the engine";
  }
}

// Checks the reading direction: what the handler receives before any edit. Original indexes count
// within their own level, so y has index 1 inside sub although sub itself stands at 2.
TEST_F(ContextMenu, TheTargetAndTheSystemItemsAreReadAsTheEngineGaveThem) {
  std::vector<TVuvWebBrowserTargetItem> targets;
  browser->OnGetContextMenu = [&](TObject*, TVuvWebBrowserTargetItem ATarget, TVuvWebBrowserContextMenuItemList* list) {
    // The target is stored before the assertions because a fatal one leaves only this lambda; the
    // size check after Raise still shows that the handler ran.
    targets.push_back(ATarget);
    ASSERT_EQ(list->Count(), 5);
    TVuvWebBrowserContextMenuItem* sub = list->Items(2);
    EXPECT_TRUE(sub->Is<TVuvWebBrowserSystemContextMenuItem>());
    EXPECT_EQ(sub->GetName(), u"sub");
    EXPECT_EQ(sub->GetText(), u"sub label");
    EXPECT_EQ(sub->GetKind(), ikSubMenu);
    EXPECT_EQ(sub->GetOriginalIndex(), 2);
    ASSERT_EQ(sub->GetChildren()->Count(), 2);
    EXPECT_EQ(sub->GetChildren()->Items(1)->GetParentItem(), sub);
    EXPECT_EQ(sub->GetChildren()->Items(1)->GetCommandId(), 32);
    EXPECT_EQ(sub->GetChildren()->Items(1)->GetOriginalIndex(), 1);
  };
  auto args = Request();
  args->target->kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT;
  args->target->selectionText = "words";
  args->target->linkUri = "http://site/link";
  args->target->linkText = "the link";
  ASSERT_EQ(Raise(args), S_OK);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].Kind, mtSelectedText);
  EXPECT_EQ(targets[0].URI, u"http://site/link") << "a link's address replaces the frame's";
  EXPECT_EQ(targets[0].SelectionText, u"words");
  EXPECT_EQ(targets[0].LinkText, u"the link");
  // The back end also keeps the target after the request is over, with the link's address already
  // in place.
  EXPECT_EQ(backEnd->LastTargetItem().URI, u"http://site/link");
  // Without a back end the engine hears E_UNEXPECTED and nothing runs.
  EXPECT_EQ(ContextMenuRequested(nullptr, nullptr, Request().Get()), E_UNEXPECTED);
  EXPECT_EQ(targets.size(), 1u);
}

// Two custom submenus are added so that the lookup has to descend into the first and still return
// the right item with another submenu following it. The reported pointer must be the very object
// the host created.
TEST_F(ContextMenu, APickedCustomItemIsFoundAtAnyDepthAndReported) {
  TVuvWebBrowserCustomContextMenuItem* inFirst = nullptr;
  browser->OnGetContextMenu = [&](TObject*, TVuvWebBrowserTargetItem, TVuvWebBrowserContextMenuItemList* list) {
    auto* first = Custom(u"First", ikSubMenu);
    inFirst = Custom(u"Inner");
    first->GetChildren()->Add(inFirst);
    auto* second = Custom(u"Second", ikSubMenu);
    second->GetChildren()->Add(Custom(u"Other"));
    list->Add(first);
    list->Add(second);
  };
  std::vector<TVuvWebBrowserCustomContextMenuItem*> picked;
  browser->OnCustomContextMenuItemSelected = [&](TObject* Sender, TVuvWebBrowserCustomContextMenuItem* item) {
    EXPECT_EQ(Sender, browser);
    picked.push_back(item);
  };
  auto args = Request();
  ASSERT_EQ(Raise(args), S_OK);
  // The engine's counterpart is found by label, since custom items are matched that way, and the
  // pick is raised on it just as a user's click would be.
  ContextMenuItem* inner = EngineItem(*args, "First/Inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inFirst->GetCommandId(), inner->commandId) << "the engine's command id is kept";
  EXPECT_EQ(inFirst->GetParentItem()->GetName(), u"First");
  inner->RaiseCustomItemSelected();
  EXPECT_EQ(picked, std::vector<TVuvWebBrowserCustomContextMenuItem*>{inFirst});

  // The next request frees the items: the old engine item's handler is
  // taken off and a late call reaches nothing.
  browser->OnGetContextMenu = nullptr;
  // Holds the engine's item beyond the next request, so that a late call can be raised on it.
  const ComPtr<ContextMenuItem> old(inner);
  ASSERT_EQ(Raise(Request()), S_OK);
  EXPECT_FALSE(Names("remove_CustomItemSelected").empty());
  old->RaiseCustomItemSelected();
  EXPECT_EQ(picked.size(), 1u);

  // An engine that keeps the handler after it was asked to let go may still
  // call it once the item that made it is freed: the handler is alive and
  // reaches nothing.
  browser->OnGetContextMenu = [&](TObject*, TVuvWebBrowserTargetItem, TVuvWebBrowserContextMenuItemList* list) {
    list->Add(Custom(u"Kept"));
  };
  auto args2 = Request();
  ASSERT_EQ(Raise(args2), S_OK);
  const ComPtr<ContextMenuItem> kept(EngineItem(*args2, "Kept"));
  ASSERT_TRUE(kept);
  // Makes taking the handler off fail during the next request, so the engine item still has it
  // when the host's item is freed.
  engine.FailCall("ICoreWebView2ContextMenuItem::remove_CustomItemSelected", E_FAIL);
  browser->OnGetContextMenu = nullptr;
  ASSERT_EQ(Raise(Request()), S_OK);
  engine.StopFailing("ICoreWebView2ContextMenuItem::remove_CustomItemSelected");
  kept->RaiseCustomItemSelected();
  // The count stays at the single pick from the first part, so neither late call was reported.
  EXPECT_EQ(picked.size(), 1u);
}

// The same popup menu is used in three ways: copied into the engine's menu, shown by itself, and
// withdrawn by a handler. The counter for OnGetContextMenu tells the paths apart, staying 0 for
// the first two and becoming 1 only when the popup is withdrawn.
TEST_F(ContextMenu, APopupMenuStandsForTheEnginesMenuOrIsShownAtTheScaledPoint) {
  auto* popup = new TPopupMenu(form);
  int opened = 0;
  auto* open = new TMenuItem(popup);
  open->SetCaption(u"Open");
  open->OnClick = [&](TObject*) { ++opened; };
  popup->Items()->Add(open);
  auto* line = new TMenuItem(popup);
  // A caption of a single dash makes this a separator, which the copied menu must carry over as
  // the separator kind.
  line->SetCaption(u"-");
  popup->Items()->Add(line);
  auto* radio = new TMenuItem(popup);
  radio->SetCaption(u"Choice");
  radio->SetRadioItem(true);
  radio->SetChecked(true);
  popup->Items()->Add(radio);
  auto* more = new TMenuItem(popup);
  more->SetCaption(u"More");
  auto* checkable = new TMenuItem(popup);
  checkable->SetCaption(u"Wrap");
  // The item is not checked at this point; being able to toggle is enough for the engine's copy to
  // be a check box rather than a command.
  checkable->SetAutoCheck(true);
  more->Add(checkable);
  popup->Items()->Add(more);
  browser->SetPopupMenu(popup);
  int getContextMenu = 0;
  browser->OnGetContextMenu = [&](TObject*, TVuvWebBrowserTargetItem, TVuvWebBrowserContextMenuItemList*) {
    ++getContextMenu;
  };

  // As the page's menu: the engine's own items go.
  browser->GetSettings()->SetUsePopupMenuAsContextMenu(true);
  auto args = Request();
  ASSERT_EQ(Raise(args), S_OK);
  EXPECT_EQ(Describe(*args->menuItems), "+Open +- +Choice +More{+Wrap}");
  std::vector<COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND> kinds;
  for (const auto& item : args->menuItems->items) kinds.push_back(item->kind);
  // An item that cannot show a check stays a command.
  EXPECT_EQ(kinds, (std::vector<COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND>{
                       COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR,
                       COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_RADIO, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU}));
  EXPECT_EQ(EngineItem(*args, "More/Wrap")->kind, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX);
  EXPECT_EQ(EngineItem(*args, "Choice")->checked, TRUE);
  std::vector<String> picked;
  browser->OnCustomContextMenuItemSelected = [&](TObject*, TVuvWebBrowserCustomContextMenuItem* item) {
    // Both the menu item's OnClick and this event fire for one pick. Reading the counter here
    // fixes their order: it must already be 1.
    EXPECT_EQ(opened, 1) << "the menu item's click comes first";
    picked.push_back(item->GetName());
  };
  EngineItem(*args, "Open")->RaiseCustomItemSelected();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(picked, std::vector<String>{u"Open"});
  EXPECT_EQ(getContextMenu, 0);

  // Shown itself, at the click scaled by the paint scale, the engine's menu emptied.
  browser->GetSettings()->SetUsePopupMenuAsContextMenu(false);
  // Forgets earlier popups so that exactly one recorded point belongs to this request.
  window->popupPoints.clear();
  args = Request();
  ASSERT_EQ(Raise(args), S_OK);
  EXPECT_EQ(Describe(*args->menuItems), "");
  ASSERT_EQ(window->popupPoints.size(), 1u);
  ASSERT_EQ(browser->ScalePaintValue(1.0), 1.5);
  // The expected point is relative to the control's client origin on the screen, so the test does
  // not depend on where the form stands.
  const TPoint origin = browser->ClientToScreen(TPoint{0, 0});
  // 10 and 21 times 1.5: 15, and 31.5 to the even neighbour.
  EXPECT_EQ(window->popupPoints[0].x, origin.X + 15);
  EXPECT_EQ(window->popupPoints[0].y, origin.Y + 32);
  EXPECT_EQ(getContextMenu, 0);

  // A handler that takes the popup away leaves the engine's menu to the list.
  browser->OnGetPopupMenuForContextMenu = [&](TObject*, TVuvWebBrowserTargetItem, TPopupMenu*& APopupMenu) {
    EXPECT_EQ(APopupMenu, popup);
    APopupMenu = nullptr;
  };
  args = Request();
  ASSERT_EQ(Raise(args), S_OK);
  EXPECT_EQ(Describe(*args->menuItems), "a b sub{x y} c d");
  EXPECT_EQ(getContextMenu, 1);
}

// Three failures at different depths: creating an item, storing a picture, and reading the menu.
// In each case the engine must be left with a usable menu, never one that is half edited.
TEST_F(ContextMenu, FailuresLeaveTheEnginesMenuSound) {
  // A custom submenu the engine could not make: its children are skipped,
  // never merged into the item standing at its place.
  browser->OnGetContextMenu = [&](TObject*, TVuvWebBrowserTargetItem, TVuvWebBrowserContextMenuItemList* list) {
    auto* tools = Custom(u"Tools", ikSubMenu);
    tools->GetChildren()->Add(Custom(u"One"));
    // Index 2 is where sub stands. If Tools cannot be created, sub is still the item at that
    // index, and adding the children by position would wrongly give sub{x y One}.
    list->Insert(2, tools);
  };
  engine.FailCall("ICoreWebView2Environment9::CreateContextMenuItem", E_FAIL);
  auto args = Request();
  Raise(args);
  engine.StopFailing("ICoreWebView2Environment9::CreateContextMenuItem");
  EXPECT_EQ(Describe(*args->menuItems), "a b sub{x y} c d");

  // A picture that cannot be stored ends the request before anything changed.
  browser->OnGetContextMenu = [&](TObject*, TVuvWebBrowserTargetItem, TVuvWebBrowserContextMenuItemList* list) {
    list->Delete(0);
    list->Add(Custom(u"Mine"));
  };
  // The item is given no picture by the test, yet the request still goes through this allocator,
  // so returning null is enough to make it fail.
  ContextMenuIconAllocator = [](UINT, SIZE_T) -> HGLOBAL { return nullptr; };
  args = Request();
  EXPECT_EQ(Raise(args), E_FAIL) << "the error stays on the back end's side";
  // Item a is still there: the deletion, which came first in the handler, was not carried out
  // either.
  EXPECT_EQ(Describe(*args->menuItems), "a b sub{x y} c d");
  ContextMenuIconAllocator = &GlobalAlloc;
  // The same handler with a working allocator now takes full effect, which shows that the failed
  // request left nothing behind that blocks the next one.
  args = Request();
  EXPECT_EQ(Raise(args), S_OK);
  EXPECT_EQ(Describe(*args->menuItems), "b sub{x y} c d +Mine");

  // The engine's collection unreadable: nothing is read and nobody is asked.
  int asked = 0;
  browser->OnGetContextMenu = [&](TObject*, TVuvWebBrowserTargetItem, TVuvWebBrowserContextMenuItemList*) { ++asked; };
  engine.FailCall("ICoreWebView2ContextMenuRequestedEventArgs::get_MenuItems", E_FAIL);
  EXPECT_EQ(Raise(Request()), E_FAIL);
  EXPECT_EQ(asked, 0);
}

// The switch can be set on the settings object or on the control. Before the engine starts the
// settings object remembers its value, while the control has no view to ask and answers false even
// after being set to true.
TEST_F(ContextMenu, TheSwitchReachesTheEngineAndIsAppliedAgainAtInitialization) {
  // Before the engine: the settings object's own value; after, the engine's.
  TVuvWebBrowser* later = NewBrowser(form, u"Later");
  later->GetSettings()->SetEnableContextMenu(false);
  EXPECT_FALSE(later->GetSettings()->GetEnableContextMenu());
  EXPECT_FALSE(later->GetEnableContextMenu()) << "a back end without a view answers false";
  later->SetEnableContextMenu(true);
  EXPECT_FALSE(later->GetEnableContextMenu());
  // Sets the stored value again, so that false is what must be applied at startup whatever the
  // control's setter did just before.
  later->GetSettings()->SetEnableContextMenu(false);
  later->SetBounds(0, 0, 200, 100);
  // Giving the control a parent is what starts its engine, so everything meant to be applied at
  // startup has to be set before this.
  later->SetParent(form);
  ASSERT_TRUE(WaitStarted(BackEndOf(later)));
  // The control reports itself initialized separately from the back end, so the test pumps for
  // that too before looking at the engine's settings.
  ASSERT_TRUE(PumpUntil([&] { return later->Initialized(); }));
  // This browser was started after the fixture's own, so the last web view is the one that belongs
  // to it.
  EXPECT_FALSE(engine.LastWebView()->settings->defaultContextMenusEnabled);
  EXPECT_FALSE(later->GetSettings()->GetEnableContextMenu());
  // With the view in place the same setter writes straight through, and the control's getter now
  // agrees with the engine.
  later->GetSettings()->SetEnableContextMenu(true);
  EXPECT_TRUE(engine.LastWebView()->settings->defaultContextMenusEnabled);
  EXPECT_TRUE(later->GetEnableContextMenu());
}

}  // namespace
}  // namespace edge_test
