/*
 * Draws lines, rectangles, graphics and text onto the pixel view that Surface supplies, with the
 * canvas's own pen, brush and font. The drawing methods return early on an empty surface and
 * otherwise put their pixel writes between Changing and Changed, so listeners hear before and
 * after. Sums of coordinates are made in 64 bits and brought back to a RECT at the end, which
 * keeps far-away positions from overflowing.
 */
#include "vcl/graphics/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "vcl/graphics/graphic.h"
#include "vcl/graphics/pixel_ops.h"

VUV_REGISTER_CLASS(TCanvas) {}

namespace {

// Covers the whole LONG range, so intersecting with it in DrawText leaves just the surface.
constexpr RECT kNoClip{std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::min(),
                       std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max()};

// Pen widths beyond any surface only risk overflow.
constexpr int kMaxPenWidth = MaxGraphicSide;

// A width of zero or less still draws one pixel.
int PenWidth(const TPen& pen) { return std::clamp(pen.GetWidth(), 1, kMaxPenWidth); }

}  // namespace

TCanvas::TCanvas() : FFont(std::make_unique<TFont>()), FBrush(std::make_unique<TBrush>()), FPen(std::make_unique<TPen>()) {}

TCanvas::~TCanvas() = default;

void TCanvas::Changing() {
  if (Assigned(OnChanging)) OnChanging(this);
}

void TCanvas::Changed() {
  if (Assigned(OnChange)) OnChange(this);
}

RECT TCanvas::SurfaceRect() const {
  const TPixelView surface = Surface();
  return {0, 0, surface.Width, surface.Height};
}

void TCanvas::LineTo(int X, int Y) {
  const POINT from = FPenPos;
  // The pen moves before the early returns, so a clear pen or an empty surface still changes where
  // the next line starts.
  FPenPos = {X, Y};
  if (FPen->GetStyle() == psClear) return;
  const TPixelView surface = Surface();
  const std::int64_t dx = std::int64_t{X} - from.x;
  const std::int64_t dy = std::int64_t{Y} - from.y;
  const std::int64_t steps = std::max(std::abs(dx), std::abs(dy));
  if (surface.Empty() || steps == 0) return;
  Changing();
  const TRGBQuad ink = ColorToQuad(FPen->GetColor());
  const int width = PenWidth(*FPen);
  // An even width puts its extra pixel to the right and below: width 4 covers 1 pixel before the
  // point and 2 after it.
  const int before = (width - 1) / 2;
  // One pixel per step along the longer axis, the end point left out as the
  // platform does. Only the steps whose long-axis coordinate can touch the
  // surface are walked, so a line with far-away ends costs no more than one
  // across the surface.
  const bool alongX = std::abs(dx) >= std::abs(dy);
  const std::int64_t start = alongX ? from.x : from.y;
  const std::int64_t direction = (alongX ? dx : dy) < 0 ? -1 : 1;
  // The margin of one pen width keeps points just outside the surface whose square may still reach
  // into it.
  const std::int64_t low = -width;
  const std::int64_t high = std::int64_t{alongX ? surface.Width : surface.Height} + width;
  std::int64_t first = 0;
  std::int64_t last = steps;  // exclusive
  // Step i lies at start + i * direction, solved here for the range low to high. From x = -1000 to
  // 1000 with width 1 on a surface 100 wide, low is -1 and high 101, so only steps 999 to 1100 of
  // 2000 run. A line wholly off to one side gets an empty range.
  if (direction > 0) {
    first = std::max(first, low - start);
    last = std::min(last, high - start);
  } else {
    first = std::max(first, start - high);
    last = std::min(last, start - low);
  }
  for (std::int64_t i = first; i < last; ++i) {
    // Computed from i, not accumulated, so skipped steps do not shift the rest. From (0, 0) to (4,
    // 2) this gives (0, 0), (1, 1), (2, 1) and (3, 2).
    const double along = static_cast<double>(i) / static_cast<double>(steps);
    const auto x = static_cast<std::int64_t>(std::floor(from.x + along * static_cast<double>(dx) + 0.5));
    const auto y = static_cast<std::int64_t>(std::floor(from.y + along * static_cast<double>(dy) + 0.5));
    if (x < low || y < low || x > surface.Width + width || y > surface.Height + width) continue;
    FillPixels(surface, WideRect(x - before, y - before, x - before + width, y - before + width), ink, kNoClip);
  }
  Changed();
}

