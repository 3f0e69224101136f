// The page's context menu: the engine's menu read into items, edited by the
// host or replaced by a popup menu, and written back before the engine
// shows it; picked custom items reported to the host.

#include <cmath>
#include <map>
#include <string>

#include "edge/context_menu_icons.h"
#include "edge/engine_values.h"
#include "edge/sinks/context_menu_sinks.h"
#include "edge/win_web_browser.h"
#include "browser/contract/web_browser_delegate.h"
#include "runtime/com/task_memory.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/menus/menus.h"
#include "vcl/pack/vuv_bitmap.h"

namespace {

// The merge of a list into an engine collection (one level, then its
// submenus), with every icon stream made before anything was changed.
struct TMenuMerge {
  std::int32_t version;
  ComPtr<ICoreWebView2Environment9> environment;
  HRESULT environmentResult;
  TVuvWinWebBrowserLink link;
  const TVuvIconStreams& icons;

  HRESULT Apply(ICoreWebView2ContextMenuItemCollection* ACollection, TVuvWebBrowserContextMenuItemList* AList,
                TVuvWebBrowserContextMenuItem* AParentItem) const {
    HRESULT result = E_UNEXPECTED;
    int next = 0;  // the next engine position, counted in the collection as it was read
    for (int i = 0; i < AList->Count(); ++i) {
      TVuvWebBrowserContextMenuItem* item = AList->Items(i);
      if (AParentItem) item->SetParentItem(AParentItem);
      bool insert = true;
      const int k = item->GetOriginalIndex();
      if (k >= 0 && k >= next) {
        insert = false;
        // The engine items the host deleted go.
        for (; k > next; ++next) ACollection->RemoveValueAtIndex(static_cast<UINT>(i));
        next = k + 1;
      }
      ComPtr<ICoreWebView2ContextMenuItem> made;
      if (insert) {
        result = environmentResult;
        if (environment) {
          const auto icon = icons.find(item);
          IStream* stream = icon != icons.end() ? icon->second.Get() : nullptr;
          result = environment->CreateContextMenuItem(item->GetName().c_str(), stream,
                                                      static_cast<COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND>(item->GetKind()),
                                                      made.ReleaseAndGetAddressOf());
          if (made) {
            made->put_IsEnabled(item->GetEnabled() ? TRUE : FALSE);
            made->put_IsChecked(item->GetChecked() ? TRUE : FALSE);
            INT commandId = 0;
            if (SUCCEEDED(made->get_CommandId(&commandId))) item->SetCommandId(commandId);
            auto* registration = new TVuvCustomItemSelectedRegistration(
                made, ComPtr<TCoreWebView2CustomItemSelectedEventHandler>(
                          new TCoreWebView2CustomItemSelectedEventHandler(link)));
            item->SetEventHandlerObject(registration);
            registration->Register();
            ACollection->InsertValueAtIndex(static_cast<UINT>(i), made.Get());
          }
        }
      }
      if (item->GetKind() != ikSubMenu) continue;
      if (version < 11) {
        result = E_NOTIMPL;
        continue;
      }
      // A submenu the engine did not make has no children of its own to
      // merge into: whatever stands at its place is another item.
      if (insert && !made) continue;
      ComPtr<ICoreWebView2ContextMenuItem> engineItem = made;
      if (!engineItem) result = ACollection->GetValueAtIndex(static_cast<UINT>(i), engineItem.ReleaseAndGetAddressOf());
      if (!engineItem) continue;
      ComPtr<ICoreWebView2ContextMenuItemCollection> children;
      result = engineItem->get_Children(children.ReleaseAndGetAddressOf());
      if (children) Apply(children.Get(), item->GetChildren(), item);
    }
    // Engine items after the last list entry go.
    UINT count = 0;
    while (SUCCEEDED(ACollection->get_Count(&count)) && count > static_cast<UINT>(AList->Count())) {
      if (FAILED(ACollection->RemoveValueAtIndex(static_cast<UINT>(AList->Count())))) break;
    }
    return result;
  }
};

void ConvertPopupItems(TMenuItem* AParent, TVuvWebBrowserContextMenuItemList* AList) {
  for (int i = 0; i < AParent->Count(); ++i) {
    TMenuItem* source = AParent->Items(i);
    auto* item = new TVuvWebBrowserCustomContextMenuItem();
    AList->Add(item);
    TBitmap* picture = source->GetBitmap();
    const bool pictured = picture && !picture->GetEmpty();
    if (source->Count() > 0) {
      item->SetKind(ikSubMenu);
      ConvertPopupItems(source, item->GetChildren());
    } else if (source->GetCaption() == u"-") {
      item->SetKind(ikSeperator);
    } else if (source->GetRadioItem()) {
      item->SetKind(ikRadioButton);
    } else if (!pictured && (source->GetAutoCheck() || source->GetChecked())) {
      // Only an item that can show a check becomes a check box.
      item->SetKind(ikCheckBox);
    } else {
      item->SetKind(ikCommand);
      if (pictured) {
        TVuvBitmap icon;
        icon.Assign(picture);
        item->SetIcon(&icon);
      }
    }
    item->SetName(source->GetCaption());
    item->SetEnabled(source->GetEnabled());
    item->SetChecked(source->GetChecked());
    item->SetInternalObject(source);
  }
}

}  // namespace

