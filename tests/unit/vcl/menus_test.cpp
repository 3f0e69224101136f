/*
 * Exercises menu items and popup menus without a display, by standing in for the window back end.
 * Every test runs on a fixture that installs a back end whose popup call records the item tree,
 * position and owner window, then returns whatever command id the test wants chosen. Probe items
 * count themselves and append their caption to a shared list when clicked, so a test can follow a
 * choice from the back end's returned id to the click handler. The fixture restores the earlier
 * back end at the end and checks that no probe item is still alive, so each test must free its
 * items or leave them to a menu.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/window/window.h"
#include "runtime/window/window_backend.h"
#include "tests/support/forwarding_window_backend.h"
#include "vcl/controls/win_control.h"
#include "vcl/menus/menus.h"

namespace {

std::string Utf8(const String& s) { return runtime::ToUtf8(s); }

class TMenuProbeItem : public TMenuItem {
  VUV_CLASS(TMenuProbeItem, TMenuItem)

 public:
  // Without a clicks list OnClick stays unset. With one, the handler records the caption at the
  // time of the click, not the one given here.
  TMenuProbeItem(const char16_t* caption, std::vector<std::string>* clicks = nullptr) : TMenuItem(nullptr) {
    ++live;
    SetCaption(caption);
    if (clicks) OnClick = [this, clicks](TObject* sender) {
        EXPECT_EQ(sender, this);
        clicks->push_back(Utf8(GetCaption()));
      };
  }
  ~TMenuProbeItem() override { --live; }
  static inline int live = 0;
};

VUV_REGISTER_CLASS(TMenuProbeItem) {}

// A windowed control with a window of its own, to own a popup menu.
class TMenuHost : public TWinControl {
  VUV_CLASS(TMenuHost, TWinControl)

 public:
  using TWinControl::TWinControl;

 protected:
  bool IsTopLevelWindow() const override { return true; }
};

VUV_REGISTER_CLASS(TMenuHost) {}

// The headless back end, except that the menu it is shown is kept and the
// choice is the test's.
class ChoosingBackend final : public ForwardingWindowBackend {
 public:
  // Returns the command id of the chosen item. With choose unset the answer is 0, which stands for
  // a popup closed without a choice.
  UINT TrackPopupMenu(const std::vector<PopupMenuItem>& items, POINT screenPoint, HWND owner) override {
    shown.push_back(items);
    owners.push_back(owner);
    shownAt.push_back(screenPoint);
    return choose ? choose(items) : 0;
  }

  std::vector<std::vector<PopupMenuItem>> shown;
  std::vector<POINT> shownAt;
  std::vector<HWND> owners;
  std::function<UINT(const std::vector<PopupMenuItem>&)> choose;
};

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TMenuProbeItem::live = 0;
    auto installed = std::make_unique<ChoosingBackend>();
    backend = installed.get();
    previous = runtime::SetWindowBackend(std::move(installed));
    // Getting back the very back end just handed in means the swap was refused. TearDown tests for
    // the same case, so that it does not install it a second time.
    ASSERT_NE(previous.get(), backend) << "windows of another test are still open";
  }
  void TearDown() override {
    // Puts the previous back end in place; ours comes back and is freed.
    if (previous.get() != backend) runtime::SetWindowBackend(std::move(previous));
    // Locals of the test body are already destroyed here, so items owned by a menu on the stack no
    // longer count.
    EXPECT_EQ(TMenuProbeItem::live, 0) << "menu items leaked";
  }

  ChoosingBackend* backend = nullptr;
  std::unique_ptr<runtime::WindowBackend> previous;
  std::vector<std::string> clicks;
};

// Searches depth first and yields 0 when no caption matches. A match ends the search even if its
// own id is 0, so asking for an item with sub-items, such as "More", also gives 0.
UINT IdOf(const std::vector<PopupMenuItem>& items, const String& caption) {
  for (const PopupMenuItem& item : items) {
    if (item.caption == caption) return item.commandId;
    if (UINT id = IdOf(item.children, caption)) return id;
  }
  return 0;
}

TEST_F(MenusTest, ItemsFormATreeTheParentOwns) {
  auto* root = new TMenuProbeItem(u"root");
  auto* a = new TMenuProbeItem(u"a");
  auto* b = new TMenuProbeItem(u"b");
  auto* c = new TMenuProbeItem(u"c");
  root->Add(a);
  root->Add(c);
  // Inserting at 1 pushes c from index 1 to 2.
  root->Insert(1, b);
  ASSERT_EQ(root->Count(), 3);
  EXPECT_EQ(root->Items(0), a);
  EXPECT_EQ(root->Items(1), b);
  EXPECT_EQ(root->Items(2), c);
  EXPECT_EQ(root->IndexOf(c), 2);
  EXPECT_EQ(b->GetParentItem(), root);
  EXPECT_THROW(root->Items(3), EListError);
  EXPECT_THROW(root->Items(-1), EListError);

  // An item belongs to one menu at a time; a bad index inserts nothing.
  auto* other = new TMenuProbeItem(u"other");
  // The refused Add must leave both sides alone: a stays with root, so only root will free it.
  EXPECT_THROW(other->Add(a), EInvalidOperation);
  EXPECT_EQ(a->GetParentItem(), root);
  auto* loose = new TMenuProbeItem(u"loose");
  EXPECT_THROW(root->Insert(9, loose), EListError);
  EXPECT_THROW(root->Insert(-1, loose), EListError);
  EXPECT_EQ(loose->GetParentItem(), nullptr);
  EXPECT_EQ(root->Count(), 3);

  // Nor can an item hold itself or a menu it sits in.
  EXPECT_THROW(root->Add(root), EInvalidOperation);
  auto* deeper = new TMenuProbeItem(u"deeper");
  a->Add(deeper);
  EXPECT_THROW(deeper->Add(a), EInvalidOperation);
  // Frees deeper, which leaves a without sub-items before a itself is deleted further down.
  a->Delete(0);

  // Remove hands the item back; Delete frees it; an item freed on its own
  // leaves its parent.
  root->Remove(b);
  EXPECT_EQ(b->GetParentItem(), nullptr);
  EXPECT_EQ(root->IndexOf(b), -1);
  other->Add(b);
  root->Delete(0);
  // Seven items were made; deeper and a have been freed, which leaves root, b, c, other and loose.
  EXPECT_EQ(TMenuProbeItem::live, 5);
  c->Free();
  EXPECT_EQ(root->Count(), 0);

  // Freeing an item frees its sub-items.
  b->Add(loose);
  // By now other holds b and b holds loose, so this one call frees three items. With c already
  // gone, only root remains.
  other->Free();
  EXPECT_EQ(TMenuProbeItem::live, 1);
  root->Add(new TMenuProbeItem(u"x"));
  root->Add(new TMenuProbeItem(u"y"));
  root->Clear();
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(TMenuProbeItem::live, 1);
  root->Free();
}

TEST_F(MenusTest, ClickRunsOnClickOnlyWhenEnabled) {
  TMenuProbeItem item(u"Open", &clicks);
  item.Click();
  item.SetEnabled(false);
  item.Click();
  // The property takes the text "True" for a boolean. Of the three clicks only the first and third
  // are recorded, as the second falls while the item is disabled.
  SetPropValue(item, u"Enabled", Variant(u"True"));
  item.Click();
  EXPECT_EQ(clicks, (std::vector<std::string>{"Open", "Open"}));
  SetPropValue(item, u"Caption", Variant(u"Save"));
  EXPECT_EQ(item.GetCaption(), u"Save");
}

// Builds four top-level items, a separator among them, and three sub-items under "More", one
// hidden and one disabled. The menu owns them all, so the fixture object must outlive every use of
// them.
class TPopupFixture {
 public:
  explicit TPopupFixture(std::vector<std::string>* clicks) : menu(nullptr) {
    TMenuItem* items = menu.Items();
    items->Add(new TMenuProbeItem(u"Open", clicks));
    items->Add(new TMenuProbeItem(u"-", clicks));
    auto* more = new TMenuProbeItem(u"More", clicks);
    items->Add(more);
    more->Add(new TMenuProbeItem(u"Inner", clicks));
    auto* hidden = new TMenuProbeItem(u"Hidden", clicks);
    hidden->SetVisible(false);
    more->Add(hidden);
    auto* off = new TMenuProbeItem(u"Off", clicks);
    off->SetEnabled(false);
    more->Add(off);
    auto* checked = new TMenuProbeItem(u"Checked", clicks);
    checked->SetChecked(true);
    checked->SetRadioItem(true);
    items->Add(checked);
  }
  TPopupMenu menu;
};

TEST_F(MenusTest, PopupShowsTheVisibleTreeAndClicksTheChosenItem) {
  TPopupFixture fixture(&clicks);
  TPopupMenu& menu = fixture.menu;
  int popups = 0;
  menu.OnPopup = [&](TObject* sender) {
    EXPECT_EQ(sender, &menu);
    // The handler runs before the back end is called, so on the first popup both numbers are 0, on
    // the second both are 1, and so on.
    EXPECT_TRUE(backend->shown.size() == static_cast<std::size_t>(popups));  // before the menu shows
    ++popups;
  };
  backend->choose = [](const std::vector<PopupMenuItem>& items) { return IdOf(items, u"Inner"); };
  menu.Popup(120, 80);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Inner"}));
  ASSERT_EQ(backend->shown.size(), 1U);
  EXPECT_EQ(backend->shownAt[0].x, 120);
  EXPECT_EQ(backend->shownAt[0].y, 80);

  const std::vector<PopupMenuItem>& tree = backend->shown[0];
  ASSERT_EQ(tree.size(), 4U);
  EXPECT_EQ(tree[0].caption, u"Open");
  EXPECT_EQ(tree[1].caption, u"-");
  // A separator and an item that opens a submenu carry id 0, the same value as no choice, so
  // neither can be picked.
  EXPECT_EQ(tree[1].commandId, 0U);
  EXPECT_EQ(tree[2].caption, u"More");
  EXPECT_EQ(tree[2].commandId, 0U);
  ASSERT_EQ(tree[2].children.size(), 2U);  // the hidden item is left out
  EXPECT_EQ(tree[2].children[0].caption, u"Inner");
  EXPECT_EQ(tree[2].children[1].caption, u"Off");
  EXPECT_FALSE(tree[2].children[1].enabled);
  EXPECT_TRUE(tree[3].checked);
  EXPECT_TRUE(tree[3].radio);
  EXPECT_FALSE(tree[0].checked);
  const std::set<UINT> ids = {tree[0].commandId, tree[2].children[0].commandId, tree[2].children[1].commandId,
                              tree[3].commandId};
  EXPECT_EQ(ids.size(), 4U);
  EXPECT_EQ(ids.count(0), 0U);

  // Nothing chosen, a number no item has, a disabled item: no click.
  for (UINT choice : {0U, 999U, IdOf(tree, u"Off")}) {
    backend->choose = [choice](const std::vector<PopupMenuItem>&) { return choice; };
    menu.Popup(0, 0);
  }
  EXPECT_EQ(clicks, (std::vector<std::string>{"Inner"}));
  backend->choose = [](const std::vector<PopupMenuItem>& items) { return IdOf(items, u"Checked"); };
  menu.Popup(0, 0);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Inner", "Checked"}));
  // One popup, three in the loop and one more make five: OnPopup runs even when no item ends up
  // clicked.
  EXPECT_EQ(popups, 5);
}

TEST_F(MenusTest, PopupMenuIsOwnedByThePopupComponentsWindowOrAHiddenOne) {
  TPopupMenu menu(nullptr);
  menu.Items()->Add(new TMenuProbeItem(u"Only", &clicks));
  const std::size_t windowsBefore = GetChildWindows(0).size();
  menu.Popup(0, 0);
  ASSERT_EQ(backend->owners.size(), 1U);
  // A window made for the menu alone, gone with it.
  EXPECT_NE(backend->owners[0], 0U);
  // The handle was valid while the menu was up; by the time Popup returns its window has been
  // destroyed.
  EXPECT_FALSE(IsWindow(backend->owners[0]));
  EXPECT_EQ(GetChildWindows(0).size(), windowsBefore);

  // Declared after the menu, so the host is destroyed first, while it is still the menu's popup
  // component.
  TMenuHost host(nullptr);
  host.HandleNeeded();
  menu.SetPopupComponent(&host);
  menu.Popup(0, 0);
  ASSERT_EQ(backend->owners.size(), 2U);
  EXPECT_EQ(backend->owners[1], host.WindowHandle());
}

TEST_F(MenusTest, PopupWithNothingVisibleShowsNothing) {
  TPopupMenu menu(nullptr);
  auto* hidden = new TMenuProbeItem(u"Hidden", &clicks);
  hidden->SetVisible(false);
  menu.Items()->Add(hidden);
  int popups = 0;
  menu.OnPopup = [&](TObject*) { ++popups; };
  menu.Popup(1, 2);
  TPopupMenu empty(nullptr);
  empty.Popup(1, 2);
  // OnPopup ran for the menu whose only item is hidden, yet nothing reached the back end. The
  // empty menu has no handler and adds nothing to the count.
  EXPECT_EQ(popups, 1);
  EXPECT_TRUE(backend->shown.empty());
}

TEST_F(MenusTest, PopupComponentIsForgottenWhenItIsFreed) {
  TPopupMenu menu(nullptr);
  auto* control = new TComponent(nullptr);
  menu.SetPopupComponent(control);
  EXPECT_EQ(menu.GetPopupComponent(), control);
  control->Free();
  EXPECT_EQ(menu.GetPopupComponent(), nullptr);

  // Freeing the menu first leaves the component without a dangling link.
  auto* menu2 = new TPopupMenu(nullptr);
  TComponent survivor(nullptr);
  menu2->SetPopupComponent(&survivor);
  menu2->Free();
  survivor.SetName(u"StillFine");
  EXPECT_TRUE(menu.GetAutoPopup());
  SetPropValue(menu, u"AutoPopup", Variant(false));
  EXPECT_FALSE(menu.GetAutoPopup());
}

}  // namespace
