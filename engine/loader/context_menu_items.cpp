/*
 * Keeps the tree of items behind a context menu and takes the host's answer to a request for one.
 * An item of the submenu kind owns a collection, and a collection holds counted references to
 * items, so the search by command id and the test for loops both walk the tree by recursion. The
 * host makes an item with CreateContextMenuItem, places it with InsertValueAtIndex, and may then
 * name it through put_SelectedCommandId, which accepts only an id present in the request's tree at
 * that moment.
 */
#include "engine/loader/context_menu_items.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "engine/loader/environment.h"
#include "engine/loader/event_args.h"
#include "engine/loader/web_resource_request.h"

namespace engine::loader {

namespace {

// Custom items' command ids, unique in the process and apart from the
// default items'.
INT NextCustomCommandId() {
  // Atomic, so that calls on different threads never get the same id. fetch_add returns the value
  // before the addition: the first call gives 60000, the second 60001.
  static std::atomic<INT> next{60000};
  return next.fetch_add(1);
}

// The largest picture an item takes.
constexpr std::size_t kMaxIconSize = 1024 * 1024;

}  // namespace

HRESULT Environment::CreateContextMenuItem(LPCWSTR label, IStream* iconStream, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                                           ICoreWebView2ContextMenuItem** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!label) return E_POINTER;
  // The two comparisons cover the whole enumeration because COMMAND is its first value and SUBMENU
  // its last.
  if (kind < COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND || kind > COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
    return E_INVALIDARG;
  }
  // Copying the text and the picture allocates, and an exception must not cross the COM boundary
  // to the host.
  try {
    std::string icon;
    if (iconStream) {
      const HRESULT hr = ReadBody(iconStream, &icon);
      if (FAILED(hr)) return hr;
      // A picture of exactly 1048576 bytes still passes; one byte more is refused. Without a
      // stream the item simply has no picture.
      if (icon.size() > kMaxIconSize) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    }
    ContextMenuItem::Fields fields;
    fields.label = runtime::FromWStr(label);
    fields.kind = kind;
    // The id is drawn only after the picture was read and accepted, so a failed call up to there
    // uses none up.
    fields.commandId = NextCustomCommandId();
    ComPtr<ContextMenuItem> made(new ContextMenuItem(std::move(fields), true));
    made->SetIcon(std::vector<std::uint8_t>(icon.begin(), icon.end()));
    *item = ComPtr<ICoreWebView2ContextMenuItem>(made.Get()).Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

ContextMenuItem::ContextMenuItem(Fields fields, bool custom) : fields_(std::move(fields)), custom_(custom) {
  // Only a submenu gets a collection. The other methods take a non-null children_ as the sign of a
  // submenu, so this must hold from construction on.
  if (fields_.kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) children_ = ComPtr<ContextMenuItemCollection>(new ContextMenuItemCollection());
}

HRESULT ContextMenuItem::put_IsEnabled(BOOL value) {
  fields_.enabled = value != FALSE;
  return S_OK;
}

HRESULT ContextMenuItem::put_IsChecked(BOOL value) {
  // Only what can show a check keeps one.
  if (fields_.kind != COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX &&
      fields_.kind != COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_RADIO) {
    // Clearing the check of an item that cannot show one changes nothing and succeeds; only
    // setting it is an error.
    return value ? E_INVALIDARG : S_OK;
  }
  fields_.checked = value != FALSE;
  return S_OK;
}

// An item without children answers S_OK with a null pointer, so callers must test the pointer as
// well as the result.
HRESULT ContextMenuItem::get_Children(ICoreWebView2ContextMenuItemCollection** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!children_) return S_OK;  // none: not a submenu
  *value = ComPtr<ICoreWebView2ContextMenuItemCollection>(children_.Get()).Detach();
  return S_OK;
}

HRESULT ContextMenuItem::add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler* handler,
                                                EventRegistrationToken* token) {
  // The engine's own items carry out their commands; only the host's are
  // reported.
  if (!custom_) return E_INVALIDARG;
  return selected_.Add(handler, token);
}

