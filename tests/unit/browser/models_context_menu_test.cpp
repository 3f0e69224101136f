/*
 * Pins down who owns what in a tree of context menu items, and how the items appear through their
 * published properties. Lists own their items, and an item owns its child list, its selection
 * handler and its icon. Child lists and handlers are taken over when assigned, while an icon's
 * picture is copied. The ownership tests use objects that write their name to a log when freed, so
 * a leak, a double free or a wrong order shows up as a different log.
 */
#include <gtest/gtest.h>

#include <vector>

#include "browser/models/context_menu.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/pack/vuv_bitmap.h"

namespace {

// Writes its name to a shared log when freed.
class TTracked : public TObject {
 public:
  // The log is held by reference, so it has to be declared before, and outlive, whatever frees the
  // object.
  TTracked(std::vector<String>& log, String name) : log_(log), name_(std::move(name)) {}
  ~TTracked() override { log_.push_back(name_); }

 private:
  std::vector<String>& log_;
  String name_;
};

// A custom item that logs when it is freed and, like the back end, can be
// given a selection handler to own.
class TTrackedItem : public TVuvWebBrowserCustomContextMenuItem {
 public:
  TTrackedItem(std::vector<String>& log, String name) : log_(log) { SetName(name); }
  // The name is still readable at this point, because the base part of the item is destroyed only
  // after this body has run.
  ~TTrackedItem() override { log_.push_back(GetName()); }
  using TVuvWebBrowserContextMenuItem::SetEventHandlerObject;

