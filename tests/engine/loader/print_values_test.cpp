// Print settings the engine reads from a settings object it did not make:
// every value is asked for through the interfaces, text ones too.

#include <gtest/gtest.h>

#include "engine/loader/print_settings.h"
#include "runtime/com/task_memory.h"
#include "tests/support/fake_engine/engine.h"

namespace {

// The settings come from the fake engine, so the reader can rely only on the COM interfaces. Each
// text it gets that way is task memory it must free.
TEST(PrintValues, SomeoneElsesSettingsAreReadWithTheirTextsAndLeakNothing) {
  fake_engine::Engine engine;
  auto environment = engine.MakeEnvironment();
  ComPtr<ICoreWebView2PrintSettings> settings;
  ASSERT_EQ(environment->CreatePrintSettings(settings.ReleaseAndGetAddressOf()), S_OK);
  // Page ranges, printer name and copies belong to the second interface, so the reader has to
  // query for it as well.
  ComPtr<ICoreWebView2PrintSettings2> more = settings.As<ICoreWebView2PrintSettings2>();
  ASSERT_TRUE(more);
  ASSERT_EQ(settings->put_HeaderTitle(u"The title"), S_OK);
  ASSERT_EQ(settings->put_FooterUri(u"https://example.test/footer"), S_OK);
  ASSERT_EQ(more->put_PageRanges(u"1-2, 4"), S_OK);
  ASSERT_EQ(more->put_PrinterName(u"Office"), S_OK);
  ASSERT_EQ(more->put_Copies(3), S_OK);
  // Counted after the setters have run, so texts the settings object may hold are in the baseline
  // and only what the reader leaves behind can change it.
  const long outstanding = runtime::CoTaskMemOutstanding();

  engine::loader::PrintValues values;
  ASSERT_EQ(engine::loader::ReadPrintValues(settings.Get(), &values), S_OK);
  EXPECT_EQ(values.headerTitle, "The title");
  EXPECT_EQ(values.footerUri, "https://example.test/footer");
  EXPECT_EQ(values.pageRanges, "1-2, 4");
  EXPECT_EQ(values.printerName, "Office");
  EXPECT_EQ(values.copies, 3);
  EXPECT_EQ(runtime::CoTaskMemOutstanding(), outstanding) << "a getter's text was not freed";
}

}  // namespace
