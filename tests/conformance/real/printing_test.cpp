// Printing on the real engine: the page as PDF in a file and in a stream,
// laid out with the settings asked for (checked with poppler's tools), a
// failure that leaves no file behind, a header title that stays text, and
// a picture of the page in its own colour.

#include <png.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/com/memory_stream.h"
#include "tests/conformance/cases/engine_fixture.h"
#include "tests/conformance/real/page_script.h"
#include "tests/support/pdf_check.h"
#include "tests/support/temp_folder.h"

namespace conformance {
namespace {

using test_support::PdfPageSizes;
using test_support::PdfText;
using test_support::PdfWordBox;

// Loads one styled page and gives each test a folder for its PDFs. ToFile and ToStream hide the
// asynchronous print calls: they pump messages until the completion comes or 30 seconds pass, then
// return what it brought. The tests read the PDF back and compare its text, page sizes and word
// positions with the settings made by NewSettings. Several tests also compare the folder's
// entries, so a file written there by a test counts in those checks.
class Printing : public EngineConformance {
 protected:
  void SetUp() override {
    EngineConformance::SetUp();
    if (HasFatalFailure()) return;
    // Other tests depend on these details: the zero margins put the first word exactly where the
    // print margins begin, and the screenshot test looks for the colour 20, 160, 220.
    engine_->Serve({"/print.html",
                    "Printed page",
                    "<style>html,body,p{margin:0;padding:0}body{background:rgb(20,160,220)}</style>"
                    "<p id=\"text\">Marker words for printing</p>",
                    {}});
    ASSERT_TRUE(NavigateAndWait(engine_->Url("/print.html")));
    ASSERT_FALSE(folder_.path().empty());
  }

  // gtest's ASSERT macros only work in functions that return void, so failures are recorded with
  // EXPECT here and it is for the test to stop on an empty pointer.
  ComPtr<ICoreWebView2PrintSettings2> NewSettings() {
    const auto environment = engine_->Environment().As<ICoreWebView2Environment6>();
    ComPtr<ICoreWebView2PrintSettings> settings;
    EXPECT_TRUE(environment);
    if (environment) {
      EXPECT_EQ(environment->CreatePrintSettings(settings.ReleaseAndGetAddressOf()), S_OK);
    }
    return settings.As<ICoreWebView2PrintSettings2>();
  }

  // A completion that never came has done false; one that reported a failure has done true and
  // successful false. Both look the same if only successful is checked.
  struct FileOutcome {
    bool done;
    HRESULT error;
    bool successful;
  };

  // Null settings print with the defaults. The path is UTF-8 and is converted to the UTF-16 the
  // interface takes.
  FileOutcome ToFile(const std::string& path, ICoreWebView2PrintSettings* settings) {
    // Starts as a failure, so a wait that runs out never reads as success. The handler holds its
    // own reference because it may run after this method has returned.
    auto outcome = std::make_shared<FileOutcome>(FileOutcome{false, E_FAIL, false});
    const auto view = webView_.As<ICoreWebView2_7>();
    const std::u16string wide = runtime::FromUtf8(path);
    EXPECT_EQ(view->PrintToPdf(wide.c_str(), settings,
                               MakeHandler<ICoreWebView2PrintToPdfCompletedHandler>([outcome](HRESULT hr, BOOL ok) {
                                 *outcome = {true, hr, ok != FALSE};
                                 return S_OK;
                               }).Get()),
              S_OK);
    EXPECT_TRUE(PumpUntil([&] { return outcome->done; }, std::chrono::seconds(30)));
    return *outcome;
  }

  // The stream's bytes, or nothing when the engine gave none.
  std::optional<std::string> ToStream(ICoreWebView2PrintSettings* settings) {
    // The answer and its arrival are kept apart: a failed print leaves the bytes empty, and
    // without the separate flag the wait would then run for its full 30 seconds.
    auto bytes = std::make_shared<std::optional<std::string>>();
    auto done = std::make_shared<bool>(false);
    const auto view = webView_.As<ICoreWebView2_16>();
    EXPECT_EQ(view->PrintToPdfStream(
                  settings, MakeHandler<ICoreWebView2PrintToPdfStreamCompletedHandler>([bytes, done](HRESULT hr,
                                                                                                     IStream* stream) {
                              *done = true;
                              if (FAILED(hr) || !stream) return S_OK;
                              std::string read;
                              char buffer[65536];
                              ULONG got = 0;
                              // The end shows in the count, not in the result, since a short read
                              // may still succeed. A PDF of 70000 bytes could come as 65536, then
                              // 4464, then 0; only the bytes got are appended, as the rest of the
                              // buffer is stale.
                              while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0)
                                read.append(buffer, got);
                              *bytes = std::move(read);
                              return S_OK;
                            }).Get()),
              S_OK);
    EXPECT_TRUE(PumpUntil([&] { return *done; }, std::chrono::seconds(30)));
    return *bytes;
  }

