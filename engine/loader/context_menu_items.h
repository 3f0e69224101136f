#pragma once
// The objects of a context-menu request: its items, their collections,
// what was clicked and the request's arguments. Items are shared between
// the collection the host edits and the menu the engine shows, so an item
// the host moves keeps its handlers.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/loader/com_strings.h"
#include "engine/loader/event_args.h"
#include "engine/public/webview2.h"
#include "engine/support/event_list.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class ContextMenuItemCollection;

class ContextMenuItem final : public runtime::ComObject<ICoreWebView2ContextMenuItem> {
 public:
  struct Fields {
    std::string name;  // the engine's own name; empty for a custom item
    String label;
    INT commandId = 0;
    std::string shortcut;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    bool enabled = true;
    bool checked = false;
  };
  explicit ContextMenuItem(Fields fields, bool custom);

  const Fields& fields() const { return fields_; }
  bool custom() const { return custom_; }
  // Never null for a submenu.
  ContextMenuItemCollection* children() const { return children_.Get(); }
  // The picture's bytes as the host gave them (PNG, or empty).
  const std::vector<std::uint8_t>& icon() const { return icon_; }
  void SetIcon(std::vector<std::uint8_t> icon) { icon_ = std::move(icon); }
  // The user picked this custom item.
  void RaiseSelected();

  HRESULT get_Name(LPWSTR* value) override { return CopyOut(fields_.name, value); }
  HRESULT get_Label(LPWSTR* value) override { return CopyOut(std::u16string_view(fields_.label), value); }
  HRESULT get_CommandId(INT* value) override { return CopyOut(fields_.commandId, value); }
  HRESULT get_ShortcutKeyDescription(LPWSTR* value) override { return CopyOut(fields_.shortcut, value); }
  HRESULT get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) override { return CopyOut(fields_.kind, value); }
  HRESULT get_IsEnabled(BOOL* value) override { return CopyOut(fields_.enabled, value); }
  HRESULT put_IsEnabled(BOOL value) override;
  HRESULT get_IsChecked(BOOL* value) override { return CopyOut(fields_.checked, value); }
  HRESULT put_IsChecked(BOOL value) override;
  HRESULT get_Children(ICoreWebView2ContextMenuItemCollection** value) override;
  HRESULT add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler* handler,
                                 EventRegistrationToken* token) override;
  HRESULT remove_CustomItemSelected(EventRegistrationToken token) override { return selected_.Remove(token); }

 private:
  Fields fields_;
  bool custom_;
  ComPtr<ContextMenuItemCollection> children_;
  std::vector<std::uint8_t> icon_;
  EventList<ICoreWebView2CustomItemSelectedEventHandler> selected_;
};

class ContextMenuItemCollection final : public runtime::ComObject<ICoreWebView2ContextMenuItemCollection> {
 public:
  const std::vector<ComPtr<ContextMenuItem>>& items() const { return items_; }
  void Append(ComPtr<ContextMenuItem> item) { items_.push_back(std::move(item)); }
  // The item with that command id at any depth, or null.
  ContextMenuItem* Find(INT commandId) const;
  // Whether `collection` is the children of an item here, at any depth.
  bool Contains(const ContextMenuItemCollection* collection) const;

  HRESULT get_Count(UINT* value) override;
  HRESULT GetValueAtIndex(UINT index, ICoreWebView2ContextMenuItem** value) override;
  HRESULT RemoveValueAtIndex(UINT index) override;
  HRESULT InsertValueAtIndex(UINT index, ICoreWebView2ContextMenuItem* value) override;

 private:
  std::vector<ComPtr<ContextMenuItem>> items_;
};

// What was clicked, as the page's script found it.
struct ContextMenuTargetFields {
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
  bool editable = false;
  bool mainFrame = true;
  std::string pageUri, frameUri, linkUri, linkText, sourceUri, selectionText;
};

class ContextMenuTarget final : public runtime::ComObject<ICoreWebView2ContextMenuTarget> {
 public:
  explicit ContextMenuTarget(ContextMenuTargetFields fields) : fields_(std::move(fields)) {}
  HRESULT get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* value) override { return CopyOut(fields_.kind, value); }
  HRESULT get_FrameUri(LPWSTR* value) override { return CopyOut(fields_.frameUri, value); }
  HRESULT get_HasSelection(BOOL* value) override { return CopyOut(!fields_.selectionText.empty(), value); }
  HRESULT get_SelectionText(LPWSTR* value) override { return CopyOut(fields_.selectionText, value); }
  HRESULT get_HasLinkText(BOOL* value) override { return CopyOut(!fields_.linkText.empty(), value); }
  HRESULT get_LinkText(LPWSTR* value) override { return CopyOut(fields_.linkText, value); }
  HRESULT get_HasLinkUri(BOOL* value) override { return CopyOut(!fields_.linkUri.empty(), value); }
  HRESULT get_LinkUri(LPWSTR* value) override { return CopyOut(fields_.linkUri, value); }
  HRESULT get_IsEditable(BOOL* value) override { return CopyOut(fields_.editable, value); }
  HRESULT get_IsRequestedForMainFrame(BOOL* value) override { return CopyOut(fields_.mainFrame, value); }
  HRESULT get_PageUri(LPWSTR* value) override { return CopyOut(fields_.pageUri, value); }
  HRESULT get_HasSourceUri(BOOL* value) override { return CopyOut(!fields_.sourceUri.empty(), value); }
  HRESULT get_SourceUri(LPWSTR* value) override { return CopyOut(fields_.sourceUri, value); }

 private:
  ContextMenuTargetFields fields_;
};

// `done` runs once, when the handlers have run and every deferral taken has
// completed (or been let go of), with the arguments as the host left them.
class ContextMenuRequestedArgs final : public runtime::ComObject<ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  using Done = std::function<void(ContextMenuRequestedArgs&)>;
  ContextMenuRequestedArgs(ComPtr<ContextMenuItemCollection> items, ComPtr<ContextMenuTarget> target,
                           POINT location, Done done)
      : items_(std::move(items)),
        target_(std::move(target)),
        location_(location),
        answer_([this, done = std::move(done)] { done(*this); }) {}

  ContextMenuItemCollection* items() const { return items_.Get(); }
  bool handled() const { return handled_; }
  INT selectedCommandId() const { return selectedCommandId_; }
  // After the handlers ran.
  void Raised() { answer_.Raised(); }

  HRESULT get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override;
  HRESULT get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** value) override;
  HRESULT get_Location(POINT* value) override { return CopyOut(location_, value); }
  HRESULT put_SelectedCommandId(INT value) override;
  HRESULT get_SelectedCommandId(INT* value) override { return CopyOut(selectedCommandId_, value); }
  HRESULT put_Handled(BOOL value) override;
  HRESULT get_Handled(BOOL* value) override { return CopyOut(handled_, value); }
  HRESULT GetDeferral(ICoreWebView2Deferral** deferral) override { return answer_.GetDeferral(this, deferral); }

 private:
  ComPtr<ContextMenuItemCollection> items_;
  ComPtr<ContextMenuTarget> target_;
  POINT location_;
  bool handled_ = false;
  INT selectedCommandId_ = -1;
  DeferredAnswer answer_;
};

}  // namespace engine::loader
