#pragma once
// TControl: a visual element with bounds, alignment, visibility, enabled
// state, a parent window control and a context-popup event.

#include <functional>

#include "vcl/classes/component.h"
#include "vcl/classes/events.h"

class TWinControl;
class TPopupMenu;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
using enum TAlign;

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// Sender, mouse position in client coordinates ((-1,-1) when the request came
// from the keyboard), Handled (in/out).
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;

// Space kept around a control aligned with AlignWithMargins.
class TMargins : public TPersistent {
  VUV_CLASS(TMargins, TPersistent)

 public:
  int GetLeft() const { return FLeft; }
  int GetTop() const { return FTop; }
  int GetRight() const { return FRight; }
  int GetBottom() const { return FBottom; }
  void SetLeft(int v) { FLeft = v; Changed(); }
  void SetTop(int v) { FTop = v; Changed(); }
  void SetRight(int v) { FRight = v; Changed(); }
  void SetBottom(int v) { FBottom = v; Changed(); }
  TNotifyEvent OnChange;

 private:
  void Changed() { if (OnChange) OnChange(this); }
  int FLeft = 3, FTop = 3, FRight = 3, FBottom = 3;
};

class TControl : public TComponent {
  VUV_CLASS(TControl, TComponent)
  friend class TWinControl;

 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* GetParent() const { return FParent; }
  // Moves the control into AParent's list of controls (null: none).
  virtual void SetParent(TWinControl* AParent);

  int GetLeft() const { return FLeft; }
  int GetTop() const { return FTop; }
  int GetWidth() const { return FWidth; }
  int GetHeight() const { return FHeight; }
  void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
  void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
  void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
  void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
  TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  virtual TRect GetClientRect() const { return {0, 0, FWidth, FHeight}; }
  int ClientWidth() const { return GetClientRect().Width(); }
  int ClientHeight() const { return GetClientRect().Height(); }

  TAlign GetAlign() const { return FAlign; }
  void SetAlign(TAlign value);
  bool GetAlignWithMargins() const { return FAlignWithMargins; }
  void SetAlignWithMargins(bool value);
  TMargins* GetMargins() const { return FMargins; }

  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool GetEnabled() const { return FEnabled; }
  virtual void SetEnabled(bool value);

  TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* value);

  // Converts between this control's client coordinates and the screen's.
  virtual TPoint ClientToScreen(TPoint point) const;
  TPoint ScreenToClient(TPoint point) const;
  // Client origin of this control inside its nearest windowed ancestor.
  TPoint ClientOrigin() const;

  TContextPopupEvent OnContextPopup;
  TNotifyEvent OnResize;

 protected:
  // Raised after a visibility change (the control's CM_VISIBLECHANGED).
  virtual void CMVisibleChanged() {}
  virtual void CMEnabledChanged() {}
  // After the size changed (not after a mere move).
  virtual void Resize();
  // After the bounds changed, before Resize: windowed controls move their
  // window and lay out their children here.
  virtual void BoundsChanged();
  // Runs OnContextPopup; Handled comes back true when the handler took it.
  virtual void DoContextPopup(TPoint MousePos, bool& Handled);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Raises EInvalidOperation when AParent is this control or one inside it.
  void CheckNewParent(const TWinControl* AParent) const;
  // Asks the parent to realign its controls after an alignment-relevant change.
  void RequestAlign();

  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;

 private:
  TAlign FAlign = alNone;
  bool FAlignWithMargins = false;
  TMargins* FMargins = nullptr;
  bool FVisible = true;
  bool FEnabled = true;
  TPopupMenu* FPopupMenu = nullptr;
};
