/*
 * Answers the WebView2 context menu interfaces from plain fields: getters copy a field out,
 * setters write one, and the collection's methods edit its vector. Each interface method hands its
 * body to Run or RunChecked as a lambda, together with its full name, and the calls that take an
 * index or a new value mostly pass that along too. A request leads from its arguments to the
 * menu's collection and the target, and from the collection to items that may carry a collection
 * of their own. Objects are handed out as the live ones, so an edit made through an interface
 * pointer shows in the fields.
 */
#include "tests/support/fake_engine/context_menu.h"

#include "tests/support/fake_engine/event_args.h"

namespace fake_engine {

// Joined to the method name by literal concatenation, so FAKE_IF "get_Name" becomes
// "ICoreWebView2ContextMenuItem::get_Name". It is defined anew for each interface; a method placed
// under the wrong block would go by the wrong interface's name.
#define FAKE_IF "ICoreWebView2ContextMenuItem::"
HRESULT ContextMenuItem::get_Name(LPWSTR* value) {
  return Run(FAKE_IF "get_Name", [&] { return OutText(value, name); });
}
HRESULT ContextMenuItem::get_Label(LPWSTR* value) {
  return Run(FAKE_IF "get_Label", [&] { return OutText(value, label); });
}
HRESULT ContextMenuItem::get_CommandId(INT* value) {
  return Run(FAKE_IF "get_CommandId", [&] { return Out(value, commandId); });
}
HRESULT ContextMenuItem::get_ShortcutKeyDescription(LPWSTR* value) {
  return Run(FAKE_IF "get_ShortcutKeyDescription", [&] { return OutText(value, shortcut); });
}
HRESULT ContextMenuItem::get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) {
  return Run(FAKE_IF "get_Kind", [&] { return Out(value, kind); });
}
HRESULT ContextMenuItem::get_IsEnabled(BOOL* value) {
  return Run(FAKE_IF "get_IsEnabled", [&] { return Out(value, enabled); });
}
HRESULT ContextMenuItem::put_IsEnabled(BOOL value) {
  // Any nonzero value is stored as TRUE, so putting 5 reads back as 1 and a comparison with TRUE
  // holds. BOOL and INT are both int to the compiler; the Bool wrapper is what lets Run tell this
  // argument from a number.
  return Run(FAKE_IF "put_IsEnabled", [&] { enabled = value ? TRUE : FALSE; return S_OK; }, Bool{value});
}
HRESULT ContextMenuItem::get_IsChecked(BOOL* value) {
  return Run(FAKE_IF "get_IsChecked", [&] { return Out(value, checked); });
}
HRESULT ContextMenuItem::put_IsChecked(BOOL value) {
  return Run(FAKE_IF "put_IsChecked", [&] { checked = value ? TRUE : FALSE; return S_OK; }, Bool{value});
}
HRESULT ContextMenuItem::get_Children(ICoreWebView2ContextMenuItemCollection** value) {
  return Run(FAKE_IF "get_Children", [&] {
    // An item without a submenu is not an error: the caller gets S_OK with a null collection and
    // must test the pointer, not only the result. With a submenu, the temporary ComPtr takes a
    // reference and Detach passes it on to the caller, who has to release it.
    if (!value) return E_POINTER;
    *value = children ? ComPtr<ICoreWebView2ContextMenuItemCollection>(children.Get()).Detach() : nullptr;
    return S_OK;
  });
}
HRESULT ContextMenuItem::add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler* handler,
                                                EventRegistrationToken* token) {
  return Run(FAKE_IF "add_CustomItemSelected", [&] { return selected.Add(handler, token); });
}
HRESULT ContextMenuItem::remove_CustomItemSelected(EventRegistrationToken token) {
  return RunChecked(Check::Always, FAKE_IF "remove_CustomItemSelected", [&] { return selected.Remove(token); });
}
void ContextMenuItem::RaiseCustomItemSelected() {
  // A handler may drop the last outside reference to this item, for example by removing it from
  // its collection. The extra reference keeps the item and its handler list alive until Raise has
  // returned.
  const ComPtr<ContextMenuItem> keep(this);
  // Handlers get the item as sender and null as the event arguments.
  selected.Raise(static_cast<ICoreWebView2ContextMenuItem*>(this), static_cast<IUnknown*>(nullptr));
}
#undef FAKE_IF

#define FAKE_IF "ICoreWebView2ContextMenuItemCollection::"
HRESULT ContextMenuItemCollection::get_Count(UINT* value) {
  return Run(FAKE_IF "get_Count", [&] { return Out(value, items.size()); });
}
HRESULT ContextMenuItemCollection::GetValueAtIndex(UINT index, ICoreWebView2ContextMenuItem** value) {
  return Run(FAKE_IF "GetValueAtIndex", [&] {
    if (!value) return E_POINTER;
    *value = nullptr;
    // The result was cleared first, so a bad index leaves null and not a stale pointer. With three
    // items, indexes 0 to 2 are valid and 3 gives E_INVALIDARG.
    if (index >= items.size()) return E_INVALIDARG;
    *value = ComPtr<ICoreWebView2ContextMenuItem>(items[index].Get()).Detach();
    return S_OK;
  }, index);
}
HRESULT ContextMenuItemCollection::RemoveValueAtIndex(UINT index) {
  return Run(FAKE_IF "RemoveValueAtIndex", [&] {
    if (index >= items.size()) return E_INVALIDARG;
    // Later items move down by one: removing index 1 from A, B, C puts C at index 1, so a loop
    // that removes while counting up has to stay at the same index. Only the collection's
    // reference goes; a caller that still holds the item keeps it.
    items.erase(items.begin() + index);
    return S_OK;
  }, index);
}
HRESULT ContextMenuItemCollection::InsertValueAtIndex(UINT index, ICoreWebView2ContextMenuItem* value) {
  return Run(FAKE_IF "InsertValueAtIndex", [&] {
    // The vector holds the concrete class so that tests can read its fields. The cast therefore
    // turns away null as well as any other implementation of the interface.
    auto* item = dynamic_cast<ContextMenuItem*>(value);
    if (!item) return E_INVALIDARG;
    // Unlike reading and removing, an index equal to the size is allowed and appends: with three
    // items, 3 adds at the end and 4 is refused.
    if (index > items.size()) return E_INVALIDARG;
    items.insert(items.begin() + index, ComPtr<ContextMenuItem>(item));
    return S_OK;
  }, index);
}
#undef FAKE_IF

