#pragma once
// Optional back-end interface: printing and PDF output. Results arrive later
// through the control's DoPrinted, DoPrintedToPDF and DoGetPrintPDFStream.

#include "browser/contract/forward.h"
#include "runtime/com/unknown.h"
#include "runtime/text/ustring.h"

struct IVuvCustomWebBrowserPrint : IInterface {
  static constexpr GUID IID = "{8C4A1B85-CC31-4A4D-9334-6D76DBAC569C}"_guid;
  using Inherited = IInterface;

  virtual void ShowPrintUI() = 0;
  virtual void Print() = 0;
  virtual void Print(const TVuvWebBrowserPrintSettings& APrintSettings) = 0;
  virtual void PrintToPDFStream(const TVuvWebBrowserPrintSettings& APrintSettings) = 0;
  virtual void PrintToPDFStream() = 0;
  virtual void PrintToPDF(const String& AFileName, const TVuvWebBrowserPrintSettings& APrintSettings) = 0;
  virtual void PrintToPDF(const String& AFileName) = 0;
};