void ContextMenuItem::RaiseSelected() {
  ComPtr<ContextMenuItem> self(this);  // a handler may drop the last other reference
  selected_.Raise(static_cast<ICoreWebView2ContextMenuItem*>(this), static_cast<IUnknown*>(nullptr));
}

// Searches depth first in menu order, and the first match wins. Separators and submenus never
// match, as neither is a command to run, but a submenu's contents are searched. With a command 5
// and a submenu 7 holding a command 9, Find(9) returns the inner item and Find(7) returns null.
ContextMenuItem* ContextMenuItemCollection::Find(INT commandId) const {
  for (const ComPtr<ContextMenuItem>& item : items_) {
    if (item->fields().commandId == commandId && item->fields().kind != COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR &&
        item->fields().kind != COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
      return item.Get();
    }
    if (item->children()) {
      if (ContextMenuItem* found = item->children()->Find(commandId)) return found;
    }
  }
  return nullptr;
}

HRESULT ContextMenuItemCollection::get_Count(UINT* value) {
  return CopyOut(static_cast<UINT>(items_.size()), value);
}

HRESULT ContextMenuItemCollection::GetValueAtIndex(UINT index, ICoreWebView2ContextMenuItem** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (index >= items_.size()) return E_INVALIDARG;
  *value = ComPtr<ICoreWebView2ContextMenuItem>(items_[index].Get()).Detach();
  return S_OK;
}

HRESULT ContextMenuItemCollection::RemoveValueAtIndex(UINT index) {
  if (index >= items_.size()) return E_INVALIDARG;
  // This drops only the collection's reference: an item the host still holds lives on and can be
  // inserted elsewhere. Later items move down by one, so after removing index 0 the old index 1 is
  // the new 0.
  items_.erase(items_.begin() + index);
  return S_OK;
}

HRESULT ContextMenuItemCollection::InsertValueAtIndex(UINT index, ICoreWebView2ContextMenuItem* value) {
  if (!value) return E_POINTER;
  // An index equal to the count appends: with three items, 3 is accepted and 4 is refused.
  if (index > items_.size()) return E_INVALIDARG;
  // Only the engine's own items can be shown: anything else has nothing
  // behind it to run.
  ComPtr<ContextMenuItem> item(dynamic_cast<ContextMenuItem*>(value));
  if (!item) return E_INVALIDARG;
  // A submenu inside itself would never end.
  if (item->children() && (item->children() == this || item->children()->Contains(this))) return E_INVALIDARG;
  try {
    items_.insert(items_.begin() + index, std::move(item));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Looks below this collection only and does not compare it with itself, which is why
// InsertValueAtIndex tests for equality separately. If A holds B and B holds C, putting A into C's
// children is refused, because the walk from A reaches them through B. The recursion needs a tree
// without loops in order to end.
bool ContextMenuItemCollection::Contains(const ContextMenuItemCollection* collection) const {
  for (const ComPtr<ContextMenuItem>& item : items_) {
    if (!item->children()) continue;
    if (item->children() == collection || item->children()->Contains(collection)) return true;
  }
  return false;
}

// Hands out the request's own collection and not a copy, so the host's edits are seen through
// items().
HRESULT ContextMenuRequestedArgs::get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) {
  if (!value) return E_POINTER;
  *value = ComPtr<ICoreWebView2ContextMenuItemCollection>(items_.Get()).Detach();
  return S_OK;
}

HRESULT ContextMenuRequestedArgs::get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** value) {
  if (!value) return E_POINTER;
  *value = ComPtr<ICoreWebView2ContextMenuTarget>(target_.Get()).Detach();
  return S_OK;
}

HRESULT ContextMenuRequestedArgs::put_SelectedCommandId(INT value) {
  // -1 is the initial value and withdraws an earlier choice. Since Find passes over separators and
  // submenus, their ids are refused here too.
  if (value != -1 && !items_->Find(value)) return E_INVALIDARG;
  selectedCommandId_ = value;
  return S_OK;
}

HRESULT ContextMenuRequestedArgs::put_Handled(BOOL value) {
  handled_ = value != FALSE;
  return S_OK;
}

}  // namespace engine::loader
