#pragma once
// Settings of a print or PDF request. The starting values are the control's
// initial print settings: they leave scale and page size to the engine and
// ask for zero margins.

#include <cstdint>

#include "runtime/text/ustring.h"

enum class TVuvWebBrowserPrintOrientation : int { poPortrait, poLandscape };
using enum TVuvWebBrowserPrintOrientation;

struct TVuvWebBrowserPrintSettings {
  TVuvWebBrowserPrintOrientation Orientation = poPortrait;
  // Sent only when greater than 0.
  double ScaleFactor = 0;
  // Page size and margins are whole inches, passed to the engine unconverted;
  // width and height are sent only when greater than 0.
  std::int32_t PageWidth = 0;
  std::int32_t PageHeight = 0;
  std::int32_t MarginLeft = 0;
  std::int32_t MarginTop = 0;
  std::int32_t MarginRight = 0;
  std::int32_t MarginBottom = 0;
  bool PrintBackgrounds = false;
  bool PrintSelectionOnly = false;
  bool PrintHeaderAndFooter = false;
  String HeaderTitle;
  String FooterURI;
};
