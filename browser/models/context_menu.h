#pragma once
// The items of a page's context menu. The back end reads the engine's menu
// into system items, the host edits the list (removes, reorders, adds custom
// items at any level) and the back end writes the list back into the engine's
// menu. Every item owns its sub-items, its picture and the selection handler
// the back end registered for it; lists own their items.

#include <cstdint>

#include "browser/models/context_menu_target.h"
#include "browser/models/object_list.h"
#include "browser/models/user_data_slots.h"

class TVuvBitmap;
class TVuvWebBrowserContextMenuItem;
class TVuvWebBrowserCustomContextMenuItem;

using TVuvContextMenuItemObjectList = TVuvObjectList<TVuvWebBrowserContextMenuItem>;

// Removing or clearing frees the items, and with them their sub-items.
class TVuvWebBrowserContextMenuItemList : public TVuvContextMenuItemObjectList {
  VUV_CLASS(TVuvWebBrowserContextMenuItemList, TVuvContextMenuItemObjectList)
};

class TVuvWebBrowserContextMenuItem : public TPersistent, public TVuvUserDataSlots {
  VUV_CLASS(TVuvWebBrowserContextMenuItem, TPersistent)

 public:
  TVuvWebBrowserContextMenuItem();
  ~TVuvWebBrowserContextMenuItem() override;

  // The item itself when it is a custom item, else null.
  TVuvWebBrowserCustomContextMenuItem* AsCustom();
  // The item itself, for reading, when it is a system or a custom item; else null.
  TVuvWebBrowserContextMenuItem* AsSystem();

  // The item in whose Children this one stands; null at the top level.
  TVuvWebBrowserContextMenuItem* GetParentItem() const { return FParentItem; }
  // System item: the engine item's name; custom item: the text the menu shows.
  const String& GetName() const { return FName; }
  // System item: the engine item's label; custom item: free text, not shown.
  const String& GetText() const { return FText; }
  // Never null.
  TVuvWebBrowserContextMenuItemList* GetChildren() const { return FChildren; }
  std::int32_t GetCommandId() const { return FCommandId; }
  bool GetEnabled() const { return FEnabled; }
  const String& GetShortcutKeyDescription() const { return FShortcutKeyDescription; }
  TVuvWebBrowserContextMenuItemKind GetKind() const { return FKind; }
  bool GetChecked() const { return FChecked; }
  // Position in the engine menu the item was read from; -1 for an item that
  // is new to the engine.
  std::int32_t GetOriginalIndex() const { return FOriginalIndex; }
  // The popup-menu item this one was made from, if any; not owned.
  TObject* GetInternalObject() const { return FInternalObject; }
  // Never null; empty until a picture is assigned.
  TVuvBitmap* GetIcon() const { return FIcon; }

  // What a back end writes when it reads the engine's menu into items or
  // inserts them into it. Hosts change custom items only (through the same
  // setters); a system item stands for the engine's own entry.
  void SetName(const String& AValue) { FName = AValue; }
  void SetText(const String& AValue) { FText = AValue; }
  // Takes ownership of AValue and frees the list it replaces with all its
  // items; null stands for a new empty list.
  void SetChildren(TVuvWebBrowserContextMenuItemList* AValue);
  void SetKind(TVuvWebBrowserContextMenuItemKind AValue) { FKind = AValue; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  void SetChecked(bool AValue) { FChecked = AValue; }
  // Copies AValue's picture; the caller keeps AValue. Null empties the picture.
  void SetIcon(TVuvBitmap* AValue);
  void SetParentItem(TVuvWebBrowserContextMenuItem* AValue) { FParentItem = AValue; }
  void SetCommandId(std::int32_t AValue) { FCommandId = AValue; }
  void SetShortcutKeyDescription(const String& AValue) { FShortcutKeyDescription = AValue; }
  void SetOriginalIndex(std::int32_t AValue) { FOriginalIndex = AValue; }
  void SetInternalObject(TObject* AValue) { FInternalObject = AValue; }
  TObject* GetEventHandlerObject() const { return FEventHandlerObject; }
  // Takes ownership and frees the handler it replaces.
  void SetEventHandlerObject(TObject* AValue);

 private:
  TVuvWebBrowserContextMenuItem* FParentItem = nullptr;
  String FName;
  String FText;
  TVuvWebBrowserContextMenuItemList* FChildren = nullptr;
  std::int32_t FCommandId = 0;
  bool FEnabled = true;
  String FShortcutKeyDescription;
  TVuvWebBrowserContextMenuItemKind FKind = ikCommand;
  bool FChecked = false;
  std::int32_t FOriginalIndex = -1;
  TObject* FInternalObject = nullptr;
  TVuvBitmap* FIcon = nullptr;
  TObject* FEventHandlerObject = nullptr;
};

// An item the host adds (or one made from a popup menu): everything it shows
// is the host's to change.
class TVuvWebBrowserCustomContextMenuItem : public TVuvWebBrowserContextMenuItem {
  VUV_CLASS(TVuvWebBrowserCustomContextMenuItem, TVuvWebBrowserContextMenuItem)
};

// An item of the engine's own menu: the host reads it, moves it or removes it.
class TVuvWebBrowserSystemContextMenuItem : public TVuvWebBrowserContextMenuItem {
  VUV_CLASS(TVuvWebBrowserSystemContextMenuItem, TVuvWebBrowserContextMenuItem)
};
