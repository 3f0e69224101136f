#pragma once
// English display texts of download states and interrupt reasons, behind the
// control's GetDownloadStateText and GetDownloadInterruptReasonText. A value
// outside the enumeration gives empty text.

#include "browser/models/download_state.h"
#include "runtime/text/ustring.h"

String DownloadStateText(TVuvWebBrowserDownloadState AState);
String DownloadInterruptReasonText(TVuvWebBrowserDownloadInterruptReason AReason);
