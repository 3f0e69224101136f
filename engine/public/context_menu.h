#pragma once
// The page's context menu: the request's arguments, what was clicked, and the
// menu's items, which the host may remove, insert or reorder before it shows.

#include "engine/public/handlers.h"

struct ICoreWebView2ContextMenuRequestedEventArgs : IUnknown {
  static constexpr GUID IID = "{0DD72E51-B0B8-4DC2-A84E-965C6F1857FD}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) = 0;
  virtual HRESULT get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** value) = 0;
  // The click, in the view's client coordinates.
  virtual HRESULT get_Location(POINT* value) = 0;
  // A command to run in place of showing the menu, once the host marked the
  // request handled: a default item's command id or a custom item's; -1
  // (the start) for none.
  virtual HRESULT put_SelectedCommandId(INT value) = 0;
  virtual HRESULT get_SelectedCommandId(INT* value) = 0;
  // Handled: the engine shows no menu (and runs SelectedCommandId if set).
  virtual HRESULT put_Handled(BOOL value) = 0;
  virtual HRESULT get_Handled(BOOL* value) = 0;
  // The menu waits until the deferral completes (or is let go of).
  virtual HRESULT GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2ContextMenuTarget : IUnknown {
  static constexpr GUID IID = "{A6E3C8FC-A1A5-49ED-8DB9-B3A8AD3A58F1}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* value) = 0;
  virtual HRESULT get_FrameUri(LPWSTR* value) = 0;
  virtual HRESULT get_HasSelection(BOOL* value) = 0;
  virtual HRESULT get_SelectionText(LPWSTR* value) = 0;
  virtual HRESULT get_HasLinkText(BOOL* value) = 0;
  virtual HRESULT get_LinkText(LPWSTR* value) = 0;
  virtual HRESULT get_HasLinkUri(BOOL* value) = 0;
  virtual HRESULT get_LinkUri(LPWSTR* value) = 0;
  // A field or an element the user can type into.
  virtual HRESULT get_IsEditable(BOOL* value) = 0;
  virtual HRESULT get_IsRequestedForMainFrame(BOOL* value) = 0;
  // The top document's address.
  virtual HRESULT get_PageUri(LPWSTR* value) = 0;
  // The address of the image, audio or video clicked.
  virtual HRESULT get_HasSourceUri(BOOL* value) = 0;
  virtual HRESULT get_SourceUri(LPWSTR* value) = 0;
};

struct ICoreWebView2ContextMenuItemCollection : IUnknown {
  static constexpr GUID IID = "{1DA37CBB-FD61-498F-81AC-CCFC8D4E3F5A}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_Count(UINT* value) = 0;
  virtual HRESULT GetValueAtIndex(UINT index, ICoreWebView2ContextMenuItem** value) = 0;
  virtual HRESULT RemoveValueAtIndex(UINT index) = 0;
  // index may equal the count, which appends.
  virtual HRESULT InsertValueAtIndex(UINT index, ICoreWebView2ContextMenuItem* value) = 0;
};

struct ICoreWebView2ContextMenuItem : IUnknown {
  static constexpr GUID IID = "{7064CA92-E8D0-4065-A974-917F8FABBA96}"_guid;
  using Inherited = IUnknown;

  // The engine's own name of the item; empty for a custom item.
  virtual HRESULT get_Name(LPWSTR* value) = 0;
  virtual HRESULT get_Label(LPWSTR* value) = 0;
  virtual HRESULT get_CommandId(INT* value) = 0;
  virtual HRESULT get_ShortcutKeyDescription(LPWSTR* value) = 0;
  virtual HRESULT get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) = 0;
  virtual HRESULT get_IsEnabled(BOOL* value) = 0;
  virtual HRESULT put_IsEnabled(BOOL value) = 0;
  virtual HRESULT get_IsChecked(BOOL* value) = 0;
  virtual HRESULT put_IsChecked(BOOL value) = 0;
  // Sub-items of a submenu item.
  virtual HRESULT get_Children(ICoreWebView2ContextMenuItemCollection** value) = 0;
  // Raised when the user picks a custom item.
  virtual HRESULT add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler* eventHandler,
                                         EventRegistrationToken* token) = 0;
  virtual HRESULT remove_CustomItemSelected(EventRegistrationToken token) = 0;
};
