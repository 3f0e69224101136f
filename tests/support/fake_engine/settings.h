/*
 * Holds the values behind a web view's settings object and a print settings object, with each
 * field starting at its default. The host reaches the fields through the COM getters and setters,
 * which log, check and normalize; a test can also read or write the public fields directly, which
 * skips all of that. Both classes inherit the FakeObject constructor, so they are made from the
 * shared State alone and log into the same call list as the other fakes.
 */
#pragma once
// The per-view switches and the print settings: plain holders of values, with
// the engine's defaults and its checks on what may be put.

#include "tests/support/fake_engine/fake_object.h"

namespace fake_engine {

// Kept in UTF-8, as the userAgent field is. The version in it is the same text as State's default
// browserVersion, but the two are separate literals, so changing one does not change the other.
inline constexpr const char* kDefaultUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/1.2.3.4 Safari/537.36";

// Implements the second version of the interface, which derives from the first, so one object
// serves both. A test can still take the later identity away, and QueryInterface then refuses it.
class Settings final : public FakeObject<ICoreWebView2Settings2> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_AreDevToolsEnabled(BOOL* value) override;
  HRESULT put_AreDevToolsEnabled(BOOL value) override;
  HRESULT get_IsScriptEnabled(BOOL* value) override;
  HRESULT put_IsScriptEnabled(BOOL value) override;
  HRESULT get_AreDefaultContextMenusEnabled(BOOL* value) override;
  HRESULT put_AreDefaultContextMenusEnabled(BOOL value) override;
  HRESULT get_AreDefaultScriptDialogsEnabled(BOOL* value) override;
  HRESULT put_AreDefaultScriptDialogsEnabled(BOOL value) override;
  HRESULT get_UserAgent(LPWSTR* value) override;
  HRESULT put_UserAgent(LPCWSTR value) override;

  // The four switches hold TRUE or FALSE when set through the puts, which normalize. Code that
  // assigns a field directly should keep to those two values, since the getters return the field
  // as it is.
  BOOL devToolsEnabled = TRUE;
  BOOL scriptEnabled = TRUE;
  BOOL defaultContextMenusEnabled = TRUE;
  BOOL defaultScriptDialogsEnabled = TRUE;
  // Replaced as a whole by put_UserAgent.
  std::string userAgent = kDefaultUserAgent;
};

// Nothing is applied on a put beyond storing the value. Numbers and enumerations are checked one
// by one against fixed ranges, while texts are only checked for null.
class PrintSettings final : public FakeObject<ICoreWebView2PrintSettings2> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_Orientation(COREWEBVIEW2_PRINT_ORIENTATION* value) override;
  HRESULT put_Orientation(COREWEBVIEW2_PRINT_ORIENTATION value) override;
  HRESULT get_ScaleFactor(double* value) override;
  HRESULT put_ScaleFactor(double value) override;
  HRESULT get_PageWidth(double* value) override;
  HRESULT put_PageWidth(double value) override;
  HRESULT get_PageHeight(double* value) override;
  HRESULT put_PageHeight(double value) override;
  HRESULT get_MarginTop(double* value) override;
  HRESULT put_MarginTop(double value) override;
  HRESULT get_MarginLeft(double* value) override;
  HRESULT put_MarginLeft(double value) override;
  HRESULT get_MarginBottom(double* value) override;
  HRESULT put_MarginBottom(double value) override;
  HRESULT get_MarginRight(double* value) override;
  HRESULT put_MarginRight(double value) override;
  HRESULT get_ShouldPrintBackgrounds(BOOL* value) override;
  HRESULT put_ShouldPrintBackgrounds(BOOL value) override;
  HRESULT get_ShouldPrintSelectionOnly(BOOL* value) override;
  HRESULT put_ShouldPrintSelectionOnly(BOOL value) override;
  HRESULT get_ShouldPrintHeaderAndFooter(BOOL* value) override;
  HRESULT put_ShouldPrintHeaderAndFooter(BOOL value) override;
  HRESULT get_HeaderTitle(LPWSTR* value) override;
  HRESULT put_HeaderTitle(LPCWSTR value) override;
  HRESULT get_FooterUri(LPWSTR* value) override;
  HRESULT put_FooterUri(LPCWSTR value) override;
  HRESULT get_PageRanges(LPWSTR* value) override;
  HRESULT put_PageRanges(LPCWSTR value) override;
  HRESULT get_PagesPerSide(std::int32_t* value) override;
  HRESULT put_PagesPerSide(std::int32_t value) override;
  HRESULT get_Copies(std::int32_t* value) override;
  HRESULT put_Copies(std::int32_t value) override;
  HRESULT get_Collation(COREWEBVIEW2_PRINT_COLLATION* value) override;
  HRESULT put_Collation(COREWEBVIEW2_PRINT_COLLATION value) override;
  HRESULT get_ColorMode(COREWEBVIEW2_PRINT_COLOR_MODE* value) override;
  HRESULT put_ColorMode(COREWEBVIEW2_PRINT_COLOR_MODE value) override;
  HRESULT get_Duplex(COREWEBVIEW2_PRINT_DUPLEX* value) override;
  HRESULT put_Duplex(COREWEBVIEW2_PRINT_DUPLEX value) override;
  HRESULT get_MediaSize(COREWEBVIEW2_PRINT_MEDIA_SIZE* value) override;
  HRESULT put_MediaSize(COREWEBVIEW2_PRINT_MEDIA_SIZE value) override;
  HRESULT get_PrinterName(LPWSTR* value) override;
  HRESULT put_PrinterName(LPCWSTR value) override;

  // Letter paper and 1 cm margins, as the engine starts.
  COREWEBVIEW2_PRINT_ORIENTATION orientation = COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT;
  // A factor, not a percentage: 1.0 prints at full size, and the setter takes 0.1 to 2.0.
  double scaleFactor = 1.0;
  // Lengths are in inches, so 8.5 by 11.0 is the Letter sheet.
  double pageWidth = 8.5;
  double pageHeight = 11.0;
  // 0.4 inch is 0.4 * 2.54 = 1.016 cm. With both side margins at 0.4, the default page leaves 8.5
  // - 0.8 = 7.7 inches of width.
  double marginTop = 0.4;
  double marginLeft = 0.4;
  double marginBottom = 0.4;
  double marginRight = 0.4;
  BOOL printBackgrounds = FALSE;
  BOOL printSelectionOnly = FALSE;
  BOOL printHeaderAndFooter = FALSE;
  std::string headerTitle;
  std::string footerUri;
  // Stored word for word; no syntax check is made on a put.
  std::string pageRanges;
  // The setter takes only 1, 2, 4, 6, 9 or 16, so 3 is refused with E_INVALIDARG and this value
  // stays.
  std::int32_t pagesPerSide = 1;
  // The setter accepts 1 to 999 inclusive.
  std::int32_t copies = 1;
  // The enumerations are checked by numeric range in their setters, so a new enumerator needs a
  // wider upper bound in settings.cpp as well.
  COREWEBVIEW2_PRINT_COLLATION collation = COREWEBVIEW2_PRINT_COLLATION_DEFAULT;
  COREWEBVIEW2_PRINT_COLOR_MODE colorMode = COREWEBVIEW2_PRINT_COLOR_MODE_DEFAULT;
  COREWEBVIEW2_PRINT_DUPLEX duplex = COREWEBVIEW2_PRINT_DUPLEX_DEFAULT;
  COREWEBVIEW2_PRINT_MEDIA_SIZE mediaSize = COREWEBVIEW2_PRINT_MEDIA_SIZE_DEFAULT;
  std::string printerName;
};

}  // namespace fake_engine
