/*
 * Lets a test describe a context menu request in public fields while the code under test sees only
 * WebView2 interfaces. The arguments hold one collection and one target, and an item's children
 * can hold a further collection, so a menu is a tree of counted pointers. Those pointers name the
 * concrete classes, which lets a test reach the fields without casting. Once the handlers have
 * run, the command id, the handled flag and the edited collection show what they did.
 */
#pragma once
// The context menu's objects: items and their collections (edited in place
// by the back end and read back by the test), what was clicked, and the
// request's arguments. Items made by the environment are custom ones, with
// command ids from 1000 up.

#include <vector>

#include "engine/support/event_list.h"
#include "tests/support/fake_engine/fake_object.h"

namespace fake_engine {

// Items and collections refer to each other; the declaration is enough for the ComPtr member in
// the item.
class ContextMenuItemCollection;

class ContextMenuItem final : public FakeObject<ICoreWebView2ContextMenuItem> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_Name(LPWSTR* value) override;
  HRESULT get_Label(LPWSTR* value) override;
  HRESULT get_CommandId(INT* value) override;
  HRESULT get_ShortcutKeyDescription(LPWSTR* value) override;
  HRESULT get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) override;
  HRESULT get_IsEnabled(BOOL* value) override;
  HRESULT put_IsEnabled(BOOL value) override;
  HRESULT get_IsChecked(BOOL* value) override;
  HRESULT put_IsChecked(BOOL value) override;
  HRESULT get_Children(ICoreWebView2ContextMenuItemCollection** value) override;
  HRESULT add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler* handler,
                                 EventRegistrationToken* token) override;
  HRESULT remove_CustomItemSelected(EventRegistrationToken token) override;

  // The user picks the item.
  void RaiseCustomItemSelected();

  std::string name, label, shortcut;
  INT commandId = 0;
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  BOOL enabled = TRUE;
  BOOL checked = FALSE;
  // Has no getter in the interface, and kind is not derived from it: a custom item can be a
  // command, a submenu or another kind, so set the two separately.
  bool custom = false;
  std::size_t iconBytes = 0;  // the picture stream's length, for a custom item
  // Null for an item without a submenu, which get_Children reports as success with a null pointer.
  // This is an owning reference, so an item placed somewhere below itself would form a cycle that
  // is never freed.
  ComPtr<ContextMenuItemCollection> children;  // set for a submenu
  engine::EventList<ICoreWebView2CustomItemSelectedEventHandler> selected;
};

class ContextMenuItemCollection final : public FakeObject<ICoreWebView2ContextMenuItemCollection> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_Count(UINT* value) override;
  HRESULT GetValueAtIndex(UINT index, ICoreWebView2ContextMenuItem** value) override;
  HRESULT RemoveValueAtIndex(UINT index) override;
  HRESULT InsertValueAtIndex(UINT index, ICoreWebView2ContextMenuItem* value) override;

  // The position in the vector is the index the interface uses. Entries should not be null, since
  // readers of the menu get them as they are.
  std::vector<ComPtr<ContextMenuItem>> items;
};

class ContextMenuTarget final : public FakeObject<ICoreWebView2ContextMenuTarget> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* value) override;
  HRESULT get_FrameUri(LPWSTR* value) override;
  HRESULT get_HasSelection(BOOL* value) override;
  HRESULT get_SelectionText(LPWSTR* value) override;
  HRESULT get_HasLinkText(BOOL* value) override;
  HRESULT get_LinkText(LPWSTR* value) override;
  HRESULT get_HasLinkUri(BOOL* value) override;
  HRESULT get_LinkUri(LPWSTR* value) override;
  HRESULT get_IsEditable(BOOL* value) override;
  HRESULT get_IsRequestedForMainFrame(BOOL* value) override;
  HRESULT get_PageUri(LPWSTR* value) override;
  HRESULT get_HasSourceUri(BOOL* value) override;
  HRESULT get_SourceUri(LPWSTR* value) override;

  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
  // An empty selection, link or source string also makes the matching get_Has method answer FALSE,
  // so filling in the string is all a test needs to do.
  std::string frameUri, selectionText, linkText, linkUri, pageUri, sourceUri;
  BOOL editable = FALSE;
};

class ContextMenuRequestedArgs final : public FakeObject<ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override;
  HRESULT get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** value) override;
  HRESULT get_Location(POINT* value) override;
  HRESULT put_SelectedCommandId(INT value) override;
  HRESULT get_SelectedCommandId(INT* value) override;
  HRESULT put_Handled(BOOL value) override;
  HRESULT get_Handled(BOOL* value) override;
  HRESULT GetDeferral(ICoreWebView2Deferral** deferral) override;

  // Shared with whoever calls get_MenuItems; a test can keep its own reference and look at the
  // edited menu after the arguments are gone.
  ComPtr<ContextMenuItemCollection> menuItems;
  ComPtr<ContextMenuTarget> target;
  POINT location{};
  // Stays at -1 until put_SelectedCommandId is called, so a test can tell that no command was
  // chosen.
  INT selectedCommandId = -1;
  // Independent of selectedCommandId: setting one does not change the other.
  BOOL handled = FALSE;
};

}  // namespace fake_engine
