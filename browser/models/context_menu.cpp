/*
 * Registers the menu item classes and manages what an item owns. Custom and system items share one
 * base class and differ in registration: the custom one publishes setters, the system one getters
 * only. An item creates its child list and icon at construction, replaces or refills them through
 * its setters, and frees them with its handler at the end.
 */
#include "browser/models/context_menu.h"

#include <vector>

#include "vcl/pack/vuv_bitmap.h"

namespace {

// Same order as the enumeration, so a name's position is its ordinal: ikSeperator is 3 in both.
std::vector<String> ItemKindNames() { return {u"ikCommand", u"ikCheckBox", u"ikRadioButton", u"ikSeperator", u"ikSubMenu"}; }

}  // namespace

VUV_REGISTER_CLASS(TVuvWebBrowserContextMenuItemList) {}

VUV_REGISTER_CLASS(TVuvWebBrowserContextMenuItem) {}

// Everything the menu shows is the host's to change; where the item stands is not.
VUV_REGISTER_CLASS(TVuvWebBrowserCustomContextMenuItem) {
  using Item = TVuvWebBrowserCustomContextMenuItem;
  c.Property(u"Name", &Item::GetName, &Item::SetName);
  c.Property(u"Text", &Item::GetText, &Item::SetText);
  c.Property(u"Children", &Item::GetChildren, &Item::SetChildren);
  c.Enum(u"Kind", ItemKindNames(), u"TVuvWebBrowserContextMenuItemKind", &Item::GetKind, &Item::SetKind);
  c.Property(u"Enabled", &Item::GetEnabled, &Item::SetEnabled);
  c.Property(u"Checked", &Item::GetChecked, &Item::SetChecked);
  c.Property(u"Icon", &Item::GetIcon, &Item::SetIcon);
  c.Property(u"ParentItem", &Item::GetParentItem);
}

// The engine's own items: the host only reads them.
VUV_REGISTER_CLASS(TVuvWebBrowserSystemContextMenuItem) {
  using Item = TVuvWebBrowserSystemContextMenuItem;
  c.Property(u"Name", &Item::GetName);
  c.Property(u"Text", &Item::GetText);
  c.Property(u"Children", &Item::GetChildren);
  c.Enum(u"Kind", ItemKindNames(), u"TVuvWebBrowserContextMenuItemKind", &Item::GetKind);
  c.Property(u"Enabled", &Item::GetEnabled);
  c.Property(u"Checked", &Item::GetChecked);
  c.Property(u"Icon", &Item::GetIcon);
  c.Property(u"ParentItem", &Item::GetParentItem);
}

TVuvWebBrowserContextMenuItem::TVuvWebBrowserContextMenuItem()
    : FChildren(new TVuvWebBrowserContextMenuItemList()), FIcon(new TVuvBitmap()) {}

// The parent item and the internal object are only referenced, so they are not freed here.
TVuvWebBrowserContextMenuItem::~TVuvWebBrowserContextMenuItem() {
  FreeAndNil(FEventHandlerObject);
  FreeAndNil(FIcon);
  FreeAndNil(FChildren);
}

TVuvWebBrowserCustomContextMenuItem* TVuvWebBrowserContextMenuItem::AsCustom() {
  return dynamic_cast<TVuvWebBrowserCustomContextMenuItem*>(this);
}

// Tests both classes because neither derives from the other; an item of the plain base class gives
// null.
TVuvWebBrowserContextMenuItem* TVuvWebBrowserContextMenuItem::AsSystem() {
  if (Is<TVuvWebBrowserSystemContextMenuItem>() || Is<TVuvWebBrowserCustomContextMenuItem>()) return this;
  return nullptr;
}

// Setting the current list again must return early, or the list just kept would be freed. The new
// list is in place before the old one goes. The parent links of the items in AValue are left as
// they are.
void TVuvWebBrowserContextMenuItem::SetChildren(TVuvWebBrowserContextMenuItemList* AValue) {
  if (AValue == FChildren) return;
  TVuvWebBrowserContextMenuItemList* replaced = FChildren;
  FChildren = AValue ? AValue : new TVuvWebBrowserContextMenuItemList();
  replaced->Free();
}

// FIcon stays the same object, so pointers from GetIcon remain valid.
void TVuvWebBrowserContextMenuItem::SetIcon(TVuvBitmap* AValue) { FIcon->Assign(AValue); }

// Null just drops the current handler; the same handler again is a no-op, since freeing it would
// leave a dangling pointer.
void TVuvWebBrowserContextMenuItem::SetEventHandlerObject(TObject* AValue) {
  if (AValue == FEventHandlerObject) return;
  TObject* replaced = FEventHandlerObject;
  FEventHandlerObject = AValue;
  if (replaced) replaced->Free();
}
