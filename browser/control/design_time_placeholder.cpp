// What the control shows in the form designer instead of a page.

#include <algorithm>
#include <vector>

#include "browser/control/custom_web_browser.h"
#include "browser/control/engine_messages.h"
#include "vcl/graphics/bitmap.h"

namespace {

constexpr char16_t kDesignTimeCaption[] = u"Selectable/Draggable area (only active at designtime)";

void SetPlaceholderFont(TCanvas* ACanvas) {
  ACanvas->GetFont()->SetSize(12);
  ACanvas->GetFont()->SetName(u"Montserrat");
}

// One line, clipped to ABounds; the brush fills only the text's own cell, so
// lines drawn one after another keep each other.
void DrawLine(TCanvas* ACanvas, const RECT& ABounds, int X, int Y, const String& AText) {
  const TSize extent = ACanvas->TextExtent(AText);
  const RECT cell{std::max<LONG>(ABounds.left, X), std::max<LONG>(ABounds.top, Y),
                  std::min<LONG>(ABounds.right, X + extent.cx), std::min<LONG>(ABounds.bottom, Y + extent.cy)};
  if (cell.left >= cell.right || cell.top >= cell.bottom) return;
  ACanvas->TextRect(cell, X, Y, AText);
}

// Breaks AText at spaces into lines no wider than AWidth; a word wider than
// that keeps a line of its own and runs over.
std::vector<String> WrapWords(const TCanvas* ACanvas, const String& AText, int AWidth) {
  std::vector<String> lines;
  String line;
  std::size_t at = 0;
  while (at < AText.size()) {
    const std::size_t end = std::min(AText.find(u' ', at), AText.size());
    const String word = AText.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    const String candidate = line.empty() ? word : line + u' ' + word;
    if (!line.empty() && ACanvas->TextWidth(candidate) > AWidth) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Word-wrapped text, each line centred, the block centred vertically in ABounds.
void DrawCentredWrapped(TCanvas* ACanvas, const RECT& ABounds, const String& AText) {
  const std::vector<String> lines = WrapWords(ACanvas, AText, ABounds.right - ABounds.left);
  std::vector<TSize> extents;
  int total = 0;
  for (const String& line : lines) {
    extents.push_back(ACanvas->TextExtent(line));
    total += extents.back().cy;
  }
  int y = ABounds.top + (ABounds.bottom - ABounds.top - total) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int x = ABounds.left + (ABounds.right - ABounds.left - extents[i].cx) / 2;
    DrawLine(ACanvas, ABounds, x, y, lines[i]);
    y += extents[i].cy;
  }
}

// One line at the leading edge, centred vertically in ABounds.
void DrawLeadingSingleLine(TCanvas* ACanvas, const RECT& ABounds, const String& AText) {
  const TSize extent = ACanvas->TextExtent(AText);
  const int y = ABounds.top + (ABounds.bottom - ABounds.top - extent.cy) / 2;
  DrawLine(ACanvas, ABounds, ABounds.left, y, AText);
}

}  // namespace

int TVuvCustomWebBrowser::DesignTimeCaptionHeight() {
  TBitmap bitmap(1, 1);
  TCanvas* canvas = bitmap.GetCanvas();
  SetPlaceholderFont(canvas);
  return canvas->TextHeight(kDesignTimeCaption);
}

TCanvas* TVuvCustomWebBrowser::GetCanvas() {
  if (!FPaintBitmap) FPaintBitmap = std::make_shared<TBitmap>();
  return FPaintBitmap->GetCanvas();
}

void TVuvCustomWebBrowser::PaintDesignTime() {
  TCanvas* canvas = GetCanvas();
  if (FPaintBitmap->GetWidth() != GetWidth() || FPaintBitmap->GetHeight() != GetHeight())
    FPaintBitmap->SetSize(std::max(GetWidth(), 0), std::max(GetHeight(), 0));
  TVuvCustomControl::PaintDesignTime();
  SetPlaceholderFont(canvas);

  String caption;
  if (EngineLoaderLoaded && EngineLoaderLoaded()) {
    caption = kDesignTimeCaption;
  } else {
    DrawCentredWrapped(canvas, RECT{0, 0, GetWidth(), GetHeight()}, kMessageLoaderMissing);
  }
  const int h = canvas->TextHeight(caption);
  const int s = ScalePaintValue(5);
  DrawLeadingSingleLine(canvas, RECT{s, s, GetWidth() - s, s + h}, caption);
}