  // Names only, without the folder's path, and subfolders count as entries but are not entered.
  // The order is unspecified, so with more than one entry compare the count or sort first.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TempFolder folder_{"vuv-printing-"};
};

TEST_F(Printing, AFileAndAStreamHoldThePagesText) {
  const std::string path = folder_ / "page.pdf";
  const FileOutcome file = ToFile(path, nullptr);
  EXPECT_EQ(file.error, S_OK);
  EXPECT_TRUE(file.successful);
  EXPECT_NE(PdfText(path).find("Marker words for printing"), std::string::npos);
  // Letter paper by default.
  ASSERT_EQ(PdfPageSizes(path).size(), 1u);
  // 8.5 by 11 inches at 72 points to the inch is 612 by 792.
  EXPECT_NEAR(PdfPageSizes(path)[0].width, 612, 1);
  EXPECT_NEAR(PdfPageSizes(path)[0].height, 792, 1);
  // Only the file is left: the temporary name is gone.
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"page.pdf"});

  const auto streamed = ToStream(nullptr);
  ASSERT_TRUE(streamed.has_value());
  EXPECT_EQ(streamed->substr(0, 5), "%PDF-");
  // Written only after the folder was checked, where it would have been a second entry.
  const std::string copy = folder_ / "streamed.pdf";
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before PdfText opens it.
  std::ofstream(copy, std::ios::binary) << *streamed;
  EXPECT_NE(PdfText(copy).find("Marker words for printing"), std::string::npos);
}

TEST_F(Printing, PagesAreLaidOutAsTheSettingsAsk) {
  struct Case {
    const char* name;
    COREWEBVIEW2_PRINT_ORIENTATION orientation;
    double width, height;          // inches asked
    double left, top;              // margins asked, inches
    double pageWidth, pageHeight;  // points the PDF's page has
  };
  // Width and height are asked for as in portrait, and landscape swaps them: 8.5 by 11 becomes 792
  // by 612 points. The card is 4 * 72 = 288 by 6 * 72 = 432.
  const Case cases[] = {
      {"letter portrait", COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT, 8.5, 11, 1, 1, 612, 792},
      {"letter landscape", COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE, 8.5, 11, 0.5, 2, 792, 612},
      {"small card", COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT, 4, 6, 0, 0.25, 288, 432},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto settings = NewSettings();
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->put_Orientation(c.orientation), S_OK);
    ASSERT_EQ(settings->put_PageWidth(c.width), S_OK);
    ASSERT_EQ(settings->put_PageHeight(c.height), S_OK);
    ASSERT_EQ(settings->put_MarginLeft(c.left), S_OK);
    ASSERT_EQ(settings->put_MarginTop(c.top), S_OK);
    const std::string path = folder_ / (std::string(c.name) + ".pdf");
    ASSERT_TRUE(ToFile(path, settings.Get()).successful);
    const auto sizes = PdfPageSizes(path);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width, c.pageWidth, 1);
    EXPECT_NEAR(sizes[0].height, c.pageHeight, 1);
    // The page's first word stands where the margins begin (the page has no
    // margins of its own).
    const auto box = PdfWordBox(path, "Marker");
    ASSERT_TRUE(box.has_value());
    // For the landscape case the word is expected at 0.5 * 72 = 36 points from the left and 2 * 72
    // = 144 from the top. The right and bottom margins keep their defaults, as nothing here
    // measures from those sides.
    EXPECT_NEAR(box->left, c.left * 72, 2);
    EXPECT_NEAR(box->top, c.top * 72, 6);
  }
}

