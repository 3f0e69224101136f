/*
 * Carries page layout and content choices for a print job from host to engine. The host sets them
 * through the put_ methods and passes the object to Print, PrintToPdf or PrintToPdfStream, where
 * null selects the engine's defaults.
 */
#pragma once
// Settings for printing and PDF output. Lengths are in inches.

#include "engine/public/types.h"

struct ICoreWebView2PrintSettings : IUnknown {
  static constexpr GUID IID = "{6EC3A9F2-ECE9-4373-A6A9-57571E24D9E2}"_guid;
  using Inherited = IUnknown;

  // Callers reach these methods by vtable slot, so reordering or inserting one breaks hosts
  // already built.
  virtual HRESULT get_Orientation(COREWEBVIEW2_PRINT_ORIENTATION* orientation) = 0;
  virtual HRESULT put_Orientation(COREWEBVIEW2_PRINT_ORIENTATION orientation) = 0;
  virtual HRESULT get_ScaleFactor(double* scaleFactor) = 0;
  // A ratio, not a length: 1.0 is full size, 0.5 half.
  virtual HRESULT put_ScaleFactor(double scaleFactor) = 0;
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
  // TRUE arrives as -1, so an implementation has to test for non-zero, not compare with 1.
  virtual HRESULT put_ShouldPrintBackgrounds(BOOL shouldPrintBackgrounds) = 0;
  virtual HRESULT get_ShouldPrintSelectionOnly(BOOL* shouldPrintSelectionOnly) = 0;
  virtual HRESULT put_ShouldPrintSelectionOnly(BOOL shouldPrintSelectionOnly) = 0;
  virtual HRESULT get_ShouldPrintHeaderAndFooter(BOOL* shouldPrintHeaderAndFooter) = 0;
  virtual HRESULT put_ShouldPrintHeaderAndFooter(BOOL shouldPrintHeaderAndFooter) = 0;
  virtual HRESULT get_HeaderTitle(LPWSTR* headerTitle) = 0;
  // The argument is borrowed for the call only, so an implementation that keeps the title must
  // copy it.
  virtual HRESULT put_HeaderTitle(LPCWSTR headerTitle) = 0;
  virtual HRESULT get_FooterUri(LPWSTR* footerUri) = 0;
  virtual HRESULT put_FooterUri(LPCWSTR footerUri) = 0;
};
