// Printing and PDF output: the engine's operations started with a
// completion object per call, their results raised as the control's events.

#include "browser/contract/web_browser_delegate.h"
#include "browser/models/print_settings.h"
#include "edge/sinks/print_sinks.h"
#include "edge/win_web_browser.h"
#include "vcl/classes/memory_stream.h"
#include "vcl/classes/stream_adapter.h"

// Prints the current page or turns it into a PDF, as a file or as a stream. The public methods
// pass either a settings record or null to a private counterpart, which goes through
// StartPrinting: it checks for the needed view interface, has CreatePrintSettings build the
// engine's settings object and starts the operation with a new completion sink. The operations are
// asynchronous, and their results come back through the Handle methods, which raise the control's
// events. A null record leaves the engine's default settings as they are, while an environment
// without the needed interface gives no settings and so no printing.
ComPtr<ICoreWebView2PrintSettings> TVuvWinWebBrowser::CreatePrintSettings(
    const TVuvWebBrowserPrintSettings* APrintSettings) {
  const auto environment = FWebBrowserEnvironment.As<ICoreWebView2Environment6>();
  if (!environment) return {};
  ComPtr<ICoreWebView2PrintSettings> settings;
  if (FAILED(environment->CreatePrintSettings(settings.ReleaseAndGetAddressOf())) || !settings) return {};
  if (!APrintSettings) return settings;
  const TVuvWebBrowserPrintSettings& record = *APrintSettings;
  // Sizes and margins are the engine's unit already: sent as they are.
  settings->put_Orientation(static_cast<COREWEBVIEW2_PRINT_ORIENTATION>(record.Orientation));
  // Zero or less means not set for the scale and the page size, and the engine's default stays.
  // The margins have no such test: a margin of 0 is sent as 0.
  if (record.ScaleFactor > 0) settings->put_ScaleFactor(record.ScaleFactor);
  if (record.PageWidth > 0) settings->put_PageWidth(static_cast<double>(record.PageWidth));
  if (record.PageHeight > 0) settings->put_PageHeight(static_cast<double>(record.PageHeight));
  settings->put_MarginTop(static_cast<double>(record.MarginTop));
  settings->put_MarginLeft(static_cast<double>(record.MarginLeft));
  settings->put_MarginBottom(static_cast<double>(record.MarginBottom));
  settings->put_MarginRight(static_cast<double>(record.MarginRight));
  settings->put_ShouldPrintBackgrounds(record.PrintBackgrounds ? TRUE : FALSE);
  settings->put_ShouldPrintSelectionOnly(record.PrintSelectionOnly ? TRUE : FALSE);
  settings->put_ShouldPrintHeaderAndFooter(record.PrintHeaderAndFooter ? TRUE : FALSE);
  settings->put_HeaderTitle(record.HeaderTitle.c_str());
  settings->put_FooterUri(record.FooterURI.c_str());
  return settings;
}

namespace {

// Starts the operation when the view has the operation's interface and a
// settings object is made; else nothing happens and no event follows.
template <class View, class Sink, class MakeSettings, class Start>
void StartPrinting(ICoreWebView2* webView, const TVuvWinWebBrowserLink& link, MakeSettings makeSettings, Start start) {
  // The interface decides what an older engine can do: printing and the PDF stream need
  // ICoreWebView2_16, while the PDF file needs only ICoreWebView2_7.
  const auto view = ComPtr<ICoreWebView2>(webView).As<View>();
  if (!view) return;
  // Made only after the view was found, so an engine that lacks the operation creates no settings
  // object.
  const ComPtr<ICoreWebView2PrintSettings> settings = makeSettings();
  if (!settings) return;
  // Held here until the start call has returned; after that the sink lives on the reference the
  // engine took for the pending operation.
  const ComPtr<Sink> sink(new Sink(link));
  start(view.Get(), settings.Get(), sink.Get());
}

}  // namespace

void TVuvWinWebBrowser::ShowPrintUI() {
  // The system's dialog, never the engine's own preview.
  if (const auto view = FWebBrowserWebView2.As<ICoreWebView2_16>())
    view->ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_SYSTEM);
}

