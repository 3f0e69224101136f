// Printing, PDF and screenshots through the back end and the fake engine:
// which print settings reach the engine, in which order and under which
// conditions; each operation's completion raised as the control's event;
// a PDF stream the handler reads during its event, empty when the engine
// failed; one stream per screenshot, and no picture from a failed one.

#include <string>
#include <vector>

#include "browser/models/print_settings.h"
#include "tests/unit/edge/edge_fixture.h"
#include "vcl/classes/memory_stream.h"
#include "vcl/pack/vuv_bitmap.h"

namespace edge_test {
namespace {

// Runs the control's print, PDF and screenshot operations against the fake engine and checks both
// sides of each. The engine's call log shows what was asked of it; the control's events, copied
// into the fixture's vectors, show what came back. Calls are checked straight after the operation,
// while completions need the message loop, so tests pump until a vector holds the expected number
// of entries and only then look at the values. Most operations in one test are started before
// pumping and are therefore pending together.
constexpr const char* kSettings = "ICoreWebView2PrintSettings::";

class Printing : public EdgeTest {
 protected:
  void SetUp() override {
    EdgeTest::SetUp();
    browser = StartedBrowser(NewForm());
    browser->OnPrinted = [this](TObject*, bool ok) { printed.push_back(ok); };
    browser->OnPrintedToPDF = [this](TObject*, bool ok) { printedToPdf.push_back(ok); };
    // This event has no success flag, so a failed PDF stream can only be told by its size of 0.
    browser->OnGetPrintPDFStream = [this](TObject*, TMemoryStream* stream) {
      // The content is copied while the event runs, so no test needs the stream object afterwards.
      // The explicit length keeps zero bytes inside the PDF data, where a plain C string would end
      // at the first one.
      streams.push_back({stream->GetSize(), stream->GetPosition(),
                         std::string(static_cast<const char*>(stream->Memory()), stream->GetSize())});
    };
    browser->OnCaptureScreenShot = [this](TObject*, TVuvBitmap* picture) {
      pictures.push_back({picture->GetWidth(), picture->GetHeight(), picture->GetEmpty()});
    };
    // Drops what starting the browser logged, so that counts such as 1u cover the test's own
    // calls. Tests that never clear the log themselves rely on this.
    engine.ClearCalls();
  }

  // "put_Name value" for each print-settings call, in order.
  std::vector<std::string> SettingsCalls() const {
    std::vector<std::string> calls;
    for (const fake_engine::Call& call : engine.Calls()) {
      // rfind with position 0 is a prefix test. The prefix ends in "::", so calls on an interface
      // whose name merely starts the same way do not match.
      if (call.name.rfind(kSettings, 0) != 0) continue;
      std::string text = call.name.substr(std::string(kSettings).size());
      // A call to put_Orientation with the argument "1" becomes "put_Orientation 1". An empty
      // argument still adds its blank, hence "put_HeaderTitle " in the expected lists.
      for (const std::string& arg : call.args) text += " " + arg;
      calls.push_back(text);
    }
    return calls;
  }

  struct Stream {
    std::int64_t size;
    std::int64_t position;
    std::string bytes;
  };
  struct Picture {
    int width;
    int height;
    bool empty;
  };