TEST_F(Printing, OnlyTheSelectionOrThePagesAskedForArePrinted) {
  // The two forced breaks make three pages, with both paragraphs on the first; the selection and
  // the range below are chosen to cut this up differently.
  engine_->Serve({"/long.html",
                  "Long",
                  "<p id=\"first\">First paragraph</p><p id=\"second\">Second paragraph</p>"
                  "<div style=\"break-before:page\">Page two</div><div style=\"break-before:page\">Page three</div>",
                  {}});
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/long.html")));
  // The trailing 1 gives the script a known value, so an exception, which Evaluate returns as
  // "throws", fails here and not later as a puzzling PDF.
  ASSERT_EQ(Evaluate(webView_.Get(), "getSelection().selectAllChildren(document.getElementById('second')); 1"), "1");

  const auto selection = NewSettings();
  ASSERT_TRUE(selection);
  ASSERT_EQ(selection->put_ShouldPrintSelectionOnly(TRUE), S_OK);
  const std::string selected = folder_ / "selected.pdf";
  ASSERT_TRUE(ToFile(selected, selection.Get()).successful);
  const std::string text = PdfText(selected);
  EXPECT_NE(text.find("Second paragraph"), std::string::npos) << text;
  EXPECT_EQ(text.find("First paragraph"), std::string::npos) << text;
  EXPECT_EQ(text.find("Page two"), std::string::npos) << text;
  // The page on screen is as it was.
  EXPECT_EQ(Evaluate(webView_.Get(), "document.body.children.length"), "4");

  // Fresh settings, because the ones above would still print the selection only. The selection
  // itself is still in the page and must not matter now.
  const auto ranges = NewSettings();
  ASSERT_TRUE(ranges);
  ASSERT_EQ(ranges->put_PageRanges(u"2-3"), S_OK);
  const std::string ranged = folder_ / "ranged.pdf";
  ASSERT_TRUE(ToFile(ranged, ranges.Get()).successful);
  EXPECT_EQ(PdfPageSizes(ranged).size(), 2u);
  EXPECT_EQ(PdfText(ranged).find("First paragraph"), std::string::npos);
  EXPECT_NE(PdfText(ranged).find("Page three"), std::string::npos);
}

// A page of many pages from a long address (once a crash of the address
// check) prints whole.
TEST_F(Printing, ALongPagePrintsWhole) {
  // The address comes to about 123000 characters. The markup goes in unescaped, so it must stay
  // free of # and %, which would start a fragment or an escape.
  std::string html = "<title>Long</title>";
  for (int i = 0; i < 4000; ++i) html += "<p>Line " + std::to_string(i) + " of a long page</p>";
  html += "<p>The last line</p>";
  ASSERT_TRUE(NavigateAndWait("data:text/html," + html));
  const auto streamed = ToStream(nullptr);
  ASSERT_TRUE(streamed.has_value());
  const std::string copy = folder_ / "long.pdf";
  std::ofstream(copy, std::ios::binary) << *streamed;
  // The exact number of pages depends on fonts, so this is only a floor; the last line below shows
  // that the end was not cut off.
  EXPECT_GT(PdfPageSizes(copy).size(), 50u);
  EXPECT_NE(PdfText(copy).find("The last line"), std::string::npos);
}

// Printed again, the page comes whole each time, also once it has grown
// to many pages since (the size of the last PDF picks how it is fetched).
TEST_F(Printing, PrintingAgainGivesTheWholePageEachTime) {
  // Each round writes to the same two names, so from the second round on the print has to replace
  // a file that is already there.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string path = folder_ / "again.pdf";
    ASSERT_TRUE(ToFile(path, nullptr).successful);
    EXPECT_NE(PdfText(path).find("Marker words for printing"), std::string::npos);
    const auto streamed = ToStream(nullptr);
    ASSERT_TRUE(streamed.has_value());
    const std::string copy = folder_ / "again-streamed.pdf";
    std::ofstream(copy, std::ios::binary) << *streamed;
    EXPECT_NE(PdfText(copy).find("Marker words for printing"), std::string::npos);
  }
  // The canvas holds 1200 * 1200 * 4 = 5760000 random bytes. The last line is added after it, so
  // finding that text in the PDF shows that what follows the big image came through as well.
  ASSERT_EQ(Evaluate(webView_.Get(),
                     "for (let i = 0; i < 4000; i++) document.body.insertAdjacentHTML('beforeend', '<p>Line ' + i + "
                     "'</p>');"
                     // Noise, which no compression makes small: a PDF of megabytes.
                     "const c = document.createElement('canvas'); c.width = c.height = 1200;"
                     "const g = c.getContext('2d'), d = g.createImageData(1200, 1200);"
                     "for (let i = 0; i < d.data.length; i++) d.data[i] = Math.random() * 256;"
                     "g.putImageData(d, 0, 0); document.body.appendChild(c);"
                     "document.body.insertAdjacentHTML('beforeend', '<p>The last line</p>'); 1"),
            "1");
  // The first round follows a small PDF and the second a large one, so the grown page is printed
  // after either size.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string path = folder_ / "grown.pdf";
    ASSERT_TRUE(ToFile(path, nullptr).successful);
    EXPECT_GT(PdfPageSizes(path).size(), 50u);
    EXPECT_NE(PdfText(path).find("The last line"), std::string::npos);
  }
  // The three are again.pdf, again-streamed.pdf and grown.pdf.
  EXPECT_EQ(FolderEntries().size(), 3u) << "no temporary file left";
}