void TVuvWinWebBrowser::Print() { PrintWith(nullptr); }
void TVuvWinWebBrowser::Print(const TVuvWebBrowserPrintSettings& APrintSettings) { PrintWith(&APrintSettings); }
void TVuvWinWebBrowser::PrintToPDFStream() { PrintToPDFStreamWith(nullptr); }
void TVuvWinWebBrowser::PrintToPDFStream(const TVuvWebBrowserPrintSettings& APrintSettings) {
  PrintToPDFStreamWith(&APrintSettings);
}
void TVuvWinWebBrowser::PrintToPDF(const String& AFileName) { PrintToPDFWith(AFileName, nullptr); }
void TVuvWinWebBrowser::PrintToPDF(const String& AFileName, const TVuvWebBrowserPrintSettings& APrintSettings) {
  PrintToPDFWith(AFileName, &APrintSettings);
}

void TVuvWinWebBrowser::PrintWith(const TVuvWebBrowserPrintSettings* APrintSettings) {
  StartPrinting<ICoreWebView2_16, TCoreWebView2PrintCompletedHandler>(
      FWebBrowserWebView2.Get(), FLink, [&] { return CreatePrintSettings(APrintSettings); },
      [](ICoreWebView2_16* view, ICoreWebView2PrintSettings* settings, TCoreWebView2PrintCompletedHandler* sink) {
        view->Print(settings, sink);
      });
}

void TVuvWinWebBrowser::PrintToPDFStreamWith(const TVuvWebBrowserPrintSettings* APrintSettings) {
  StartPrinting<ICoreWebView2_16, TCoreWebView2PrintToPdfStreamCompletedHandler>(
      FWebBrowserWebView2.Get(), FLink, [&] { return CreatePrintSettings(APrintSettings); },
      [](ICoreWebView2_16* view, ICoreWebView2PrintSettings* settings,
         TCoreWebView2PrintToPdfStreamCompletedHandler* sink) { view->PrintToPdfStream(settings, sink); });
}

void TVuvWinWebBrowser::PrintToPDFWith(const String& AFileName, const TVuvWebBrowserPrintSettings* APrintSettings) {
  StartPrinting<ICoreWebView2_7, TCoreWebView2PrintToPdfCompletedHandler>(
      FWebBrowserWebView2.Get(), FLink, [&] { return CreatePrintSettings(APrintSettings); },
      [&](ICoreWebView2_7* view, ICoreWebView2PrintSettings* settings, TCoreWebView2PrintToPdfCompletedHandler* sink) {
        view->PrintToPdf(AFileName.c_str(), settings, sink);
      });
}

HRESULT TVuvWinWebBrowser::HandlePrintCompleted(HRESULT errorCode, COREWEBVIEW2_PRINT_STATUS printStatus) {
  // The host learns only whether printing succeeded: any other status, such as an unavailable
  // printer, arrives as false.
  if (auto* control = Delegate()) control->DoPrinted(printStatus == COREWEBVIEW2_PRINT_STATUS_SUCCEEDED);
  return errorCode;
}

HRESULT TVuvWinWebBrowser::HandlePrintToPdfCompleted(HRESULT errorCode, BOOL isSuccessful) {
  if (auto* control = Delegate()) control->DoPrintedToPDF(isSuccessful != FALSE);
  return errorCode;
}

// Copies the engine's PDF into a local memory stream and hands that to the host. The stream ends
// with this method, so a handler that wants the data later must copy it during the event. After a
// failed print the event is raised as well, with an empty stream.
HRESULT TVuvWinWebBrowser::HandlePrintToPdfStreamCompleted(HRESULT errorCode, IStream* pdfStream) {
  TMemoryStream stream;
  if (pdfStream && errorCode == S_OK) {
    // The adapter only refers to the stream, which is a local object and must not be freed through
    // it.
    const ComPtr<IStream> adapter(new TStreamAdapter(&stream, soReference));
    STATSTG stat{};
    ULARGE_INTEGER copied{};
    // A stream that cannot be read whole is no PDF: the handler gets none
    // rather than part of one.
    if (FAILED(pdfStream->Stat(&stat, STATFLAG_NONAME)) ||
        FAILED(pdfStream->CopyTo(adapter.Get(), stat.cbSize, nullptr, &copied)) ||
        copied.QuadPart != stat.cbSize.QuadPart) {
      stream.Clear();
    }
    // Copying leaves the position at the end, where a handler would read nothing.
    stream.SetPosition(0);
  }
  if (auto* control = Delegate()) control->DoGetPrintPDFStream(&stream);
  return errorCode;
}
