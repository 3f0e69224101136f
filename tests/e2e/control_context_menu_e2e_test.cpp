// The page's context menu through the whole control with the real engine:
// a right click in the program's page hands the engine's items to
// OnGetContextMenu, an item the host adds there is shown, and picking it
// raises OnCustomContextMenuItemSelected. Headless, the runtime's popup is
// answered in a person's place.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "edge/host/engine_host.h"
#include "edge/units.h"
#include "runtime/text/ustring.h"
#include "runtime/window/window.h"
#include "runtime/window/window_backend.h"
#include "tests/support/local_site/local_site.h"
#include "tests/support/pump_messages.h"
#include "vcl/forms/application.h"

namespace {

using namespace std::chrono_literals;

// Shows the main form on a local page, injects a right click into the engine's child window and
// follows one added item from OnGetContextMenu through the popup chooser to the selection event.
// ChooseCaption makes the choice: it searches the items and their submenus depth first and returns
// the match's command id, or 0 when no caption matches. The handlers and the chooser must be in
// place before the form is shown and clicked, since they fill the lists checked at the end.
UINT ChooseCaption(const std::vector<PopupMenuItem>& items, const std::u16string& caption) {
  for (const PopupMenuItem& item : items) {
    if (item.caption == caption) return item.commandId;
    // An id of 0 from a submenu means no match there, so the search goes on with the next item.
    if (const UINT inner = ChooseCaption(item.children, caption)) return inner;
  }
  return 0;
}

TEST(ControlContextMenu, TheHostsItemIsShownAndReportedWhenPicked) {
  test_support::LocalSite site;
  site.Page("/start.html", "<title>Start</title><p>start</p>");
  TForm1::SetStartURL(runtime::FromUtf8(site.Url("/start.html")));
  auto units = std::make_unique<TUnitScope>(WebBrowserUnits());
  ASSERT_TRUE(engine_host::LoaderLoaded);
  Application()->Initialize();
  Application()->CreateForm(Form1);
  TVuvWebBrowser* browser = Form1->WebBrowser();
  bool started = false;
  browser->OnNavigateComplete = [&](TObject*, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
    if (runtime::ToUtf8(Params.URL) == site.Url("/start.html")) started = true;
  };
  // The form's own handler navigates to the start address, so the wait for `started` depends on
  // this call.
  browser->OnInitialized = [&](TObject* Sender) { Form1->WebBrowserInitialized(Sender); };
  std::vector<String> systemNames;
  browser->OnGetContextMenu = [&](TObject*, TVuvWebBrowserTargetItem ATarget, TVuvWebBrowserContextMenuItemList* list) {
    EXPECT_EQ(ATarget.Kind, mtPage);
    EXPECT_EQ(runtime::ToUtf8(ATarget.URI), site.Url("/start.html"));
    // The names are read before the insertion, so `systemNames` holds the engine's items alone.
    for (int i = 0; i < list->Count(); ++i) systemNames.push_back(list->Items(i)->GetName());
    auto* mine = new TVuvWebBrowserCustomContextMenuItem();
    mine->SetName(u"Mine");
    // Index 0 puts the item ahead of "back", hence "Mine" and then "Back" among the captions
    // shown.
    list->Insert(0, mine);
  };
  std::vector<String> picked;
  browser->OnCustomContextMenuItemSelected = [&](TObject*, TVuvWebBrowserCustomContextMenuItem* item) {
    picked.push_back(item->GetName());
  };
  std::vector<std::u16string> shown;
  SetHeadlessPopupMenuChooser([&](const std::vector<PopupMenuItem>& items, POINT) {
    for (const PopupMenuItem& item : items) shown.push_back(item.caption);
    return ChooseCaption(items, u"Mine");
  });
  Form1->Show();
  ASSERT_TRUE(PumpMessagesUntil([&] { return started; }, 30s));
  const std::vector<HWND> views = GetChildWindows(browser->WindowHandle());
  ASSERT_EQ(views.size(), 1u);
  runtime::InjectInput(views[0], WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 50));
  runtime::InjectInput(views[0], WM_RBUTTONUP, 0, MAKELPARAM(50, 50));
  EXPECT_TRUE(PumpMessagesUntil([&] { return !picked.empty(); }, 20s)) << "the host's item was not reported";
  // The chooser refers to this test's local lists, so it is taken out before they go.
  SetHeadlessPopupMenuChooser({});
  EXPECT_EQ(picked, std::vector<String>{u"Mine"});
  EXPECT_EQ(systemNames, (std::vector<String>{u"back", u"forward", u"reload", u"separator", u"saveAs", u"print",
                                              u"separator", u"inspectElement"}));
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], u"Mine");
  EXPECT_EQ(shown[1], u"Back");
  DoneApplication();
  Form1 = nullptr;
  units.reset();
}

}  // namespace
