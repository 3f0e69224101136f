/*
 * Carries a print job's page layout and printer choices from the host to the engine through paired
 * get_ and put_ calls. The host gets an object holding the defaults from the environment's
 * CreatePrintSettings, changes what it needs, then passes it to PrintToPdf, PrintToPdfStream or
 * Print. Those calls take the base interface, so a pointer to the derived one can be passed as it
 * is.
 */
#pragma once
// Settings for printing and PDF output. Lengths are in inches.

#include "engine/public/types.h"

// Callers reach these methods by vtable position, so reordering, inserting or removing one breaks
// hosts built against the earlier layout; additions belong in a derived interface with its own
// IID.
struct ICoreWebView2PrintSettings : IUnknown {
  static constexpr GUID IID = "{6EC3A9F2-ECE9-4373-A6A9-57571E24D9E2}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_Orientation(COREWEBVIEW2_PRINT_ORIENTATION* orientation) = 0;
  virtual HRESULT put_Orientation(COREWEBVIEW2_PRINT_ORIENTATION orientation) = 0;
  virtual HRESULT get_ScaleFactor(double* scaleFactor) = 0;
  virtual HRESULT put_ScaleFactor(double scaleFactor) = 0;
  // Metric sizes must be converted first: A4 is 210 by 297 mm, and dividing by 25.4 gives about
  // 8.27 by 11.69.
  virtual HRESULT get_PageWidth(double* pageWidth) = 0;
  virtual HRESULT put_PageWidth(double pageWidth) = 0;
  virtual HRESULT get_PageHeight(double* pageHeight) = 0;
  virtual HRESULT put_PageHeight(double pageHeight) = 0;
  virtual HRESULT get_MarginTop(double* marginTop) = 0;
  virtual HRESULT put_MarginTop(double marginTop) = 0;
  virtual HRESULT get_MarginLeft(double* marginLeft) = 0;
  virtual HRESULT put_MarginLeft(double marginLeft) = 0;
  virtual HRESULT get_MarginBottom(double* marginBottom) = 0;
  virtual HRESULT put_MarginBottom(double marginBottom) = 0;
  virtual HRESULT get_MarginRight(double* marginRight) = 0;
  virtual HRESULT put_MarginRight(double marginRight) = 0;
  virtual HRESULT get_ShouldPrintBackgrounds(BOOL* shouldPrintBackgrounds) = 0;
  virtual HRESULT put_ShouldPrintBackgrounds(BOOL shouldPrintBackgrounds) = 0;
  virtual HRESULT get_ShouldPrintSelectionOnly(BOOL* shouldPrintSelectionOnly) = 0;
  virtual HRESULT put_ShouldPrintSelectionOnly(BOOL shouldPrintSelectionOnly) = 0;
  virtual HRESULT get_ShouldPrintHeaderAndFooter(BOOL* shouldPrintHeaderAndFooter) = 0;
  virtual HRESULT put_ShouldPrintHeaderAndFooter(BOOL shouldPrintHeaderAndFooter) = 0;
  virtual HRESULT get_HeaderTitle(LPWSTR* headerTitle) = 0;
  virtual HRESULT put_HeaderTitle(LPCWSTR headerTitle) = 0;
  virtual HRESULT get_FooterUri(LPWSTR* footerUri) = 0;
  virtual HRESULT put_FooterUri(LPCWSTR footerUri) = 0;
};

// What a printer takes besides the page: which pages, how many on a sheet,
// copies, collation, colour, sides, paper and the printer itself. PDF output
// takes only the page ranges.
struct ICoreWebView2PrintSettings2 : ICoreWebView2PrintSettings {
  // CreatePrintSettings returns the base type, so a host queries that object for this IID before
  // setting anything below.
  static constexpr GUID IID = "{CA7F0E1F-3484-41D1-8C1A-65CD44A63F8D}"_guid;
  using Inherited = ICoreWebView2PrintSettings;

  // Pages and ranges separated by commas, as "1-3, 5, 7-"; empty: all.
  virtual HRESULT get_PageRanges(LPWSTR* value) = 0;
  // On a nine-page document the example above selects pages 1, 2, 3, 5, 7, 8 and 9.
  virtual HRESULT put_PageRanges(LPCWSTR value) = 0;
  // 1, 2, 4, 6, 9 or 16.
  virtual HRESULT get_PagesPerSide(std::int32_t* value) = 0;
  // At 4 per side, ten pages fill three sides, the last holding two.
  virtual HRESULT put_PagesPerSide(std::int32_t value) = 0;
  virtual HRESULT get_Copies(std::int32_t* value) = 0;
  virtual HRESULT put_Copies(std::int32_t value) = 0;
  // Two collated copies of three pages come out as 1, 2, 3, 1, 2, 3; uncollated, as 1, 1, 2, 2, 3,
  // 3.
  virtual HRESULT get_Collation(COREWEBVIEW2_PRINT_COLLATION* value) = 0;
  virtual HRESULT put_Collation(COREWEBVIEW2_PRINT_COLLATION value) = 0;
  virtual HRESULT get_ColorMode(COREWEBVIEW2_PRINT_COLOR_MODE* value) = 0;
  virtual HRESULT put_ColorMode(COREWEBVIEW2_PRINT_COLOR_MODE value) = 0;
  virtual HRESULT get_Duplex(COREWEBVIEW2_PRINT_DUPLEX* value) = 0;
  virtual HRESULT put_Duplex(COREWEBVIEW2_PRINT_DUPLEX value) = 0;
  virtual HRESULT get_MediaSize(COREWEBVIEW2_PRINT_MEDIA_SIZE* value) = 0;
  virtual HRESULT put_MediaSize(COREWEBVIEW2_PRINT_MEDIA_SIZE value) = 0;
  // Empty: the system's default printer.
  virtual HRESULT get_PrinterName(LPWSTR* value) = 0;
  // When no printer has this name, Print completes with PRINTER_UNAVAILABLE.
  virtual HRESULT put_PrinterName(LPCWSTR value) = 0;
};
