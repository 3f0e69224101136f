#pragma once
// The control's settings object: values that outlive the engine and are
// applied again each time the engine becomes ready.

#include "vcl/system/object.h"

class TVuvCustomWebBrowser;
class TStringList;
class TStrings;

class TVuvCustomWebBrowserSettings : public TPersistent {
  VUV_CLASS(TVuvCustomWebBrowserSettings, TPersistent)
  // The control writes FEnableContextMenu directly (without the setter).
  friend class TVuvCustomWebBrowser;

 public:
  explicit TVuvCustomWebBrowserSettings(TVuvCustomWebBrowser* AOwner);
  ~TVuvCustomWebBrowserSettings() override;

  // Re-sends the stored engine values through the setters, in this order:
  // accelerator keys, context menu, developer tools, external drop.
  void ApplySettings();

  bool GetEnableContextMenu() const;
  void SetEnableContextMenu(bool AValue);
  bool GetEnableShowDebugConsole() const;
  void SetEnableShowDebugConsole(bool AValue);
  bool GetEnableAcceleratorKeys() const;
  void SetEnableAcceleratorKeys(bool AValue);
  bool GetAllowExternalDrop() const;
  void SetAllowExternalDrop(bool AValue);
  bool GetUsePopupMenuAsContextMenu() const { return FUsePopupMenuAsContextMenu; }
  void SetUsePopupMenuAsContextMenu(bool AValue) { FUsePopupMenuAsContextMenu = AValue; }
  const String& GetLanguage() const { return FLanguage; }
  void SetLanguage(const String& AValue) { FLanguage = AValue; }
  TStringList* GetAdditionalBrowserArguments() const { return FAdditionalBrowserArguments; }
  void SetAdditionalBrowserArguments(TStringList* AValue);
  // Stored for the engine's script switch; nothing passes it on.
  bool GetEnableScript() const { return FEnableScript; }

 protected:
  // Copies the published values into another settings object.
  void AssignTo(TPersistent* Dest) const override;

 private:
  TVuvCustomWebBrowser* FOwner;
  bool FAllowExternalDrop = true;
  bool FEnableScript = true;
  bool FEnableAcceleratorKeys = true;
  bool FEnableContextMenu = true;
  bool FEnableShowDebugConsole = true;
  bool FUsePopupMenuAsContextMenu = false;
  String FLanguage;
  TStringList* FAdditionalBrowserArguments;
};

class TVuvWebBrowserSettings : public TVuvCustomWebBrowserSettings {
  VUV_CLASS(TVuvWebBrowserSettings, TVuvCustomWebBrowserSettings)

 public:
  using TVuvCustomWebBrowserSettings::TVuvCustomWebBrowserSettings;
};
