#pragma once
// Records and enumerations of the page events: new windows, permissions,
// process failures, script dialogs, source changes and resource requests.
// Enumeration ordinals are the engine's numbers for the same values; a number
// a newer engine adds outside the listed members is carried through as is.

#include "runtime/text/ustring.h"

enum class TVuvWebBrowserPermissionKind : int {
  pkUnknown,
  pkMicrophone,
  pkCamera,
  pkGeolocation,
  pkNotifications,
  pkOtherSensors,
  pkClipboardRead
};
using enum TVuvWebBrowserPermissionKind;

enum class TVuvWebBrowserPermissionState : int { psDefault, psAllow, psDeny };
using enum TVuvWebBrowserPermissionState;

enum class TVuvWebBrowserProcessFailedKind : int {
  pfkBrowserProcessExited,
  pfkRenderProcessExited,
  pfkRenderProcessUnresponsive,
  pfkFrameRenderProcessExited,
  pfkUtilityProcessExited,
  pfkSandboxHelperProcessExited,
  pfkGpuProcessExited,
  pfkPpapiPluginProcessExited,
  pfkPpapiBrokerProcessExited,
  pfkUnknownProcessExited
};
using enum TVuvWebBrowserProcessFailedKind;

// sdkUnknown has no engine counterpart: it stands for a kind that could not be read.
enum class TVuvWebBrowserScriptDialogKind : int { sdkAlert, sdkConfirm, sdkPrompt, sdkBeforeUnload, sdkUnknown };
using enum TVuvWebBrowserScriptDialogKind;

enum class TVuvWebBrowserWebResourceContext : int {
  wrcAll,
  wrcDocument,
  wrcStylesheet,
  wrcImage,
  wrcMedia,
  wrcFont,
  wrcScript,
  wrcXMLHTTPRequest,
  wrcFetch,
  wrcTextTrack,
  wrcEventSource,
  wrcWebSocket,
  wrcManifest,
  wrcSignedExchange,
  wrcPing,
  wrcCSPViolationReport,
  wrcOther
};
using enum TVuvWebBrowserWebResourceContext;

// Every field starts at the value the event carries when the engine does not
// report it.

struct TVuvWebBrowserNewWindowRequestedParams {
  String URL;
  // True stops the engine from opening a window of its own.
  bool Handled = false;
  bool IsUserInitiated = false;
};

struct TVuvWebBrowserPermissionRequestedParams {
  // The handler's answer; starts with the engine's state.
  TVuvWebBrowserPermissionState State = psDefault;
  String URL;
  TVuvWebBrowserPermissionKind PermissionKind = pkUnknown;
  bool IsUserInitiated = false;
};

struct TVuvWebBrowserProcessFailedParams {
  TVuvWebBrowserProcessFailedKind ProcessFailedKind = pfkUnknownProcessExited;
};

struct TVuvWebBrowserScriptDialogOpeningParams {
  String URL;
  // What a prompt returns; starts with the engine's text.
  String ResultText;
  // True accepts the dialog (OK).
  bool Accept = false;
  String DialogMessage;
  TVuvWebBrowserScriptDialogKind DialogKind = sdkUnknown;
  String DefaultText;
};

struct TVuvWebBrowserSourceChangedParams {
  bool IsNewDocument = false;
};

struct TVuvWebBrowserWebResourceRequest {
  String URL;
  String Method;
};

// Read-only for the handler: nothing it changes reaches the engine.
struct TVuvWebBrowserWebResourceRequestedParams {
  TVuvWebBrowserWebResourceRequest Request;
  TVuvWebBrowserWebResourceContext ResourceContext = wrcOther;
};
