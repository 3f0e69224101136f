#include <gtest/gtest.h>

#include <utility>

#include "browser/models/context_menu_target.h"
#include "browser/models/cookie.h"
#include "browser/models/download_state.h"
#include "browser/models/log_entry.h"
#include "browser/models/page_params.h"
#include "browser/models/print_settings.h"
#include "browser/models/virtual_host.h"

namespace {

// The back end hands these values to the engine and takes the engine's back
// by number, so a member out of place would silently mean something else.
TEST(ModelsEnumerations, OrdinalsAreTheEnginesNumbers) {
  const std::pair<int, int> ordinals[] = {
      {static_cast<int>(pkClipboardRead), 6},
      {static_cast<int>(psDeny), 2},
      {static_cast<int>(pfkRenderProcessUnresponsive), 2},
      {static_cast<int>(pfkGpuProcessExited), 6},
      {static_cast<int>(pfkUnknownProcessExited), 9},
      {static_cast<int>(sdkBeforeUnload), 3},
      {static_cast<int>(sdkUnknown), 4},
      {static_cast<int>(wrcXMLHTTPRequest), 7},
      {static_cast<int>(wrcCSPViolationReport), 15},
      {static_cast<int>(wrcOther), 16},
      {static_cast<int>(mtVideo), 4},
      {static_cast<int>(ikSeperator), 3},
      {static_cast<int>(ikSubMenu), 4},
      {static_cast<int>(dsCompleted), 2},
      {static_cast<int>(dirFileHasMismatch), 11},
      {static_cast<int>(dirServerCrossOriginRedirect), 25},
      {static_cast<int>(dirDownloadProcessCrashed), 29},
      {static_cast<int>(sstSameSite), 2},
      {static_cast<int>(poLandscape), 1},
      {static_cast<int>(akDenyCors), 2},
      {static_cast<int>(lslError), 4},
  };
  for (std::size_t i = 0; i < std::size(ordinals); ++i) {
    EXPECT_EQ(ordinals[i].first, ordinals[i].second) << "row " << i;
  }
}

// Where the engine reports nothing, the events carry these values; a zeroed
// record would claim a browser-process exit, an alert or a document request.
TEST(ModelsRecords, UnreportedFieldsStartAtTheirNamedDefaults) {
  EXPECT_EQ(TVuvWebBrowserProcessFailedParams{}.ProcessFailedKind, pfkUnknownProcessExited);
  EXPECT_EQ(TVuvWebBrowserScriptDialogOpeningParams{}.DialogKind, sdkUnknown);
  EXPECT_EQ(TVuvWebBrowserWebResourceRequestedParams{}.ResourceContext, wrcOther);
  EXPECT_EQ(TVuvWebBrowserPermissionRequestedParams{}.State, psDefault);
  EXPECT_EQ(TVuvWebBrowserPermissionRequestedParams{}.PermissionKind, pkUnknown);

  const TVuvWebBrowserLogEntry entry;
  EXPECT_EQ(entry.Level, lslUnknown);
  EXPECT_EQ(entry.LineNumber, -1);
  EXPECT_EQ(entry.TimeStamp, 0.0);
}

// The starting print settings leave scale and page size to the engine (both
// are sent only when above 0) and ask for portrait with zero margins.
TEST(ModelsRecords, StartingPrintSettingsLeaveScaleAndPageSizeToTheEngine) {
  const TVuvWebBrowserPrintSettings settings;
  EXPECT_EQ(settings.Orientation, poPortrait);
  EXPECT_FALSE(settings.ScaleFactor > 0);
  EXPECT_FALSE(settings.PageWidth > 0);
  EXPECT_FALSE(settings.PageHeight > 0);
  EXPECT_EQ(settings.MarginLeft + settings.MarginTop + settings.MarginRight + settings.MarginBottom, 0);
  EXPECT_FALSE(settings.PrintBackgrounds || settings.PrintSelectionOnly || settings.PrintHeaderAndFooter);
  EXPECT_TRUE(settings.HeaderTitle.empty() && settings.FooterURI.empty());
}

}  // namespace
