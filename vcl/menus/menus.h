#pragma once
// Menu items and popup menus. A popup menu shows its item tree through the
// window back end (a real menu on a display; nothing is chosen headless) and
// clicks the item the user chose.

#include <memory>
#include <vector>

#include "runtime/window/window.h"
#include "vcl/classes/component.h"
#include "vcl/classes/events.h"
#include "vcl/graphics/bitmap.h"

class TMenuItem : public TComponent {
  VUV_CLASS(TMenuItem, TComponent)

 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& value) { FCaption = value; }
  bool GetChecked() const { return FChecked; }
  void SetChecked(bool value) { FChecked = value; }
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  bool GetRadioItem() const { return FRadioItem; }
  void SetRadioItem(bool value) { FRadioItem = value; }
  bool IsLine() const { return FCaption == u"-"; }
  // Whether a click toggles the check: the item shows one either way.
  bool GetAutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool value) { FAutoCheck = value; }
  // The item's picture; owned, empty until one is drawn or loaded.
  TBitmap* GetBitmap() const { return FBitmap.get(); }

  // Sub-items; the item owns them (freed with it or when deleted).
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const;
  TMenuItem* GetParentItem() const { return FParentItem; }
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Takes the item out without freeing it.
  void Remove(TMenuItem* item);
  // Frees the item at index.
  void Delete(int index);
  void Clear();
  int IndexOf(const TMenuItem* item) const;

  // Runs OnClick when the item is enabled.
  virtual void Click();

  TNotifyEvent OnClick;

 private:
  String FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  bool FRadioItem = false;
  bool FAutoCheck = false;
  std::unique_ptr<TBitmap> FBitmap = std::make_unique<TBitmap>();
  TMenuItem* FParentItem = nullptr;
  std::vector<TMenuItem*> FItems;
};

class TMenu : public TComponent {
  VUV_CLASS(TMenu, TComponent)

 public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  TMenuItem* Items() const { return FItems; }

 private:
  TMenuItem* FItems;
};

class TPopupMenu : public TMenu {
  VUV_CLASS(TPopupMenu, TMenu)

 public:
  explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

  // Shows the menu at a screen point and waits until it closes; clicks the
  // chosen item, if any.
  virtual void Popup(int X, int Y);
  TComponent* GetPopupComponent() const { return FPopupComponent; }
  // Cleared when that component is freed.
  void SetPopupComponent(TComponent* value);
  bool GetAutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool value) { FAutoPopup = value; }

  TNotifyEvent OnPopup;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TComponent* FPopupComponent = nullptr;
  bool FAutoPopup = true;
};