 private:
  std::vector<String>& log_;
};

TEST(ModelsContextMenu, ANewItemIsAnEnabledCommandNewToTheEngine) {
  const TVuvWebBrowserSystemContextMenuItem system;
  const TVuvWebBrowserCustomContextMenuItem custom;
  // The casts give both pointers the same type, which the list needs.
  for (const TVuvWebBrowserContextMenuItem* item : {static_cast<const TVuvWebBrowserContextMenuItem*>(&system),
                                                    static_cast<const TVuvWebBrowserContextMenuItem*>(&custom)}) {
    EXPECT_TRUE(item->GetEnabled());
    EXPECT_EQ(item->GetKind(), ikCommand);
    EXPECT_FALSE(item->GetChecked());
    EXPECT_EQ(item->GetOriginalIndex(), -1);
    EXPECT_EQ(item->GetParentItem(), nullptr);
    // A new item already has an empty child list and an empty icon, so callers can use both
    // without a null check.
    ASSERT_NE(item->GetChildren(), nullptr);
    EXPECT_EQ(item->GetChildren()->Count(), 0);
    ASSERT_NE(item->GetIcon(), nullptr);
    EXPECT_TRUE(item->GetIcon()->GetEmpty());
  }
}

TEST(ModelsContextMenu, FreeingAnItemFreesItsWholeSubtreeAndHandlerOnce) {
  std::vector<String> freed;
  TVuvWebBrowserContextMenuItemList menu;
  auto* top = new TTrackedItem(freed, u"top");
  auto* sub = new TTrackedItem(freed, u"sub");
  auto* leaf = new TTrackedItem(freed, u"leaf");
  auto* sibling = new TTrackedItem(freed, u"sibling");
  // From here on the list owns the items, as the child lists do below. The test frees none of them
  // itself.
  menu.Add(top);
  menu.Add(sibling);
  top->GetChildren()->Add(sub);
  sub->GetChildren()->Add(leaf);
  top->SetEventHandlerObject(new TTracked(freed, u"top handler"));
  leaf->SetEventHandlerObject(new TTracked(freed, u"leaf handler"));

  // Removing the top item takes sub and leaf with it, down to the leaf's handler, and leaves its
  // sibling alone.
  menu.Delete(0);
  // The handler first, then the sub-items (the item's own log line comes from
  // its most derived destructor, before the base frees what it owns).
  EXPECT_EQ(freed, (std::vector<String>{u"top", u"top handler", u"sub", u"leaf", u"leaf handler"}));
  ASSERT_EQ(menu.Count(), 1);
  EXPECT_EQ(menu.First(), sibling);
  menu.Clear();
  EXPECT_EQ(freed.back(), u"sibling");
  // Four items and two handlers, each freed once.
  EXPECT_EQ(freed.size(), 6u);
}

TEST(ModelsContextMenu, ReplacingTheHandlerFreesTheOldOne) {
  std::vector<String> freed;
  {
    TTrackedItem item(freed, u"item");
    auto* first = new TTracked(freed, u"first");
    item.SetEventHandlerObject(first);
    // Without a check for the same pointer this would free the handler and then keep a dangling
    // one.
    item.SetEventHandlerObject(first);  // the same handler again stays
    EXPECT_TRUE(freed.empty());
    item.SetEventHandlerObject(new TTracked(freed, u"second"));
    EXPECT_EQ(freed, (std::vector<String>{u"first"}));
  }
  // At the end of the block the item logs its own name first, and then its base frees the handler
  // it still owned.
  EXPECT_EQ(freed, (std::vector<String>{u"first", u"item", u"second"}));
}

// Assigning a list hands it over: the item keeps that very object and frees the one it had, along
// with the items inside.
TEST(ModelsContextMenu, AssigningChildrenTakesTheNewListAndFreesTheOld) {
  std::vector<String> freed;
  TVuvWebBrowserCustomContextMenuItem item;
  item.GetChildren()->Add(new TTrackedItem(freed, u"old"));

  auto* replacement = new TVuvWebBrowserContextMenuItemList();
  replacement->Add(new TTrackedItem(freed, u"new"));
  item.SetChildren(replacement);
  EXPECT_EQ(freed, (std::vector<String>{u"old"}));
  EXPECT_EQ(item.GetChildren(), replacement);

  // Freeing the old list before comparing would destroy the list being assigned.
  item.SetChildren(replacement);  // assigning the list it has keeps it
  EXPECT_EQ(item.GetChildren(), replacement);
  EXPECT_EQ(freed.size(), 1u);

  // No list means an empty one, so Children can always be walked.
  item.SetChildren(nullptr);
  EXPECT_EQ(freed, (std::vector<String>{u"old", u"new"}));
  ASSERT_NE(item.GetChildren(), nullptr);
  EXPECT_EQ(item.GetChildren()->Count(), 0);
}

// Unlike a child list, an icon is not taken over. The item keeps its own bitmap object for life
// and only the picture in it changes.
TEST(ModelsContextMenu, AssigningAnIconCopiesThePictureAndLeavesTheCallersBitmapAlone) {
  TVuvWebBrowserCustomContextMenuItem item;
  TVuvBitmap* own = item.GetIcon();
  {
    // Lives on the stack and ends with the block, so an item that kept the pointer would be left
    // with a dangling one.
    TVuvBitmap picture;
    picture.GetBitmap()->SetSize(3, 2);
    item.SetIcon(&picture);
    EXPECT_EQ(item.GetIcon(), own);
    EXPECT_EQ(item.GetIcon()->GetWidth(), 3);
    EXPECT_EQ(item.GetIcon()->GetHeight(), 2);
  }
  // The caller's bitmap is gone; the item's copy is still whole.
  EXPECT_EQ(item.GetIcon()->GetWidth(), 3);
  // Null empties the picture but keeps the bitmap object, so GetIcon stays usable.
  item.SetIcon(nullptr);
  EXPECT_EQ(item.GetIcon(), own);
  EXPECT_TRUE(item.GetIcon()->GetEmpty());
}

TEST(ModelsContextMenu, AsCustomAndAsSystemAnswerByClass) {
  TVuvWebBrowserContextMenuItem plain;
  TVuvWebBrowserSystemContextMenuItem system;
  TVuvWebBrowserCustomContextMenuItem custom;
  EXPECT_EQ(plain.AsCustom(), nullptr);
  EXPECT_EQ(plain.AsSystem(), nullptr);
  EXPECT_EQ(system.AsCustom(), nullptr);
  EXPECT_EQ(system.AsSystem(), &system);
  EXPECT_EQ(custom.AsCustom(), &custom);
  // A custom item answers to both, since its class is also a system item. Code that must tell the
  // two apart has to ask AsCustom, as a non-null AsSystem does not rule out a custom item.
  EXPECT_EQ(custom.AsSystem(), &custom);
}

// Page script and stored designs reach items through their published
// properties: custom items are writable there, system items are not.
TEST(ModelsContextMenu, PublishedPropertiesAreWritableOnlyOnCustomItems) {
  TVuvWebBrowserCustomContextMenuItem custom;
  SetPropValue(custom, u"Name", Variant(u"Open"));
  // The name is matched without regard to case, and an enumerated property takes its ordinal as a
  // 64-bit integer.
  SetPropValue(custom, u"kind", Variant(static_cast<std::int64_t>(ikSubMenu)));
  SetPropValue(custom, u"Enabled", Variant(false));
  EXPECT_EQ(custom.GetName(), u"Open");
  EXPECT_EQ(custom.GetKind(), ikSubMenu);
  EXPECT_FALSE(custom.GetEnabled());
  EXPECT_EQ(GetPropValue(custom, u"Checked"), Variant(false));
  // The name comes from the enumeration as it is spelled in code, so anything that stores or
  // compares it has to use this exact spelling.
  EXPECT_EQ(GetEnumName(*GetPropInfo(custom, u"Kind"), static_cast<std::int64_t>(ikSeperator)), u"ikSeperator");
  EXPECT_EQ(GetObjectProp(custom, u"Children"), custom.GetChildren());
  // An item's parent cannot be set by name even on a custom item; null is refused like anything
  // else.
  EXPECT_THROW(SetPropValue(custom, u"ParentItem", Variant(static_cast<TObject*>(nullptr))), EPropertyError);

  TVuvWebBrowserSystemContextMenuItem system;
  // On a system item the same properties can be seen and read but not written, so both facts are
  // checked for each name.
  for (const char16_t* name : {u"Name", u"Text", u"Kind", u"Enabled", u"Checked", u"Children", u"Icon"}) {
    EXPECT_TRUE(IsPublishedProp(system, name)) << runtime::ToUtf8(name);
    EXPECT_FALSE(GetPropInfo(system, name)->IsWritable()) << runtime::ToUtf8(name);
  }
  EXPECT_EQ(GetObjectProp(system, u"Icon"), system.GetIcon());
}

}  // namespace