void TCanvas::FillRect(const RECT& Rect) {
  if (FBrush->GetStyle() == bsClear) return;
  const TPixelView surface = Surface();
  if (surface.Empty()) return;
  Changing();
  FillPixels(surface, Rect, ColorToQuad(FBrush->GetColor()), kNoClip);
  Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  const TPixelView surface = Surface();
  if (surface.Empty()) return;
  const std::int64_t left = std::min(X1, X2);
  const std::int64_t top = std::min(Y1, Y2);
  const std::int64_t right = std::max(X1, X2);
  const std::int64_t bottom = std::max(Y1, Y2);
  const bool fill = FBrush->GetStyle() != bsClear;
  const TRGBQuad paint = ColorToQuad(FBrush->GetColor());
  Changing();
  if (FPen->GetStyle() == psClear) {
    // Right and bottom are exclusive, and without a pen the fill loses one more column and row: 0,
    // 0, 10, 10 paints 9 by 9 pixels.
    if (fill) FillPixels(surface, WideRect(left, top, right - 1, bottom - 1), paint, kNoClip);
  } else {
    const std::int64_t w = PenWidth(*FPen);
    const TRGBQuad ink = ColorToQuad(FPen->GetColor());
    if (fill) FillPixels(surface, WideRect(left + w, top + w, right - w, bottom - w), paint, kNoClip);
    FillPixels(surface, WideRect(left, top, right, top + w), ink, kNoClip);
    FillPixels(surface, WideRect(left, bottom - w, right, bottom), ink, kNoClip);
    FillPixels(surface, WideRect(left, top, left + w, bottom), ink, kNoClip);
    FillPixels(surface, WideRect(right - w, top, right, bottom), ink, kNoClip);
  }
  Changed();
}

TColor TCanvas::GetPixels(int X, int Y) const {
  const TPixelView surface = Surface();
  if (surface.Empty() || X < 0 || Y < 0 || X >= surface.Width || Y >= surface.Height) return CLR_INVALID;
  return QuadToColor(surface.Row(Y)[X]);
}

void TCanvas::SetPixels(int X, int Y, TColor Color) {
  const TPixelView surface = Surface();
  if (surface.Empty() || X < 0 || Y < 0 || X >= surface.Width || Y >= surface.Height) return;
  Changing();
  surface.Row(Y)[X] = ColorToQuad(Color);
  Changed();
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  // Needed although DrawGraphic checks too, because the size is read first.
  if (!Graphic) return;
  DrawGraphic(WideRect(X, Y, std::int64_t{X} + Graphic->GetWidth(), std::int64_t{Y} + Graphic->GetHeight()), Graphic);
}

void TCanvas::StretchDraw(const RECT& Rect, TGraphic* Graphic) { DrawGraphic(Rect, Graphic); }

void TCanvas::DrawGraphic(const RECT& Rect, TGraphic* Graphic) {
  if (!Graphic || Graphic->GetEmpty() || IsRectEmpty(Rect) || Surface().Empty()) return;
  Changing();
  Graphic->Draw(this, Rect);
  Changed();
}

std::shared_ptr<TTextRenderer> TCanvas::GetTextRenderer() const {
  return FTextRenderer ? FTextRenderer : GetDefaultTextRenderer();
}

TSize TCanvas::TextExtent(const String& Text) const { return GetTextRenderer()->TextExtent(*FFont, Text); }

void TCanvas::TextOut(int X, int Y, const String& Text) { DrawText(kNoClip, false, X, Y, Text); }

void TCanvas::TextRect(const RECT& Rect, int X, int Y, const String& Text) { DrawText(Rect, true, X, Y, Text); }

void TCanvas::DrawText(const RECT& Clip, bool FillClip, int X, int Y, const String& Text) {
  const std::shared_ptr<TTextRenderer> renderer = GetTextRenderer();
  const TSize extent = renderer->TextExtent(*FFont, Text);
  // Moves even when nothing is visible, and is clamped because a position near the LONG limit plus
  // the text width may not fit.
  FPenPos = {ClampToLong(std::int64_t{X} + extent.cx), Y};
  const TPixelView surface = Surface();
  if (surface.Empty()) return;
  const RECT clip = IntersectRects(Clip, SurfaceRect());
  if (IsRectEmpty(clip)) return;
  Changing();
  if (FBrush->GetStyle() != bsClear) {
    // TextRect paints its whole clipped rectangle, TextOut just the box of the text.
    const RECT background =
        FillClip ? clip : WideRect(X, Y, std::int64_t{X} + extent.cx, std::int64_t{Y} + extent.cy);
    FillPixels(surface, background, ColorToQuad(FBrush->GetColor()), clip);
  }
  renderer->DrawText(surface, *FFont, X, Y, Text, clip);
  Changed();
}