#define FAKE_IF "ICoreWebView2ContextMenuTarget::"
HRESULT ContextMenuTarget::get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* value) {
  return Run(FAKE_IF "get_Kind", [&] { return Out(value, kind); });
}
HRESULT ContextMenuTarget::get_FrameUri(LPWSTR* value) {
  return Run(FAKE_IF "get_FrameUri", [&] { return OutText(value, frameUri); });
}
HRESULT ContextMenuTarget::get_HasSelection(BOOL* value) {
  // Worked out from the text, not stored, so the two answers cannot disagree; the link text, link
  // address and source address flags below work the same way.
  return Run(FAKE_IF "get_HasSelection", [&] { return Out(value, !selectionText.empty()); });
}
HRESULT ContextMenuTarget::get_SelectionText(LPWSTR* value) {
  return Run(FAKE_IF "get_SelectionText", [&] { return OutText(value, selectionText); });
}
HRESULT ContextMenuTarget::get_HasLinkText(BOOL* value) {
  return Run(FAKE_IF "get_HasLinkText", [&] { return Out(value, !linkText.empty()); });
}
HRESULT ContextMenuTarget::get_LinkText(LPWSTR* value) {
  return Run(FAKE_IF "get_LinkText", [&] { return OutText(value, linkText); });
}
HRESULT ContextMenuTarget::get_HasLinkUri(BOOL* value) {
  return Run(FAKE_IF "get_HasLinkUri", [&] { return Out(value, !linkUri.empty()); });
}
HRESULT ContextMenuTarget::get_LinkUri(LPWSTR* value) {
  return Run(FAKE_IF "get_LinkUri", [&] { return OutText(value, linkUri); });
}
HRESULT ContextMenuTarget::get_IsEditable(BOOL* value) {
  return Run(FAKE_IF "get_IsEditable", [&] { return Out(value, editable); });
}
HRESULT ContextMenuTarget::get_IsRequestedForMainFrame(BOOL* value) {
  // Fixed: there is no field for it, and setting frameUri does not change the answer.
  return Run(FAKE_IF "get_IsRequestedForMainFrame", [&] { return Out(value, TRUE); });
}
HRESULT ContextMenuTarget::get_PageUri(LPWSTR* value) {
  return Run(FAKE_IF "get_PageUri", [&] { return OutText(value, pageUri); });
}
HRESULT ContextMenuTarget::get_HasSourceUri(BOOL* value) {
  return Run(FAKE_IF "get_HasSourceUri", [&] { return Out(value, !sourceUri.empty()); });
}
HRESULT ContextMenuTarget::get_SourceUri(LPWSTR* value) {
  return Run(FAKE_IF "get_SourceUri", [&] { return OutText(value, sourceUri); });
}
#undef FAKE_IF

#define FAKE_IF "ICoreWebView2ContextMenuRequestedEventArgs::"
HRESULT ContextMenuRequestedArgs::get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) {
  // Hands out the collection itself, not a copy, which is how the back end's insertions and
  // removals reach menuItems. The inner ComPtr only changes the pointer from the concrete class to
  // its interface.
  return Run(FAKE_IF "get_MenuItems", [&] { return OutObject(value, ComPtr<ICoreWebView2ContextMenuItemCollection>(menuItems.Get())); });
}
HRESULT ContextMenuRequestedArgs::get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** value) {
  return Run(FAKE_IF "get_ContextMenuTarget", [&] { return OutObject(value, ComPtr<ICoreWebView2ContextMenuTarget>(target.Get())); });
}
HRESULT ContextMenuRequestedArgs::get_Location(POINT* value) {
  return Run(FAKE_IF "get_Location", [&] { return Out(value, location); });
}
HRESULT ContextMenuRequestedArgs::put_SelectedCommandId(INT value) {
  // Stored as given, without checking that an item in menuItems has this command id.
  return Run(FAKE_IF "put_SelectedCommandId", [&] { selectedCommandId = value; return S_OK; }, value);
}
HRESULT ContextMenuRequestedArgs::get_SelectedCommandId(INT* value) {
  return Run(FAKE_IF "get_SelectedCommandId", [&] { return Out(value, selectedCommandId); });
}
HRESULT ContextMenuRequestedArgs::put_Handled(BOOL value) {
  return Run(FAKE_IF "put_Handled", [&] { handled = value ? TRUE : FALSE; return S_OK; }, Bool{value});
}
HRESULT ContextMenuRequestedArgs::get_Handled(BOOL* value) {
  return Run(FAKE_IF "get_Handled", [&] { return Out(value, handled); });
}
HRESULT ContextMenuRequestedArgs::GetDeferral(ICoreWebView2Deferral** value) {
  return Run(FAKE_IF "GetDeferral", [&] {
    // Each call makes a new Deferral from this object's state() and gives the caller its
    // reference; the arguments keep no pointer to it.
    if (!value) return E_POINTER;
    *value = ComPtr<ICoreWebView2Deferral>(new Deferral(state())).Detach();
    return S_OK;
  });
}
#undef FAKE_IF

}  // namespace fake_engine
