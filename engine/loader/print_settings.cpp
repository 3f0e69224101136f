/*
 * Keeps the host's print choices and turns them into what the browser and the printing system
 * take. The property setters check a value before it goes into values_, so a refused one leaves
 * the earlier choice standing. ReadPrintValues takes a settings object, the engine's own or
 * another implementation's, and yields a plain PrintValues. From that, PdfParameters builds the
 * browser's PDF command and PrinterOptions the print job's options; neither checks the values
 * again, so they rely on the checks made before.
 */
#include "engine/loader/print_settings.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <regex>

#include "engine/loader/com_strings.h"

namespace engine::loader {

namespace {

bool Finite(double value) { return std::isfinite(value); }

// Stores a number its caller's range test accepted. The test alone is not enough: infinity passes
// a test such as value > 0, so finiteness is asked separately. On refusal the field is not
// touched.
HRESULT SetLength(double value, bool valid, double* field) {
  if (!Finite(value) || !valid) return E_INVALIDARG;
  *field = value;
  return S_OK;
}

// A BOOL is an integer, so whatever is not zero counts as true, not just TRUE.
HRESULT SetFlag(BOOL value, bool* field) {
  *field = value != FALSE;
  return S_OK;
}

// An enumeration's value from `first` to `last`.
template <class Enum>
HRESULT SetChoice(Enum value, Enum first, Enum last, Enum* field) {
  // Both ends are allowed. This relies on the enumeration's values following each other without
  // gaps between the two.
  if (value < first || value > last) return E_INVALIDARG;
  *field = value;
  return S_OK;
}

// An exception must not cross the COM boundary to the host, so it becomes an error code here. When
// the conversion throws, the field keeps its earlier text.
HRESULT SetText(LPCWSTR value, std::string* field) {
  try {
    *field = Utf8(value);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Text shown in the browser's header or footer template.
std::string EscapedMarkup(const std::string& text) {
  // The five characters that could end the text or start markup in a template. All are ASCII, so
  // the bytes of longer UTF-8 characters pass through unchanged.
  static constexpr std::pair<char, const char*> kEntities[] = {
      {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};
  std::string out;
  out.reserve(text.size());
  // One pass over the input, with the replacements going to a separate string: the ampersand that
  // begins an entity is never itself escaped again.
  for (const char c : text) {
    const auto* entity =
        std::find_if(std::begin(kEntities), std::end(kEntities), [c](const auto& e) { return e.first == c; });
    if (entity == std::end(kEntities)) {
      out += c;
    } else {
      out += entity->second;
    }
  }
  return out;
}

// The browser fills the elements of these classes: date, title, url,
// pageNumber, totalPages. The templates set their own font size, without
// which the browser draws them too small to read.
std::string HeaderTemplate(const std::string& title) {
  // Without a title of the host's, the element of class title is left for the browser to fill with
  // the page's own. The host's text is escaped because it becomes part of HTML.
  const std::string shown =
      title.empty() ? "<span class=\"title\"></span>" : "<span>" + EscapedMarkup(title) + "</span>";
  // The line spreads its three elements apart: date at the left, title in the middle. The empty
  // last element takes the right end; without it the title would be pushed there.
  return "<div style=\"font-size:8px;width:100%;margin:0 0.4in;display:flex;justify-content:space-between\">"
         "<span class=\"date\"></span>" +
         shown + "<span></span></div>";
}

// The address stands at the left, the host's or else the page's own, and the page count at the
// right, as in 2/5.
std::string FooterTemplate(const std::string& uri) {
  const std::string shown = uri.empty() ? "<span class=\"url\"></span>" : "<span>" + EscapedMarkup(uri) + "</span>";
  return "<div style=\"font-size:8px;width:100%;margin:0 0.4in;display:flex;justify-content:space-between\">" + shown +
         "<span><span class=\"pageNumber\"></span>/<span class=\"totalPages\"></span></span></div>";
}

std::string Number(double value) {
  char text[32];
  // Four significant digits, without trailing zeros: 8.5 stays 8.5, 11.0 becomes 11 and 8.26772
  // becomes 8.268. The longest such text, with sign and exponent, fits the buffer easily.
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

}  // namespace

HRESULT PrintSettings::get_Orientation(COREWEBVIEW2_PRINT_ORIENTATION* value) {
  return CopyOut(values_.orientation, value);
}
HRESULT PrintSettings::put_Orientation(COREWEBVIEW2_PRINT_ORIENTATION value) {
  return SetChoice(value, COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT, COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE,
                   &values_.orientation);
}
HRESULT PrintSettings::get_ScaleFactor(double* value) { return CopyOut(values_.scaleFactor, value); }
// From a tenth of the size to twice the size, both ends included. ReadPrintValues repeats these
// limits for foreign objects, so the two must change together.
HRESULT PrintSettings::put_ScaleFactor(double value) {
  return SetLength(value, value >= 0.1 && value <= 2.0, &values_.scaleFactor);
}
HRESULT PrintSettings::get_PageWidth(double* value) { return CopyOut(values_.pageWidth, value); }
// Page sizes are in inches, the unit PrinterOptions writes after them. A page of no width is
// refused.
HRESULT PrintSettings::put_PageWidth(double value) { return SetLength(value, value > 0, &values_.pageWidth); }
HRESULT PrintSettings::get_PageHeight(double* value) { return CopyOut(values_.pageHeight, value); }
HRESULT PrintSettings::put_PageHeight(double value) { return SetLength(value, value > 0, &values_.pageHeight); }
HRESULT PrintSettings::get_MarginTop(double* value) { return CopyOut(values_.marginTop, value); }
// Unlike a page size, a margin may be zero.
HRESULT PrintSettings::put_MarginTop(double value) { return SetLength(value, value >= 0, &values_.marginTop); }
HRESULT PrintSettings::get_MarginLeft(double* value) { return CopyOut(values_.marginLeft, value); }
HRESULT PrintSettings::put_MarginLeft(double value) { return SetLength(value, value >= 0, &values_.marginLeft); }
HRESULT PrintSettings::get_MarginBottom(double* value) { return CopyOut(values_.marginBottom, value); }
HRESULT PrintSettings::put_MarginBottom(double value) { return SetLength(value, value >= 0, &values_.marginBottom); }
HRESULT PrintSettings::get_MarginRight(double* value) { return CopyOut(values_.marginRight, value); }
HRESULT PrintSettings::put_MarginRight(double value) { return SetLength(value, value >= 0, &values_.marginRight); }
HRESULT PrintSettings::get_ShouldPrintBackgrounds(BOOL* value) { return CopyOut(values_.printBackgrounds, value); }
HRESULT PrintSettings::put_ShouldPrintBackgrounds(BOOL value) { return SetFlag(value, &values_.printBackgrounds); }
HRESULT PrintSettings::get_ShouldPrintSelectionOnly(BOOL* value) { return CopyOut(values_.printSelectionOnly, value); }
HRESULT PrintSettings::put_ShouldPrintSelectionOnly(BOOL value) { return SetFlag(value, &values_.printSelectionOnly); }
HRESULT PrintSettings::get_ShouldPrintHeaderAndFooter(BOOL* value) {
  return CopyOut(values_.printHeaderAndFooter, value);
}
HRESULT PrintSettings::put_ShouldPrintHeaderAndFooter(BOOL value) {
  return SetFlag(value, &values_.printHeaderAndFooter);
}
// The text handed out is a copy that, by the API's convention, the caller frees with
// CoTaskMemFree.
HRESULT PrintSettings::get_HeaderTitle(LPWSTR* value) { return CopyOut(std::string_view(values_.headerTitle), value); }
HRESULT PrintSettings::put_HeaderTitle(LPCWSTR value) { return SetText(value, &values_.headerTitle); }
HRESULT PrintSettings::get_FooterUri(LPWSTR* value) { return CopyOut(std::string_view(values_.footerUri), value); }
HRESULT PrintSettings::put_FooterUri(LPCWSTR value) { return SetText(value, &values_.footerUri); }

HRESULT PrintSettings::get_PageRanges(LPWSTR* value) { return CopyOut(std::string_view(values_.pageRanges), value); }
// The list is checked before it is stored, so a malformed one leaves the earlier ranges in place.
// An empty list is valid and stands for the whole document. The try covers the check as well as
// the conversion, since the regular expressions can throw too.
HRESULT PrintSettings::put_PageRanges(LPCWSTR value) {
  try {
    std::string ranges = Utf8(value);
    if (!ValidPageRanges(ranges)) return E_INVALIDARG;
    values_.pageRanges = std::move(ranges);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
HRESULT PrintSettings::get_PagesPerSide(std::int32_t* value) { return CopyOut(values_.pagesPerSide, value); }
HRESULT PrintSettings::put_PagesPerSide(std::int32_t value) {
  // Only these layouts are taken; a count between them, such as 3 or 8, is refused rather than
  // rounded.
  if (value != 1 && value != 2 && value != 4 && value != 6 && value != 9 && value != 16) return E_INVALIDARG;
  values_.pagesPerSide = value;
  return S_OK;
}
HRESULT PrintSettings::get_Copies(std::int32_t* value) { return CopyOut(values_.copies, value); }
HRESULT PrintSettings::put_Copies(std::int32_t value) {
  if (value < 1 || value > 999) return E_INVALIDARG;
  values_.copies = value;
  return S_OK;
}
HRESULT PrintSettings::get_Collation(COREWEBVIEW2_PRINT_COLLATION* value) { return CopyOut(values_.collation, value); }
// The default value is a choice of its own: PrinterOptions then sends no option for it. The same
// goes for colour mode and duplex below.
HRESULT PrintSettings::put_Collation(COREWEBVIEW2_PRINT_COLLATION value) {
  return SetChoice(value, COREWEBVIEW2_PRINT_COLLATION_DEFAULT, COREWEBVIEW2_PRINT_COLLATION_UNCOLLATED,
                   &values_.collation);
}
HRESULT PrintSettings::get_ColorMode(COREWEBVIEW2_PRINT_COLOR_MODE* value) { return CopyOut(values_.colorMode, value); }
HRESULT PrintSettings::put_ColorMode(COREWEBVIEW2_PRINT_COLOR_MODE value) {
  return SetChoice(value, COREWEBVIEW2_PRINT_COLOR_MODE_DEFAULT, COREWEBVIEW2_PRINT_COLOR_MODE_GRAYSCALE,
                   &values_.colorMode);
}
HRESULT PrintSettings::get_Duplex(COREWEBVIEW2_PRINT_DUPLEX* value) { return CopyOut(values_.duplex, value); }
HRESULT PrintSettings::put_Duplex(COREWEBVIEW2_PRINT_DUPLEX value) {
  return SetChoice(value, COREWEBVIEW2_PRINT_DUPLEX_DEFAULT, COREWEBVIEW2_PRINT_DUPLEX_TWO_SIDED_SHORT_EDGE,
                   &values_.duplex);
}
HRESULT PrintSettings::get_MediaSize(COREWEBVIEW2_PRINT_MEDIA_SIZE* value) { return CopyOut(values_.mediaSize, value); }
// All sizes in the range are stored, but only the custom one makes PrinterOptions name a paper.
HRESULT PrintSettings::put_MediaSize(COREWEBVIEW2_PRINT_MEDIA_SIZE value) {
  return SetChoice(value, COREWEBVIEW2_PRINT_MEDIA_SIZE_DEFAULT, COREWEBVIEW2_PRINT_MEDIA_SIZE_CUSTOM,
                   &values_.mediaSize);
}
HRESULT PrintSettings::get_PrinterName(LPWSTR* value) { return CopyOut(std::string_view(values_.printerName), value); }
HRESULT PrintSettings::put_PrinterName(LPCWSTR value) { return SetText(value, &values_.printerName); }

// The result starts as the defaults, which is also what a null settings object gives. Foreign
// properties are gathered in a local copy and moved out only at the end, so after a failure the
// caller has the defaults and never a half-read mixture.
HRESULT ReadPrintValues(ICoreWebView2PrintSettings* settings, PrintValues* values) {
  *values = PrintValues();
  if (!settings) return S_OK;
  // Copied whole without another range check, because this class's setters have already checked
  // what the host put in.
  if (auto* ours = dynamic_cast<PrintSettings*>(settings)) {
    *values = ours->values();
    return S_OK;
  }
  // Someone else's settings object: asked property by property.
  PrintValues read;
  BOOL flag = FALSE;
  HRESULT hr = S_OK;
  // Keeps the first failure. The getter passed as the argument still runs after one, but its
  // result no longer counts: if the page width fails, a later success does not hide it.
  auto step = [&hr](HRESULT next) {
    if (SUCCEEDED(hr)) hr = next;
  };
  step(settings->get_Orientation(&read.orientation));
  step(settings->get_ScaleFactor(&read.scaleFactor));
  step(settings->get_PageWidth(&read.pageWidth));
  step(settings->get_PageHeight(&read.pageHeight));
  step(settings->get_MarginTop(&read.marginTop));
  step(settings->get_MarginLeft(&read.marginLeft));
  step(settings->get_MarginBottom(&read.marginBottom));
  step(settings->get_MarginRight(&read.marginRight));
  step(settings->get_ShouldPrintBackgrounds(&flag));
  // Taken over before the next getter writes to the same flag.
  read.printBackgrounds = flag != FALSE;
  step(settings->get_ShouldPrintSelectionOnly(&flag));
  read.printSelectionOnly = flag != FALSE;
  step(settings->get_ShouldPrintHeaderAndFooter(&flag));
  read.printHeaderAndFooter = flag != FALSE;
  step(ReadText(settings, &ICoreWebView2PrintSettings::get_HeaderTitle, &read.headerTitle));
  step(ReadText(settings, &ICoreWebView2PrintSettings::get_FooterUri, &read.footerUri));
  // An object may offer only the first interface. The eight properties of the second then keep
  // their defaults, and that is no error.
  if (ComPtr<ICoreWebView2PrintSettings2> more =
          ComPtr<ICoreWebView2PrintSettings>(settings).As<ICoreWebView2PrintSettings2>()) {
    step(ReadText(more.Get(), &ICoreWebView2PrintSettings2::get_PageRanges, &read.pageRanges));
    step(more->get_PagesPerSide(&read.pagesPerSide));
    step(more->get_Copies(&read.copies));
    step(more->get_Collation(&read.collation));
    step(more->get_ColorMode(&read.colorMode));
    step(more->get_Duplex(&read.duplex));
    step(more->get_MediaSize(&read.mediaSize));
    step(ReadText(more.Get(), &ICoreWebView2PrintSettings2::get_PrinterName, &read.printerName));
  }
  if (FAILED(hr)) return hr;
  // A foreign object's values never went through the setters above, so the scale, the paper size
  // and the page ranges are held to the same limits here.
  if (!Finite(read.scaleFactor) || read.scaleFactor < 0.1 || read.scaleFactor > 2.0 || !Finite(read.pageWidth) ||
      read.pageWidth <= 0 || !Finite(read.pageHeight) || read.pageHeight <= 0 || !ValidPageRanges(read.pageRanges)) {
    return E_INVALIDARG;
  }
  *values = std::move(read);
  return S_OK;
}

// Splits the list at its commas; each part must be a page or a range, and either end of a range
// may be left open. For "1-5, 8, 11-" the parts are a full range, a single page with a blank
// before it, and a range open at its end, so the list is valid.
bool ValidPageRanges(const std::string& ranges) {
  if (ranges.find_first_not_of(" \t") == std::string::npos) return true;
  // A number starts with 1 to 9, which rules out page 0 and leading zeros, and has at most nine
  // digits, so it fits the 32-bit unsigned long that std::stoul returns on Windows.
  static const std::regex page(R"(^\s*([1-9][0-9]{0,8})\s*$)");
  static const std::regex range(R"(^\s*([1-9][0-9]{0,8})?\s*-\s*([1-9][0-9]{0,8})?\s*$)");
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = ranges.find(',', start);
    // Two commas in a row or one at the end give an empty part, which matches neither expression:
    // "1," is refused.
    const std::string part = ranges.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // No page range is this long; the expressions recurse once per
    // character and would overflow the stack on a long part.
    constexpr std::size_t kLongestPart = 64;
    // Blanks count towards the length too.
    if (part.size() > kLongestPart) return false;
    std::smatch match;
    if (std::regex_match(part, match, range)) {
      // Both ends are optional in the expression, so a lone "-" matches it and has to be refused
      // here.
      if (!match[1].matched && !match[2].matched) return false;
      // Compared only when both ends are given: "5-3" is refused, while "3-3" is one page and
      // passes.
      if (match[1].matched && match[2].matched && std::stoul(match[2].str()) < std::stoul(match[1].str())) return false;
    } else if (!std::regex_match(part, page)) {
      return false;
    }
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

nlohmann::json PdfParameters(const PrintValues& values) {
  // Width and height go out as set, not swapped for landscape; the separate flag tells the browser
  // to turn the page. The chosen paper wins over a size given in the page's CSS, and the PDF comes
  // back as a stream to be read in pieces instead of inside the command's answer.
  nlohmann::json params = {
      {"landscape", values.orientation == COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE},
      {"scale", values.scaleFactor},
      {"paperWidth", values.pageWidth},
      {"paperHeight", values.pageHeight},
      {"marginTop", values.marginTop},
      {"marginBottom", values.marginBottom},
      {"marginLeft", values.marginLeft},
      {"marginRight", values.marginRight},
      {"printBackground", values.printBackgrounds},
      {"displayHeaderFooter", values.printHeaderAndFooter},
      {"preferCSSPageSize", false},
      {"transferMode", "ReturnAsStream"},
  };
  // The templates matter only when header and footer are shown, so they are not built otherwise.
  if (values.printHeaderAndFooter) {
    params["headerTemplate"] = HeaderTemplate(values.headerTitle);
    params["footerTemplate"] = FooterTemplate(values.footerUri);
  }
  // Left out when empty, which makes the browser print all pages.
  if (!values.pageRanges.empty()) params["pageRanges"] = values.pageRanges;
  return params;
}

// Names and values are those of CUPS and IPP job options. A choice left at its default adds no
// entry, so the printer's own setting decides; the number of copies is sent even when it is 1.
std::vector<std::pair<std::string, std::string>> PrinterOptions(const PrintValues& values) {
  std::vector<std::pair<std::string, std::string>> options;
  options.emplace_back("copies", std::to_string(values.copies));
  if (values.collation != COREWEBVIEW2_PRINT_COLLATION_DEFAULT) {
    options.emplace_back("collate", values.collation == COREWEBVIEW2_PRINT_COLLATION_COLLATED ? "true" : "false");
  }
  if (values.colorMode != COREWEBVIEW2_PRINT_COLOR_MODE_DEFAULT) {
    options.emplace_back("print-color-mode",
                         values.colorMode == COREWEBVIEW2_PRINT_COLOR_MODE_COLOR ? "color" : "monochrome");
  }
  if (values.duplex != COREWEBVIEW2_PRINT_DUPLEX_DEFAULT) {
    // The setter's range leaves the short edge as the only value that can reach the last branch
    // from the engine's own settings.
    options.emplace_back("sides", values.duplex == COREWEBVIEW2_PRINT_DUPLEX_ONE_SIDED ? "one-sided"
                                  : values.duplex == COREWEBVIEW2_PRINT_DUPLEX_TWO_SIDED_LONG_EDGE
                                      ? "two-sided-long-edge"
                                      : "two-sided-short-edge");
  }
  // One page per side is ordinary printing and needs no option.
  if (values.pagesPerSide != 1) options.emplace_back("number-up", std::to_string(values.pagesPerSide));
  if (values.mediaSize == COREWEBVIEW2_PRINT_MEDIA_SIZE_CUSTOM) {
    // The paper the page was laid out on; the printing system turns a
    // landscape page onto it.
    options.emplace_back("media", "Custom." + Number(values.pageWidth) + "x" + Number(values.pageHeight) + "in");
  }
  return options;
}

}  // namespace engine::loader