TEST_F(Printing, AFailureLeavesNoFile) {
  struct Case {
    const char* name;
    std::string path;
    double margin;  // inches on every side of a letter page
  };
  // Margins of 5 inches on both sides need 10 of the 8.5 inches of width. In the other cases the
  // margins fit and only the path is at fault.
  const Case cases[] = {
      {"margins wider than the paper", folder_ / "wide.pdf", 5},
      {"a folder that is not there", folder_ / "missing/page.pdf", 0.4},
      {"a folder where the file should be", folder_.path(), 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto settings = NewSettings();
    ASSERT_TRUE(settings);
    // The four setters share one signature, so pointers to them can go in one list. The call needs
    // the raw pointer from Get().
    for (auto put : {&ICoreWebView2PrintSettings::put_MarginLeft, &ICoreWebView2PrintSettings::put_MarginRight,
                     &ICoreWebView2PrintSettings::put_MarginTop, &ICoreWebView2PrintSettings::put_MarginBottom}) {
      ASSERT_EQ((settings.Get()->*put)(c.margin), S_OK);
    }
    const FileOutcome outcome = ToFile(c.path, settings.Get());
    // Tells a reported failure from a wait that ran out, which would leave successful false too.
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.successful);
    // Checked after each case, so the trace names the one that left something behind.
    EXPECT_TRUE(FolderEntries().empty());
  }
  // A stream that fails is no stream.
  const auto settings = NewSettings();
  // Left and right alone are enough: together they exceed the width of the default letter paper.
  ASSERT_EQ(settings->put_MarginLeft(5), S_OK);
  ASSERT_EQ(settings->put_MarginRight(5), S_OK);
  EXPECT_FALSE(ToStream(settings.Get()).has_value());
}

TEST_F(Printing, AHostileHeaderTitleIsShownAsText) {
  const auto settings = NewSettings();
  ASSERT_TRUE(settings);
  ASSERT_EQ(settings->put_ShouldPrintHeaderAndFooter(TRUE), S_OK);
  // Three things must survive literally: the tags, a span with the class that Chromium's header
  // templates fill with the page's address, and an entity that must not be decoded to a bare
  // ampersand.
  ASSERT_EQ(settings->put_HeaderTitle(u"<b>Bold</b><span class=\"url\"></span>&amp;"), S_OK);
  // Replaces the address in the footer, so that finding the page's address in the PDF can only
  // mean the span in the title was filled in.
  ASSERT_EQ(settings->put_FooterUri(u"<i>footer</i>"), S_OK);
  const std::string path = folder_ / "header.pdf";
  ASSERT_TRUE(ToFile(path, settings.Get()).successful);
  const std::string text = PdfText(path);
  EXPECT_NE(text.find("<b>Bold</b><span class=\"url\"></span>&amp;"), std::string::npos) << text;
  EXPECT_NE(text.find("<i>footer</i>"), std::string::npos) << text;
  // The page's own address shows nowhere: the markup did not become a field.
  EXPECT_EQ(text.find(engine_->Url("/print.html")), std::string::npos) << text;
  EXPECT_NE(text.find("Marker words for printing"), std::string::npos);
}

