#pragma once
// Handler types of the control's events. Every handler gets the control as
// Sender first; records come by reference so that the handler can answer
// through them, and so do the flags of the download events. Events without
// further parameters use TNotifyEvent.

#include <cstdint>
#include <functional>

#include "browser/models/context_menu.h"
#include "browser/models/cookie.h"
#include "browser/models/downloads.h"
#include "browser/models/log_entry.h"
#include "browser/models/navigation_params.h"
#include "browser/models/page_params.h"
#include "browser/models/web_message.h"
#include "vcl/classes/events.h"
#include "vcl/system/datetime.h"

class TObject;
class TVuvBitmap;
class TPopupMenu;
class TMemoryStream;

// Navigation.
using TVuvCustomWebBrowserBeforeNavigate =
    std::function<void(TObject* Sender, TVuvCustomWebBrowserBeforeNavigateParams& Params)>;
using TVuvCustomWebBrowserNavigateComplete =
    std::function<void(TObject* Sender, TVuvCustomWebBrowserNavigateCompleteParams& Params)>;
using TVuvWebBrowserBeforeFrameNavigate =
    std::function<void(TObject* Sender, TVuvCustomWebBrowserBeforeFrameNavigateParams& Params)>;
using TVuvWebBrowserFrameNavigateComplete =
    std::function<void(TObject* Sender, TVuvCustomWebBrowserFrameNavigateCompleteParams& Params)>;

// Page.
using TVuvWebBrowserNewWindowRequested =
    std::function<void(TObject* Sender, TVuvWebBrowserNewWindowRequestedParams& Params)>;
using TVuvWebBrowserPermissionRequested =
    std::function<void(TObject* Sender, TVuvWebBrowserPermissionRequestedParams& Params)>;
using TVuvWebBrowserProcessFailed = std::function<void(TObject* Sender, TVuvWebBrowserProcessFailedParams& Params)>;
// The engine could not be started for the control; AErrorCode is the
// engine's failure code.
using TVuvWebBrowserInitializationFailed = std::function<void(TObject* Sender, HRESULT AErrorCode)>;
using TVuvWebBrowserScriptDialogOpening =
    std::function<void(TObject* Sender, TVuvWebBrowserScriptDialogOpeningParams& Params)>;
using TVuvWebBrowserSourceChanged = std::function<void(TObject* Sender, TVuvWebBrowserSourceChangedParams& Params)>;
using TVuvWebBrowserWebResourceRequested =
    std::function<void(TObject* Sender, TVuvWebBrowserWebResourceRequestedParams& Params)>;
using TVuvWebBrowserWebMessageReceivedChanged =
    std::function<void(TObject* Sender, TVuvWebBrowserWebMessageReceivedParams& Params)>;

// Screenshot, printing and PDF. The picture and the stream belong to the
// control and are freed when the handler returns.
using TVuvCustomWebBrowserCaptureScreenShot = std::function<void(TObject* Sender, TVuvBitmap* AScreenShot)>;
using TVuvCustomWebBrowserOnExecuteSuccessful = std::function<void(TObject* Sender, bool ASuccessful)>;
using TVuvWebBrowserOnGetPrintPDFStream = std::function<void(TObject* Sender, TMemoryStream* AStream)>;

// Context menu. The list belongs to the back end; items the handler adds to
// it are owned by it from then on.
using TVuvWebBrowserOnGetContextMenu = std::function<void(TObject* Sender, TVuvWebBrowserTargetItem ATarget,
                                                          TVuvWebBrowserContextMenuItemList* AContextMenu)>;
using TVuvWebBrowserOnGetPopupMenuForContextMenu =
    std::function<void(TObject* Sender, TVuvWebBrowserTargetItem ATarget, TPopupMenu*& APopupMenu)>;
using TVuvWebBrowserOnCustomContextMenuItemSelected =
    std::function<void(TObject* Sender, TVuvWebBrowserCustomContextMenuItem* ASelectedItem)>;

// Cookies.
using TVuvWebBrowserOnGetCookies = std::function<void(TObject* Sender, const TVuvWebBrowserCookieArray& ACookies)>;

// Developer tools and console. The log entry is the handler's own copy.
using TVuvWebBrowserOnGetDevTools =
    std::function<void(TObject* Sender, const String& AEventName, const String& AJSONResponse)>;
using TVuvCustomWebBrowserOnGetConsoleMessage = std::function<void(TObject* Sender, TVuvWebBrowserLogEntry ALogEntry)>;

// Downloads. The flags start false and are read when the handler returns.
using TVuvWebBrowserOnDownloadStarted = std::function<void(TObject* Sender, TVuvWebBrowserDownload* ADownload,
                                                           bool& ASilent, bool& APause, bool& AResume, bool& ACancel)>;
using TVuvWebBrowserOnDownloadStateChanged =
    std::function<void(TObject* Sender, TVuvWebBrowserDownload* ADownload, TVuvWebBrowserDownloadState AState,
                       bool& APause, bool& AResume, bool& ACancel)>;
using TVuvWebBrowserOnDownloadBytesChanged =
    std::function<void(TObject* Sender, TVuvWebBrowserDownload* ADownload, std::int64_t ABytesReceived, bool& APause,
                       bool& AResume, bool& ACancel)>;
using TVuvWebBrowserOnDownloadTimeChanged = std::function<void(TObject* Sender, TVuvWebBrowserDownload* ADownload,
                                                               TDateTime ATime, bool& APause, bool& AResume,
                                                               bool& ACancel)>;
