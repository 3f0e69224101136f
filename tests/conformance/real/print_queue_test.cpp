// Printing to a printer on the real engine: the page's PDF goes to a queue
// of a printing service the test runs itself, and the printer's output holds
// the page's text. A printer that is stopped or not there, or no printing
// service at all, is "printer unavailable", never success.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/conformance/cases/engine_fixture.h"
#include "tests/support/pdf_check.h"
#include "tests/support/private_cups.h"

namespace conformance {
namespace {

// Gives each test a private CUPS server and a loaded page. A test builds settings, calls Print for
// the status and, on success, waits with OutputArrives before it reads the printer's output.
// CUPS_SERVER belongs to the whole process, so SetUp keeps the value it replaces for TearDown.
class PrintQueue : public EngineConformance {
 protected:
  void SetUp() override {
    if (!test_support::PrivateCups::Installed()) {
      GTEST_SKIP() << "cupsd is not installed (scripts/setup-debian.sh installs cups-daemon)";
    }
    ASSERT_TRUE(cups_.Start()) << cups_.errorLog();
    // The engine is in this process: its printing service is the test's.
    if (const char* before = std::getenv("CUPS_SERVER")) previousServer_ = before;
    // setenv may invalidate the string getenv returned, so the copy above comes first. The
    // variable has to be set before the base's SetUp, so that what it starts finds the private
    // socket.
    setenv("CUPS_SERVER", cups_.socket().c_str(), 1);
    EngineConformance::SetUp();
    if (HasFatalFailure()) return;
    engine_->Serve({"/printed.html", "Queue page", "<p>Words sent to the printer</p>", {}});
    ASSERT_TRUE(NavigateAndWait(engine_->Url("/printed.html")));
  }

  void TearDown() override {
    // The engine goes first, while its printing service still runs.
    EngineConformance::TearDown();
    if (previousServer_) {
      setenv("CUPS_SERVER", previousServer_->c_str(), 1);
    } else {
      unsetenv("CUPS_SERVER");
    }
    cups_.Stop();
  }

  ComPtr<ICoreWebView2PrintSettings2> Settings(const char16_t* printer) {
    ComPtr<ICoreWebView2PrintSettings> settings;
    const auto environment = engine_->Environment().As<ICoreWebView2Environment6>();
    if (!environment || FAILED(environment->CreatePrintSettings(settings.ReleaseAndGetAddressOf()))) return {};
    const auto more = settings.As<ICoreWebView2PrintSettings2>();
    if (more) more->put_PrinterName(printer);
    return more;
  }

  // The print status, or -1 when no completion came.
  int Print(ICoreWebView2PrintSettings* settings) {
    // Shared with the handler, which may still run after the wait has given up and Print has
    // returned. The statuses start at 0, so -1 can stand for none yet.
    auto status = std::make_shared<int>(-1);
    const auto view = webView_.As<ICoreWebView2_16>();
    EXPECT_EQ(
        view->Print(
            settings,
            MakeHandler<ICoreWebView2PrintCompletedHandler>([status](HRESULT, COREWEBVIEW2_PRINT_STATUS printStatus) {
              *status = printStatus;
              return S_OK;
            }).Get()),
        S_OK);
    EXPECT_TRUE(PumpUntil([&] { return *status >= 0; }, std::chrono::seconds(30)));
    return *status;
  }

  // A successful status is not taken as proof that the file is there, so the output is awaited on
  // its own.
  bool OutputArrives() {
    return PumpUntil([&] { return std::filesystem::exists(cups_.output()); }, std::chrono::seconds(30));
  }

  test_support::PrivateCups cups_;
  // Holds a value only if the variable was set before; an empty string counts as set.
  std::optional<std::string> previousServer_;
};

TEST_F(PrintQueue, TheDefaultPrinterPrintsThePage) {
  EXPECT_EQ(Print(nullptr), COREWEBVIEW2_PRINT_STATUS_SUCCEEDED);
  ASSERT_TRUE(OutputArrives()) << cups_.errorLog();
  EXPECT_NE(test_support::PdfText(cups_.output()).find("Words sent to the printer"), std::string::npos);
}

TEST_F(PrintQueue, ANamedPrinterGetsThePageAsTheSettingsLayItOut) {
  const auto settings = Settings(u"pdf");
  ASSERT_TRUE(settings);
  ASSERT_EQ(settings->put_Orientation(COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE), S_OK);
  // Copies must not show up as repeated pages: two are asked for and one page is expected below.
  ASSERT_EQ(settings->put_Copies(2), S_OK);
  EXPECT_EQ(Print(settings.Get()), COREWEBVIEW2_PRINT_STATUS_SUCCEEDED);
  ASSERT_TRUE(OutputArrives()) << cups_.errorLog();
  const auto sizes = test_support::PdfPageSizes(cups_.output());
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_GT(sizes[0].width, sizes[0].height);
}

TEST_F(PrintQueue, WithoutAPrinterThePrinterIsUnavailable) {
  struct Case {
    const char* name;
    const char16_t* printer;
    bool serviceRuns;
  };
  const Case cases[] = {
      {"a stopped printer", u"stopped", true},
      {"a printer that is not there", u"nowhere", true},
      {"no printing service", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing starts the server again, so the case without it must stay last.
    if (!c.serviceRuns) cups_.Stop();
    const auto settings = Settings(c.printer);
    ASSERT_TRUE(settings);
    EXPECT_EQ(Print(settings.Get()), COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE);
  }
  EXPECT_FALSE(std::filesystem::exists(cups_.output()));
}

}  // namespace
}  // namespace conformance
