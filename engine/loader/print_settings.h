#pragma once
// The engine's print settings: a holder of values the host fills, checked as
// they are set, and what the browser and the printing system make of them.
// Lengths are inches, as the browser's PDF output takes them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

// Letter paper and 1 cm margins, as the engine starts.
struct PrintValues {
  COREWEBVIEW2_PRINT_ORIENTATION orientation = COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT;
  double scaleFactor = 1.0;
  double pageWidth = 8.5;
  double pageHeight = 11.0;
  double marginTop = 0.4;
  double marginLeft = 0.4;
  double marginBottom = 0.4;
  double marginRight = 0.4;
  bool printBackgrounds = false;
  bool printSelectionOnly = false;
  bool printHeaderAndFooter = false;
  std::string headerTitle;
  std::string footerUri;
  std::string pageRanges;
  std::int32_t pagesPerSide = 1;
  std::int32_t copies = 1;
  COREWEBVIEW2_PRINT_COLLATION collation = COREWEBVIEW2_PRINT_COLLATION_DEFAULT;
  COREWEBVIEW2_PRINT_COLOR_MODE colorMode = COREWEBVIEW2_PRINT_COLOR_MODE_DEFAULT;
  COREWEBVIEW2_PRINT_DUPLEX duplex = COREWEBVIEW2_PRINT_DUPLEX_DEFAULT;
  COREWEBVIEW2_PRINT_MEDIA_SIZE mediaSize = COREWEBVIEW2_PRINT_MEDIA_SIZE_DEFAULT;
  std::string printerName;
};

class PrintSettings final : public runtime::ComObject<ICoreWebView2PrintSettings2> {
 public:
  const PrintValues& values() const { return values_; }

  // ICoreWebView2PrintSettings
  HRESULT get_Orientation(COREWEBVIEW2_PRINT_ORIENTATION* value) override;
  HRESULT put_Orientation(COREWEBVIEW2_PRINT_ORIENTATION value) override;
  // 0.1 to 2.
  HRESULT get_ScaleFactor(double* value) override;
  HRESULT put_ScaleFactor(double value) override;
  // Greater than 0.
  HRESULT get_PageWidth(double* value) override;
  HRESULT put_PageWidth(double value) override;
  HRESULT get_PageHeight(double* value) override;
  HRESULT put_PageHeight(double value) override;
  // 0 or more.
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
  // Empty: the document's title.
  HRESULT get_HeaderTitle(LPWSTR* value) override;
  HRESULT put_HeaderTitle(LPCWSTR value) override;
  // Empty: the page's address.
  HRESULT get_FooterUri(LPWSTR* value) override;
  HRESULT put_FooterUri(LPCWSTR value) override;
  // ICoreWebView2PrintSettings2
  HRESULT get_PageRanges(LPWSTR* value) override;
  HRESULT put_PageRanges(LPCWSTR value) override;
  HRESULT get_PagesPerSide(std::int32_t* value) override;
  HRESULT put_PagesPerSide(std::int32_t value) override;
  // 1 to 999.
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

 private:
  PrintValues values_;
};

// The values of any settings object (the engine's defaults for null): read
// through its interface, since the host may hand in one of its own.
HRESULT ReadPrintValues(ICoreWebView2PrintSettings* settings, PrintValues* values);

// True for "1-3, 5, 7-" and the like: page numbers from 1, ascending ranges.
bool ValidPageRanges(const std::string& ranges);

// Page.printToPDF's parameters. The header title and footer address are
// text in the browser's header and footer templates, never markup.
nlohmann::json PdfParameters(const PrintValues& values);

// The printing system's job options (name, value) for what the PDF itself
// does not carry: copies, collation, colour, sides, pages per sheet, paper.
std::vector<std::pair<std::string, std::string>> PrinterOptions(const PrintValues& values);

}  // namespace engine::loader