TEST_F(Printing, SettingsRefuseValuesOutsideTheirRange) {
  const auto settings = NewSettings();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->put_ScaleFactor(0.05), E_INVALIDARG);
  // NaN compares false with everything, so a check written as "below the minimum or above the
  // maximum" would let it through.
  EXPECT_EQ(settings->put_ScaleFactor(std::nan("")), E_INVALIDARG);
  EXPECT_EQ(settings->put_PageWidth(0), E_INVALIDARG);
  EXPECT_EQ(settings->put_MarginTop(-1), E_INVALIDARG);
  EXPECT_EQ(settings->put_PageRanges(u"3-1"), E_INVALIDARG);
  EXPECT_EQ(settings->put_PageRanges(u"a"), E_INVALIDARG);
  // Spaces after commas, single pages and a range with an open end are all accepted.
  EXPECT_EQ(settings->put_PageRanges(u"1-2, 4, 6-"), S_OK);
  // A long one is refused as a short one is.
  EXPECT_EQ(settings->put_PageRanges((u"1" + std::u16string(200000, u' ') + u"-2").c_str()), E_INVALIDARG);
  EXPECT_EQ(settings->put_PagesPerSide(3), E_INVALIDARG);
  EXPECT_EQ(settings->put_PagesPerSide(4), S_OK);
  EXPECT_EQ(settings->put_Copies(0), E_INVALIDARG);
  EXPECT_EQ(settings->put_Duplex(static_cast<COREWEBVIEW2_PRINT_DUPLEX>(7)), E_INVALIDARG);
  // The refused factors, 0.05 and NaN, must not have been stored: the default of 1 is still there.
  double scale = 0;
  EXPECT_EQ(settings->get_ScaleFactor(&scale), S_OK);
  EXPECT_EQ(scale, 1.0);
  // Here a value was accepted after a refused one, so 4 is expected and not 3.
  std::int32_t perSide = 0;
  EXPECT_EQ(settings->get_PagesPerSide(&perSide), S_OK);
  EXPECT_EQ(perSide, 4);
}

// The print dialog needs a display to show it on.
TEST_F(Printing, WithoutADisplayThereIsNoPrintDialog) {
  const auto view = webView_.As<ICoreWebView2_16>();
  EXPECT_EQ(view->ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_SYSTEM), HRESULT_FROM_WIN32(50));
  // An unknown kind gets a different error than a valid one does without a display, so the
  // argument has to be checked before the display.
  EXPECT_EQ(view->ShowPrintUI(static_cast<COREWEBVIEW2_PRINT_DIALOG_KIND>(5)), E_INVALIDARG);
}

// The page's pixels in its own colour.
TEST_F(Printing, AScreenshotShowsThePagesColour) {
  // Fixes the picture's size, which the checks on width, height and pixel positions below rely on.
  ASSERT_EQ(controller_->put_Bounds(RECT{0, 0, 320, 240}), S_OK);
  ComPtr<IStream> stream = runtime::CreateMemoryStream();
  bool done = false;
  HRESULT result = E_FAIL;
  ASSERT_EQ(webView_->CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG, stream.Get(),
                                     MakeHandler<ICoreWebView2CapturePreviewCompletedHandler>([&](HRESULT hr) {
                                       done = true;
                                       result = hr;
                                       return S_OK;
                                     }).Get()),
            S_OK);
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  ASSERT_EQ(result, S_OK);
  std::string png;
  // Writing and reading share one position, which stands at the end once the picture is written;
  // without going back the first Read would find nothing.
  stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
  char buffer[65536];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) png.append(buffer, got);
  // libpng's simplified interface wants a zeroed structure with the version set before the first
  // call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  // Must come after the header is read, which fills in the image's own format, and before the
  // buffer is sized, as PNG_IMAGE_SIZE depends on it: 320 * 240 * 3 = 230400 bytes.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without gaps, which the index arithmetic below assumes.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 240u);
  // Below the text, and in a corner: the page's background everywhere.
  for (const auto& [x, y] : {std::pair{160u, 200u}, std::pair{310u, 230u}}) {
    // Three bytes to a pixel, row by row from the top: the point 160, 200 starts at (200 * 320 +
    // 160) * 3 = 192480.
    const png_byte* pixel = &pixels[(y * image.width + x) * 3];
    EXPECT_EQ(pixel[0], 20);
    EXPECT_EQ(pixel[1], 160);
    EXPECT_EQ(pixel[2], 220);
  }
}

}  // namespace
}  // namespace conformance