TVuvWebBrowserContextMenuItemList* TVuvWinWebBrowser::GetContextMenuList() {
  if (!FContextMenuList) FContextMenuList = std::make_unique<TVuvWebBrowserContextMenuItemList>();
  return FContextMenuList.get();
}

HRESULT TVuvWinWebBrowser::HandleContextMenuRequested(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  if (!args) return E_POINTER;
  TVuvWebBrowserTargetItem target;
  ComPtr<ICoreWebView2ContextMenuTarget> engineTarget;
  args->get_ContextMenuTarget(engineTarget.ReleaseAndGetAddressOf());
  if (engineTarget) {
    using T = ICoreWebView2ContextMenuTarget;
    COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND kind{};
    if (SUCCEEDED(engineTarget->get_Kind(&kind))) target.Kind = static_cast<TVuvWebBrowserContextMenuType>(kind);
    const String frame = ReadText(engineTarget.Get(), &T::get_FrameUri);
    if (!frame.empty()) target.URI = frame;
    if (ReadFlag(engineTarget.Get(), &T::get_HasSelection))
      target.SelectionText = ReadText(engineTarget.Get(), &T::get_SelectionText);
    if (ReadFlag(engineTarget.Get(), &T::get_HasLinkText))
      target.LinkText = ReadText(engineTarget.Get(), &T::get_LinkText);
    if (ReadFlag(engineTarget.Get(), &T::get_HasLinkUri)) target.URI = ReadText(engineTarget.Get(), &T::get_LinkUri);
  }
  FLastTargetItem = target;

  TPopupMenu* popup = nullptr;
  TVuvWebBrowserDelegate* delegate = Delegate();
  if (delegate) {
    popup = delegate->ContextPopupMenu();
    delegate->DoGetPopupMenuForContextMenu(target, popup);
  }
  TVuvWebBrowserContextMenuItemList* list = GetContextMenuList();
  list->Clear();
  ComPtr<ICoreWebView2ContextMenuItemCollection> collection;
  HRESULT result = args->get_MenuItems(collection.ReleaseAndGetAddressOf());

  if (popup) {
    if (delegate && delegate->UsePopupMenuAsContextMenu()) {
      MenuItemsFromPopupMenu(popup, list);
    } else {
      POINT location{};
      args->get_Location(&location);
      const double scale = delegate ? delegate->PaintScaleFactor() : 1.0;
      // Halves go to the even neighbour.
      POINT scaled{static_cast<LONG>(std::nearbyint(location.x * scale)),
                   static_cast<LONG>(std::nearbyint(location.y * scale))};
      if (delegate) scaled = delegate->ClientPointToScreen(scaled);
      popup->Popup(scaled.x, scaled.y);
    }
  } else if (SUCCEEDED(result) && collection) {
    result = LoadSystemMenuItems(nullptr, collection.Get(), list);
    if (TVuvWebBrowserDelegate* after = Delegate()) after->DoGetContextMenu(target, list);
  }
  if (collection) ApplyMenuItems(collection.Get(), GetContextMenuList(), nullptr);
  return result;
}

