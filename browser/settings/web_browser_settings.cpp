/*
 * Keeps a stored copy of each browser switch and passes changes on to the live browser. A setter
 * writes the stored copy first and then forwards the value, to the owning control or, for external
 * drop, straight to the back end. The matching getter prefers the live answer and falls back to
 * the stored one while there is nothing to ask. ApplySettings sends the stored copies through the
 * same setters again.
 */
#include "browser/settings/web_browser_settings.h"

#include "browser/contract/contract.h"
#include "browser/control/custom_web_browser.h"
#include "vcl/classes/strings.h"

VUV_REGISTER_CLASS(TVuvCustomWebBrowserSettings) {}

VUV_REGISTER_CLASS(TVuvWebBrowserSettings) {
  c.Property(u"EnableContextMenu", &TVuvWebBrowserSettings::GetEnableContextMenu,
             &TVuvWebBrowserSettings::SetEnableContextMenu);
  c.Property(u"EnableShowDebugConsole", &TVuvWebBrowserSettings::GetEnableShowDebugConsole,
             &TVuvWebBrowserSettings::SetEnableShowDebugConsole);
  c.Property(u"EnableAcceleratorKeys", &TVuvWebBrowserSettings::GetEnableAcceleratorKeys,
             &TVuvWebBrowserSettings::SetEnableAcceleratorKeys);
  c.Property(u"AllowExternalDrop", &TVuvWebBrowserSettings::GetAllowExternalDrop,
             &TVuvWebBrowserSettings::SetAllowExternalDrop);
  c.Property(u"UsePopupMenuAsContextMenu", &TVuvWebBrowserSettings::GetUsePopupMenuAsContextMenu,
             &TVuvWebBrowserSettings::SetUsePopupMenuAsContextMenu);
  c.Property(u"Language", &TVuvWebBrowserSettings::GetLanguage, &TVuvWebBrowserSettings::SetLanguage);
  c.Property(u"AdditionalBrowserArguments", &TVuvWebBrowserSettings::GetAdditionalBrowserArguments,
             &TVuvWebBrowserSettings::SetAdditionalBrowserArguments);
}

// The owner is borrowed and may be null; the argument list is owned and exists from here to the
// destructor, so the code below uses it without a null test.
TVuvCustomWebBrowserSettings::TVuvCustomWebBrowserSettings(TVuvCustomWebBrowser* AOwner)
    : FOwner(AOwner), FAdditionalBrowserArguments(new TStringList()) {}

TVuvCustomWebBrowserSettings::~TVuvCustomWebBrowserSettings() { FreeAndNil(FAdditionalBrowserArguments); }

bool TVuvCustomWebBrowserSettings::GetEnableContextMenu() const {
  // Set to false before the engine is up, this answers the stored false; once the owner is
  // initialized its own answer wins, even where it differs from the stored one.
  return FOwner && FOwner->Initialized() ? FOwner->GetEnableContextMenu() : FEnableContextMenu;
}

void TVuvCustomWebBrowserSettings::SetEnableContextMenu(bool AValue) {
  FEnableContextMenu = AValue;
  if (FOwner) FOwner->SetEnableContextMenu(AValue);
}

bool TVuvCustomWebBrowserSettings::GetEnableShowDebugConsole() const {
  return FOwner && FOwner->Initialized() ? FOwner->GetEnableShowDebugConsole() : FEnableShowDebugConsole;
}

void TVuvCustomWebBrowserSettings::SetEnableShowDebugConsole(bool AValue) {
  FEnableShowDebugConsole = AValue;
  if (FOwner) FOwner->SetEnableShowDebugConsole(AValue);
}

bool TVuvCustomWebBrowserSettings::GetEnableAcceleratorKeys() const {
  return FOwner && FOwner->Initialized() ? FOwner->GetEnableAcceleratorKeys() : FEnableAcceleratorKeys;
}

void TVuvCustomWebBrowserSettings::SetEnableAcceleratorKeys(bool AValue) {
  FEnableAcceleratorKeys = AValue;
  if (FOwner) FOwner->SetEnableAcceleratorKeys(AValue);
}

namespace {
// Empty without an owner or a back end, so callers test the result before using it.
ComPtr<IVuvCustomWebBrowserSettings> EngineSettings(const TVuvCustomWebBrowser* owner) {
  if (!owner || !owner->WebBrowser()) return {};
  return ComPtr<IVuvCustomWebBrowser>(owner->WebBrowser()).As<IVuvCustomWebBrowserSettings>();
}
}  // namespace

bool TVuvCustomWebBrowserSettings::GetAllowExternalDrop() const {
  // Decided by whether a back end exists, not by Initialized() as in the three getters above.
  if (auto settings = EngineSettings(FOwner)) return settings->GetAllowExternalDrop();
  return FAllowExternalDrop;
}

void TVuvCustomWebBrowserSettings::SetAllowExternalDrop(bool AValue) {
  FAllowExternalDrop = AValue;
  if (auto settings = EngineSettings(FOwner)) settings->SetAllowExternalDrop(AValue);
}

void TVuvCustomWebBrowserSettings::SetAdditionalBrowserArguments(TStringList* AValue) {
  // Copies the lines and keeps the list object, so the caller still owns AValue; null changes
  // nothing.
  if (AValue && AValue != FAdditionalBrowserArguments) FAdditionalBrowserArguments->Assign(AValue);
}

void TVuvCustomWebBrowserSettings::ApplySettings() {
  // Handing each field to its own setter leaves the stored value as it was; the forwarding is what
  // counts.
  SetEnableAcceleratorKeys(FEnableAcceleratorKeys);
  SetEnableContextMenu(FEnableContextMenu);
  SetEnableShowDebugConsole(FEnableShowDebugConsole);
  SetAllowExternalDrop(FAllowExternalDrop);
}

void TVuvCustomWebBrowserSettings::AssignTo(TPersistent* Dest) const {
  auto* target = dynamic_cast<TVuvCustomWebBrowserSettings*>(Dest);
  if (!target) {
    TPersistent::AssignTo(Dest);
    return;
  }
  // The stored values, not the engine's: they are what a form keeps.
  target->SetEnableContextMenu(FEnableContextMenu);
  // Going through the setters also updates the target's own live browser; the three members below
  // have nothing to forward.
  target->SetEnableShowDebugConsole(FEnableShowDebugConsole);
  target->SetEnableAcceleratorKeys(FEnableAcceleratorKeys);
  target->SetAllowExternalDrop(FAllowExternalDrop);
  target->FUsePopupMenuAsContextMenu = FUsePopupMenuAsContextMenu;
  target->FLanguage = FLanguage;
  target->FAdditionalBrowserArguments->Assign(FAdditionalBrowserArguments);
}