  TVuvWebBrowser* browser = nullptr;
  // One entry per event in order of arrival, so the size doubles as the condition to pump for.
  std::vector<bool> printed;
  std::vector<bool> printedToPdf;
  std::vector<Stream> streams;
  std::vector<Picture> pictures;
};

TEST_F(Printing, SettingsReachTheEngineInOrderAndOnlyWhenSet) {
  TVuvWebBrowserPrintSettings sized = browser->InitialPrintSettings();
  sized.Orientation = poLandscape;
  sized.ScaleFactor = 0.5;
  sized.PageWidth = 8;
  sized.PageHeight = 11;
  // Four different margins make a swapped pair visible: the engine must get top 2, left 1, bottom
  // 4, right 3, which is not the order of assignment here.
  sized.MarginLeft = 1;
  sized.MarginTop = 2;
  sized.MarginRight = 3;
  sized.MarginBottom = 4;
  sized.PrintBackgrounds = true;
  sized.PrintHeaderAndFooter = true;
  sized.HeaderTitle = u"Title";
  sized.FooterURI = u"http://footer/";
  TVuvWebBrowserPrintSettings unset = browser->InitialPrintSettings();
  // Both values are negative and must be left out altogether, so this case expects exactly the
  // calls of the initial settings.
  unset.ScaleFactor = -1.0;
  unset.PageWidth = -8;
  struct Case {
    const char* name;
    TVuvWebBrowserPrintSettings settings;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> initial = {"put_Orientation 0",
                                            "put_MarginTop 0",
                                            "put_MarginLeft 0",
                                            "put_MarginBottom 0",
                                            "put_MarginRight 0",
                                            "put_ShouldPrintBackgrounds false",
                                            "put_ShouldPrintSelectionOnly false",
                                            "put_ShouldPrintHeaderAndFooter false",
                                            "put_HeaderTitle ",
                                            "put_FooterUri "};
  const Case cases[] = {
      {"the initial settings: no scale and no page size", browser->InitialPrintSettings(), initial},
      {"a negative scale and width are not sent", unset, initial},
      {"every field set",
       sized,
       {"put_Orientation 1", "put_ScaleFactor 0.5", "put_PageWidth 8", "put_PageHeight 11", "put_MarginTop 2",
        "put_MarginLeft 1", "put_MarginBottom 4", "put_MarginRight 3", "put_ShouldPrintBackgrounds true",
        "put_ShouldPrintSelectionOnly false", "put_ShouldPrintHeaderAndFooter true", "put_HeaderTitle Title",
        "put_FooterUri http://footer/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing for each case keeps the counts below at 1 instead of growing with every pass.
    engine.ClearCalls();
    browser->Print(c.settings);
    // No message has run since Print, so the settings must have reached the engine within the call
    // itself.
    EXPECT_EQ(SettingsCalls(), c.calls);
    EXPECT_EQ(engine.CallCount("ICoreWebView2Environment6::CreatePrintSettings"), 1u);
    EXPECT_EQ(engine.CallCount("ICoreWebView2_16::Print"), 1u);
  }
  // The three prints were started without pumping in between, so all three completions are
  // collected here.
  ASSERT_TRUE(PumpUntil([&] { return printed.size() == 3; }));
  EXPECT_EQ(printed, (std::vector<bool>{true, true, true}));
}

TEST_F(Printing, EachOperationCallsItsEngineOperationAndRaisesItsEvent) {
  // Even unchanged initial settings send their calls, such as "put_Orientation 0", which is how
  // passing a record can be told from passing none.
  const TVuvWebBrowserPrintSettings settings = browser->InitialPrintSettings();
  const String file = cacheRoot + u"/page.pdf";
  struct Case {
    const char* name;
    std::function<void()> operation;
    const char* engineCall;
    // True for the overloads that take settings; only these may write to the engine's settings
    // object.
    bool withRecord;
  };
  const Case cases[] = {
      {"Print", [&] { browser->Print(); }, "ICoreWebView2_16::Print", false},
      {"Print with settings", [&] { browser->Print(settings); }, "ICoreWebView2_16::Print", true},
      {"PrintToPDF", [&] { browser->PrintToPDF(file); }, "ICoreWebView2_7::PrintToPdf", false},
      {"PrintToPDF with settings", [&] { browser->PrintToPDF(file, settings); }, "ICoreWebView2_7::PrintToPdf", true},
      {"PrintToPDFStream", [&] { browser->PrintToPDFStream(); }, "ICoreWebView2_16::PrintToPdfStream", false},
      {"PrintToPDFStream with settings", [&] { browser->PrintToPDFStream(settings); },
       "ICoreWebView2_16::PrintToPdfStream", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.ClearCalls();
    c.operation();
    EXPECT_EQ(engine.CallCount(c.engineCall), 1u);
    // The settings object is made in both variants, with or without a record.
    EXPECT_EQ(engine.CallCount("ICoreWebView2Environment6::CreatePrintSettings"), 1u);
    // Without a record the settings go as the engine made them.
    EXPECT_EQ(SettingsCalls().empty(), !c.withRecord);
  }
  // Six operations make two events of each of the three kinds.
  ASSERT_TRUE(PumpUntil([&] { return printed.size() == 2 && printedToPdf.size() == 2 && streams.size() == 2; }));
  EXPECT_EQ(printed, (std::vector<bool>{true, true}));
  EXPECT_EQ(printedToPdf, (std::vector<bool>{true, true}));
  for (const Stream& stream : streams) {
    // The handler gets the stream at its start and can read it without seeking.
    EXPECT_EQ(stream.position, 0);
    // "%PDF-" is the signature a PDF file begins with. On an empty string substr gives an empty
    // string, so the check fails without throwing.
    EXPECT_EQ(stream.bytes.substr(0, 5), "%PDF-");
    EXPECT_EQ(stream.size, static_cast<std::int64_t>(stream.bytes.size()));
  }
}

TEST_F(Printing, FailuresAreReportedAsFailuresAndAFailedStreamIsEmpty) {
  struct Case {
    const char* name;
    const char* engineCall;
    std::function<void()> operation;
  };
  const Case cases[] = {
      {"print", "ICoreWebView2_16::Print", [&] { browser->Print(); }},
      {"PDF file", "ICoreWebView2_7::PrintToPdf", [&] { browser->PrintToPDF(cacheRoot + u"/page.pdf"); }},
      {"PDF stream", "ICoreWebView2_16::PrintToPdfStream", [&] { browser->PrintToPDFStream(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The engine accepts the call and reports the error through its completion, which is why an
    // event still arrives. Once limits the failure to this case's operation.
    engine.FailCall(c.engineCall, E_FAIL, fake_engine::FailTimes::Once, fake_engine::FailWhen::InCompletion);
    c.operation();
  }
  // The stream event is raised after a failure too; waiting for it proves that the handler is not
  // left without an answer.
  ASSERT_TRUE(PumpUntil([&] { return printed.size() == 1 && printedToPdf.size() == 1 && streams.size() == 1; }));
  EXPECT_EQ(printed, std::vector<bool>{false});
  EXPECT_EQ(printedToPdf, std::vector<bool>{false});
  EXPECT_EQ(streams[0].size, 0);
  EXPECT_EQ(streams[0].position, 0);
}

TEST_F(Printing, NothingHappensWithoutTheEnginesInterfacesOrSettings) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  // The order matters: the second case lifts the failure set by the first, so that the refused
  // interface alone is what stops the operations.
  const Case cases[] = {
      {"no settings object", [&] { engine.FailCall("ICoreWebView2Environment6::CreatePrintSettings", E_FAIL); }},
      // An older engine; the settings object may be made, nothing is started.
      {"no ICoreWebView2_7",
       [&] {
         engine.StopFailing("ICoreWebView2Environment6::CreatePrintSettings");
         // Print and PrintToPDFStream must stop as well, although their engine calls belong to
         // ICoreWebView2_16.
         engine.FailQueryInterface(ICoreWebView2_7::IID);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    engine.ClearCalls();
    browser->Print();
    browser->PrintToPDF(cacheRoot + u"/page.pdf");
    browser->PrintToPDFStream(browser->InitialPrintSettings());
    // The counts are unsigned and cannot cancel out, so a sum of 0 means that none of the three
    // was called.
    EXPECT_EQ(engine.CallCount("ICoreWebView2_16::Print") + engine.CallCount("ICoreWebView2_7::PrintToPdf") +
                  engine.CallCount("ICoreWebView2_16::PrintToPdfStream"),
              0u);
    // There is no event to wait for, so whatever is queued is run; a wrongly raised event would
    // then be in the vectors before they are checked.
    PumpPending();
  }
  EXPECT_TRUE(printed.empty());
  EXPECT_TRUE(printedToPdf.empty());
  EXPECT_TRUE(streams.empty());
}

TEST_F(Printing, ShowPrintUIAsksForTheSystemsDialog) {
  browser->ShowPrintUI();
  // Asserted, not just expected, because the next line dereferences the last call.
  ASSERT_EQ(engine.CallCount("ICoreWebView2_16::ShowPrintUI"), 1u);
  // 1 is the system dialog in WebView2's print dialog kinds; 0 would be the browser's own preview.
  EXPECT_EQ(engine.LastCall("ICoreWebView2_16::ShowPrintUI")->args, std::vector<std::string>{"1"});
}

TEST_F(Printing, EachScreenshotHasItsOwnStream) {
  // Two at once: each completion reads the picture of its own capture.
  browser->CaptureScreenShot();
  // Started before any message is pumped, so the first capture is still pending.
  browser->CaptureScreenShot();
  ASSERT_EQ(engine.CallCount("ICoreWebView2::CapturePreview"), 2u);
  for (const fake_engine::Call& call : engine.CallsNamed("ICoreWebView2::CapturePreview")) {
    EXPECT_EQ(call.args.at(0), "0");  // PNG
  }
  ASSERT_TRUE(PumpUntil([&] { return pictures.size() == 2; }));
  for (const Picture& picture : pictures) {
    EXPECT_FALSE(picture.empty);
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(picture.height, 1);
  }
}

TEST_F(Printing, AFailedScreenshotShowsNoPicture) {
  engine.FailCall("ICoreWebView2::CapturePreview", E_FAIL, fake_engine::FailTimes::Once,
                  fake_engine::FailWhen::InCompletion);
  browser->CaptureScreenShot();
  // A failed capture raises the event as well, with an empty picture in place of an error.
  ASSERT_TRUE(PumpUntil([&] { return pictures.size() == 1; }));
  EXPECT_TRUE(pictures[0].empty);
  // The next one works again.
  browser->CaptureScreenShot();
  ASSERT_TRUE(PumpUntil([&] { return pictures.size() == 2; }));
  EXPECT_FALSE(pictures[1].empty);
}

}  // namespace
}  // namespace edge_test