HRESULT TVuvWinWebBrowser::LoadSystemMenuItems(TVuvWebBrowserContextMenuItem* AParentItem,
                                               ICoreWebView2ContextMenuItemCollection* ACollection,
                                               TVuvWebBrowserContextMenuItemList* AList) {
  if (FWebViewVersion <= 10 || !AList) return E_NOTIMPL;
  if (!ACollection) return E_POINTER;
  HRESULT result = S_OK;
  UINT count = static_cast<UINT>(-1);
  if (FAILED(ACollection->get_Count(&count))) return result;
  using I = ICoreWebView2ContextMenuItem;
  for (UINT i = 0; i < count && count != static_cast<UINT>(-1); ++i) {
    ComPtr<ICoreWebView2ContextMenuItem> engineItem;
    result = ACollection->GetValueAtIndex(i, engineItem.ReleaseAndGetAddressOf());
    if (!engineItem) continue;
    auto* item = new TVuvWebBrowserSystemContextMenuItem();
    item->SetParentItem(AParentItem);
    item->SetOriginalIndex(static_cast<std::int32_t>(i));
    item->SetName(ReadText(engineItem.Get(), &I::get_Name));
    item->SetText(ReadText(engineItem.Get(), &I::get_Label));
    INT commandId = 0;
    if (SUCCEEDED(engineItem->get_CommandId(&commandId))) item->SetCommandId(commandId);
    item->SetShortcutKeyDescription(ReadText(engineItem.Get(), &I::get_ShortcutKeyDescription));
    item->SetEnabled(ReadFlag(engineItem.Get(), &I::get_IsEnabled));
    item->SetChecked(ReadFlag(engineItem.Get(), &I::get_IsChecked));
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
    if (SUCCEEDED(engineItem->get_Kind(&kind))) item->SetKind(static_cast<TVuvWebBrowserContextMenuItemKind>(kind));
    if (item->GetKind() == ikSubMenu) {
      ComPtr<ICoreWebView2ContextMenuItemCollection> children;
      engineItem->get_Children(children.ReleaseAndGetAddressOf());
      UINT childCount = static_cast<UINT>(-1);
      if (children && SUCCEEDED(children->get_Count(&childCount)) && childCount != static_cast<UINT>(-1)) {
        LoadSystemMenuItems(item, children.Get(), item->GetChildren());
      }
    }
    AList->Add(item);
  }
  return result;
}

void TVuvWinWebBrowser::MenuItemsFromPopupMenu(TPopupMenu* APopupMenu, TVuvWebBrowserContextMenuItemList* AList) {
  if (!APopupMenu || !AList) return;
  ConvertPopupItems(APopupMenu->Items(), AList);
}

HRESULT TVuvWinWebBrowser::ApplyMenuItems(ICoreWebView2ContextMenuItemCollection* ACollection,
                                          TVuvWebBrowserContextMenuItemList* AList,
                                          TVuvWebBrowserContextMenuItem* AParentItem) {
  if (!ACollection || !AList) return E_POINTER;
  // Every picture is made ready first: one that cannot be stored ends the
  // request with the engine's menu still whole.
  TVuvIconStreams icons;
  PrepareIconStreams(AList, icons);
  ComPtr<ICoreWebView2Environment9> environment;
  HRESULT environmentResult = E_NOINTERFACE;
  if (FWebBrowserEnvironment) {
    environmentResult =
        FWebBrowserEnvironment->QueryInterface(ICoreWebView2Environment9::IID,
                                               reinterpret_cast<void**>(environment.ReleaseAndGetAddressOf()));
  }
  const TMenuMerge merge{FWebViewVersion, environment, environmentResult, FLink, icons};
  return merge.Apply(ACollection, AList, AParentItem);
}

HRESULT TVuvWinWebBrowser::HandleCustomItemSelected(ICoreWebView2ContextMenuItem* AItem) {
  if (!AItem) return E_POINTER;
  INT commandId = 0;
  const HRESULT hr = AItem->get_CommandId(&commandId);
  if (FAILED(hr)) return hr;
  TVuvWebBrowserContextMenuItem* item = FindMenuItemByCommandId(FContextMenuList.get(), commandId);
  if (!item) return hr;
  if (auto* menuItem = dynamic_cast<TMenuItem*>(item->GetInternalObject())) menuItem->Click();
  if (TVuvWebBrowserDelegate* delegate = Delegate()) {
    if (TVuvWebBrowserCustomContextMenuItem* custom = item->AsCustom()) delegate->DoCustomContextMenuItemSelected(custom);
  }
  return hr;
}

TVuvWebBrowserContextMenuItem* TVuvWinWebBrowser::FindMenuItemByCommandId(TVuvWebBrowserContextMenuItemList* AList,
                                                                          std::int32_t ACommandId) {
  if (!AList) return nullptr;
  for (int i = 0; i < AList->Count(); ++i) {
    TVuvWebBrowserContextMenuItem* item = AList->Items(i);
    if (item->GetCommandId() == ACommandId) return item;
    if (item->GetChildren()->Count() > 0) {
      if (TVuvWebBrowserContextMenuItem* found = FindMenuItemByCommandId(item->GetChildren(), ACommandId)) return found;
    }
  }
  return nullptr;
}
