#include "vcl/menus/menus.h"

#include <algorithm>
#include <map>

#include "vcl/classes/memory_stream.h"
#include "vcl/controls/win_control.h"

VUV_REGISTER_CLASS(TMenuItem) {
  c.Property(u"Caption", &TMenuItem::GetCaption, &TMenuItem::SetCaption);
  c.Property(u"Checked", &TMenuItem::GetChecked, &TMenuItem::SetChecked);
  c.Property(u"Enabled", &TMenuItem::GetEnabled, &TMenuItem::SetEnabled);
  c.Property(u"Visible", &TMenuItem::GetVisible, &TMenuItem::SetVisible);
  c.Property(u"RadioItem", &TMenuItem::GetRadioItem, &TMenuItem::SetRadioItem);
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
  // Children go first; the item then leaves its parent's list, so no pointer to it remains there.
  Clear();
  if (FParentItem) FParentItem->Remove(this);
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(u"Menu index out of range (" + runtime::IntToStr(index) + u")");
  return FItems[static_cast<std::size_t>(index)];
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  if (item->FParentItem) throw EInvalidOperation(u"Menu item is already inserted in another menu");
  // Walks from this item up to the root. Since an item with a parent was refused above, this
  // catches a root being put inside itself or its own subtree, which would make a cycle.
  for (const TMenuItem* p = this; p; p = p->FParentItem) {
    if (p == item) throw EInvalidOperation(u"A menu item cannot contain itself or one of its parents");
  }
  // An index equal to Count is allowed and appends, which is what Add relies on.
  if (index < 0 || index > Count()) throw EListError(u"Menu index out of range (" + runtime::IntToStr(index) + u")");
  FItems.insert(FItems.begin() + index, item);
  item->FParentItem = this;
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FParentItem = nullptr;
}

void TMenuItem::Delete(int index) {
  TMenuItem* item = Items(index);
  // Unlinked before it is freed, so the destructor finds no parent and does not search the list
  // again.
  Remove(item);
  item->Free();
}

void TMenuItem::Clear() {
  while (!FItems.empty()) Delete(Count() - 1);
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  if (FAutoCheck) FChecked = !FChecked;
  if (OnClick) OnClick(this);
}

VUV_REGISTER_CLASS(TMenu) {}

// The root item has no owner component, so the menu itself has to delete it; that frees the whole
// tree through Clear.
TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {}

TMenu::~TMenu() { delete FItems; }

VUV_REGISTER_CLASS(TPopupMenu) {
  c.Property(u"AutoPopup", &TPopupMenu::GetAutoPopup, &TPopupMenu::SetAutoPopup);
}

namespace {

// Builds the back end's menu tree, numbering the items so the choice maps back.
std::vector<PopupMenuItem> BuildItems(const TMenuItem& parent, std::map<UINT, TMenuItem*>& commands) {
  std::vector<PopupMenuItem> result;
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem* item = parent.Items(i);
    if (!item->GetVisible()) continue;
    PopupMenuItem entry;
    entry.caption = item->GetCaption();
    entry.enabled = item->GetEnabled();
    entry.checked = item->GetChecked();
    entry.radio = item->GetRadioItem();
    entry.check = item->GetAutoCheck();
    if (!item->GetBitmap()->GetEmpty()) {
      TMemoryStream picture;
      item->GetBitmap()->SaveToStream(&picture);
      const auto* bytes = static_cast<const std::uint8_t*>(picture.Memory());
      entry.icon.assign(bytes, bytes + picture.GetSize());
    }
    if (item->Count() > 0) {
      entry.children = BuildItems(*item, commands);
    } else if (!item->IsLine()) {
      entry.commandId = static_cast<UINT>(commands.size() + 1);
      commands[entry.commandId] = item;
    }
    result.push_back(std::move(entry));
  }
  return result;
}

// The platform shows a menu only for an owner window: the popup component's
// when it has one, else a hidden window made for the occasion.
class MenuOwnerWindow {
 public:
  explicit MenuOwnerWindow(TComponent* popupComponent, const String& className) {
    if (auto* control = dynamic_cast<TWinControl*>(popupComponent); control && control->HandleAllocated()) {
      hwnd_ = control->WindowHandle();
      return;
    }
    WindowCreateParams params;
    params.className = className;
    hwnd_ = owned_ = CreateWindowW(params);
  }
  MenuOwnerWindow(const MenuOwnerWindow&) = delete;
  MenuOwnerWindow& operator=(const MenuOwnerWindow&) = delete;
  ~MenuOwnerWindow() {
    // Only the window made here is destroyed; a control's own window is merely borrowed.
    if (owned_ != 0) DestroyWindow(owned_);
  }
  HWND Handle() const { return hwnd_; }

 private:
  HWND hwnd_ = 0;
  HWND owned_ = 0;
};

}  // namespace

void TPopupMenu::Popup(int X, int Y) {
  // Runs before the tree is built, so a handler can still add, hide or disable items for this
  // showing.
  if (OnPopup) OnPopup(this);
  std::map<UINT, TMenuItem*> commands;
  const std::vector<PopupMenuItem> tree = BuildItems(*Items(), commands);
  if (tree.empty()) return;
  UINT chosen = 0;
  {
    // The inner scope ends the temporary owner window before the chosen item's handler runs.
    const MenuOwnerWindow owner(FPopupComponent, ClassName());
    chosen = TrackPopupMenu(tree, POINT{X, Y}, owner.Handle());
  }
  auto it = commands.find(chosen);
  // Numbers start at 1, so the initial 0 matches no item. Click checks Enabled again and runs
  // OnClick.
  if (it != commands.end()) it->second->Click();
}

void TPopupMenu::SetPopupComponent(TComponent* value) {
  FPopupComponent = value;
  // Asks to be told when the component is freed, so that Notification can drop the pointer.
  if (value) value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TMenu::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FPopupComponent) FPopupComponent = nullptr;
}
