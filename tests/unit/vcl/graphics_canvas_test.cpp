/*
 * Unit tests for the drawing classes: color conversion, rounding division, fonts, brushes, and
 * canvases that draw on small in-memory bitmaps. Most drawing tests build a white bitmap, set pen,
 * brush or font through its canvas, draw, and then compare pixels with a picture written out row
 * by row. Text expectations rest on fixed metrics scaled from the font height, so they need no
 * installed font. A recording renderer replaces the built-in one where the test is about what the
 * canvas asks for. The default renderer is shared between canvases, so the test that replaces it
 * also restores it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/canvas.h"
#include "vcl/graphics/color.h"
#include "vcl/graphics/font.h"
#include "vcl/graphics/mul_div.h"
#include "vcl/graphics/png_image.h"
#include "vcl/graphics/text_renderer.h"

namespace {

// The colors of a bitmap row by row, for comparing whole small images.
std::vector<std::vector<TColor>> Colors(TBitmap& bitmap) {
  // The outer index is y and the inner one x, so a nested initializer list in a test reads like
  // the picture itself.
  std::vector<std::vector<TColor>> rows;
  for (int y = 0; y < bitmap.GetHeight(); ++y) {
    rows.emplace_back();
    for (int x = 0; x < bitmap.GetWidth(); ++x) rows.back().push_back(bitmap.GetCanvas()->GetPixels(x, y));
  }
  return rows;
}

// A white bitmap of the given size.
std::unique_ptr<TBitmap> WhiteBitmap(int width, int height) {
  auto bitmap = std::make_unique<TBitmap>(width, height);
  // The brush stays solid white after this helper returns, so a test that wants another fill must
  // set its own color before drawing.
  bitmap->GetCanvas()->GetBrush()->SetColor(clWhite);
  bitmap->GetCanvas()->FillRect({0, 0, width, height});
  return bitmap;
}

// Red sits in the low byte: RGB(1, 2, 3) is 0x030201 and clBlue is 0xFF0000. clNone and clDefault
// come back unchanged, while an unknown system index gives 0, which is black.
TEST(Color, SystemColorsResolveToFixedRgbAndOthersPassThrough) {
  struct Case {
    TColor color;
    TColor rgb;
  };
  const Case cases[] = {
      {clBtnFace, 0xF0F0F0}, {clWindow, 0xFFFFFF},  {clWindowText, 0x000000},
      {clHighlight, 0xD77800}, {clRed, 0x0000FF},  {clBlue, 0xFF0000},
      {RGB(1, 2, 3), 0x030201}, {clNone, clNone},  {clDefault, clDefault},
      {clSystemColor | 200, 0},  // an index the platform does not know
  };
  for (const Case& c : cases) EXPECT_EQ(ColorToRGB(c.color), c.rgb) << std::hex << c.color;
  EXPECT_LT(clBtnFace, 0) << "system colors carry the top byte 0xFF";
  EXPECT_EQ(GetRValue(RGB(10, 20, 30)), 10);
  EXPECT_EQ(GetGValue(RGB(10, 20, 30)), 20);
  EXPECT_EQ(GetBValue(RGB(10, 20, 30)), 30);
}

// A named color is written as its name, and a plain value as $ with eight hex digits. Reading also
// accepts decimal text and ignores the case of names.
TEST(Color, TextFormsRoundTripAndBadTextIsAnError) {
  // TColor{-5} checks that a negative value without a name survives the trip through text and
  // back.
  for (TColor c : {clBtnFace, clRed, clNone, clWindowText, TColor{0x123456}, TColor{-5}}) {
    EXPECT_EQ(StringToColor(ColorToString(c)), c) << runtime::ToUtf8(ColorToString(c));
  }
  EXPECT_EQ(ColorToString(clBtnFace), u"clBtnFace");
  EXPECT_EQ(ColorToString(0x123456), u"$00123456");
  EXPECT_EQ(StringToColor(u"CLWHITE"), clWhite);
  EXPECT_EQ(StringToColor(u"$FF"), clRed);
  EXPECT_EQ(StringToColor(u"255"), clRed);
  // The bad inputs are empty text, an unknown name, a prefix without digits, trailing junk, and a
  // number that needs 33 bits.
  for (const char16_t* bad : {u"", u"clNoSuchColor", u"$", u"12x", u"$1FFFFFFFF"}) {
    EXPECT_THROW(StringToColor(bad), EConvertError) << runtime::ToUtf8(bad);
  }
}

// The sign does not affect the size of the result: 8 * 96 / 72 is 10.67 and gives 11, and -8 gives
// -11. An exact half moves away from zero, so 5 * 3 / -2 = -7.5 gives -8. Division by zero and a
// result too large for int both return -1, which is also a valid quotient, as {-1, 1, 2} shows.
TEST(MulDiv, RoundsHalfAwayFromZeroAndReportsOverflow) {
  struct Case {
    int number, numerator, denominator, result;
  };
  // The last row needs a product wider than 32 bits, although the final quotient fits in an int
  // again.
  const Case cases[] = {
      {8, 96, 72, 11},  {-8, 96, 72, -11}, {-11, 72, 96, -8}, {1, 1, 2, 1},  {-1, 1, 2, -1},
      {3, 1, 2, 2},     {5, 3, -2, -8},    {7, 7, 0, -1},     {0x7FFFFFFF, 2, 1, -1},
      {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
        << c.number << " * " << c.numerator << " / " << c.denominator;
  }
}

// Height is minus size * pixelsPerInch / 72, rounded. For 10 points at 120 per inch that is 16.67,
// so -17. Going back, 17 * 72 / 120 = 10.2 gives 10 again, so the rounding does not make the size
// drift.
TEST(Font, SizeAndHeightAreTwoViewsOfOneValue) {
  struct Case {
    int pixelsPerInch, size, height;
  };
  const Case cases[] = {{96, 8, -11}, {96, 9, -12}, {96, 12, -16}, {120, 10, -17}, {144, 8, -16}, {72, 10, -10}};
  for (const Case& c : cases) {
    TFont font;
    font.SetPixelsPerInch(c.pixelsPerInch);
    font.SetSize(c.size);
    EXPECT_EQ(font.GetHeight(), c.height) << c.size << "pt at " << c.pixelsPerInch;
    EXPECT_EQ(font.GetSize(), c.size);
    font.SetHeight(c.height);
    EXPECT_EQ(font.GetSize(), c.size);
  }
  TFont font;
  EXPECT_EQ(font.GetSize(), 8) << "the default font is 8 points at 96 pixels per inch";
  // A positive height is the cell height; the platform then reports a negative size.
  font.SetHeight(16);
  EXPECT_EQ(font.GetSize(), -12);
  // Changing the resolution keeps the pixel height, so the point size follows.
  font.SetHeight(-16);
  font.SetPixelsPerInch(192);
  EXPECT_EQ(font.GetHeight(), -16);
  // 16 * 72 / 192 = 6.
  EXPECT_EQ(font.GetSize(), 6);
  // A rejected resolution must leave the old one in place, which the next line checks.
  EXPECT_THROW(font.SetPixelsPerInch(0), EArgumentOutOfRangeException);
  EXPECT_EQ(font.GetPixelsPerInch(), 192);
}

// Setters compare with the current value first, so writing the same value again stays silent. This
// matters because a handler may trigger a repaint.
TEST(Font, OnChangeFiresOncePerRealChange) {
  TFont font;
  int changes = 0;
  font.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &font);
    ++changes;
  };
  font.SetSize(8);  // already 8 points
  font.SetName(u"Tahoma");
  EXPECT_EQ(changes, 0);
  font.SetSize(12);
  font.SetName(u"Montserrat");
  font.SetStyle({fsBold, fsItalic});
  font.SetColor(clRed);
  // Charset 0 differs from the DEFAULT_CHARSET a new font starts with, so it counts as the fifth
  // change.
  font.SetCharset(0);
  EXPECT_EQ(changes, 5);

  TFont copy;
  int copyChanges = 0;
  copy.OnChange = [&](TObject*) { ++copyChanges; };
  // Several properties differ here, yet the handler must run once, after a single combined update
  // and not once for each property.
  copy.Assign(&font);
  EXPECT_EQ(copyChanges, 1) << "Assign reports one change";
  copy.Assign(&font);
  EXPECT_EQ(copyChanges, 1) << "assigning equal values changes nothing";
  EXPECT_EQ(copy.GetName(), u"Montserrat");
  EXPECT_EQ(copy.GetHeight(), -16);
  EXPECT_TRUE(copy.GetStyle().Contains(fsItalic));
  EXPECT_EQ(copy.GetColor(), clRed);
}

// Assign carries over the point size and recomputes the height for the target's own resolution: 12
// * 600 / 72 = 100, so the height is -100. Copying the -16 pixels of the source would make the
// text tiny at 600 per inch.
TEST(Font, AssignAcrossResolutionsKeepsThePointSize) {
  TFont screen;
  screen.SetSize(12);
  TFont printer;
  printer.SetPixelsPerInch(600);
  printer.Assign(&screen);
  EXPECT_EQ(printer.GetSize(), 12);
  EXPECT_EQ(printer.GetHeight(), -100);
  EXPECT_EQ(printer.GetPixelsPerInch(), 600);
  TBrush notAFont;
  EXPECT_THROW(printer.Assign(&notAFont), EConvertError);
}

TEST(Font, PublishedPropertiesReadAndWriteByName) {
  TFont font;
  // A set property travels as an integer mask with one bit for each style, while the enum property
  // below is written by its name as text.
  SetPropValue(font, u"Style", Variant(static_cast<std::int64_t>(TFontStyles{fsBold, fsUnderline}.Mask())));
  EXPECT_EQ(font.GetStyle(), (TFontStyles{fsBold, fsUnderline}));
  SetPropValue(font, u"Pitch", Variant(u"fpFixed"));
  EXPECT_EQ(font.GetPitch(), fpFixed);
  SetPropValue(font, u"Size", Variant(10));
  // Writing Size shows up in Height: 10 * 96 / 72 = 13.33, so -13.
  EXPECT_EQ(GetPropValue(font, u"Height").AsInt64(), -13);
  EXPECT_EQ(GetPropValue(font, u"Charset").AsInt64(), DEFAULT_CHARSET);
  EXPECT_EQ(GetPropValue(font, u"Name").AsString(), u"Tahoma");
  // Bit 4 lies beyond the styles of the set, so the write is refused and the bit is not silently
  // dropped.
  EXPECT_THROW(SetPropValue(font, u"Style", Variant(std::int64_t{1} << 4)), EPropertyConvertError);
}

// SetColor changes both color and style here but reports one change. The handler is attached after
// SetStyle so that only SetColor is counted.
TEST(Brush, ChoosingAColorMakesAClearBrushSolid) {
  TBrush brush;
  brush.SetStyle(bsClear);
  int changes = 0;
  brush.OnChange = [&](TObject*) { ++changes; };
  brush.SetColor(clRed);
  EXPECT_EQ(brush.GetStyle(), bsSolid);
  EXPECT_EQ(brush.GetColor(), clRed);
  EXPECT_EQ(changes, 1);
}

TEST(Canvas, FillRectCoversLeftTopButNotRightBottomAndClipsToTheSurface) {
  auto bitmap = WhiteBitmap(4, 3);
  TCanvas* canvas = bitmap->GetCanvas();
  canvas->GetBrush()->SetColor(clRed);
  canvas->FillRect({1, 1, 3, 2});
  canvas->GetBrush()->SetColor(clBtnFace);  // a system color is drawn as its RGB
  // Right and bottom are exclusive, so after clipping only pixel (0, 0) remains of this rectangle.
  // The blue one below likewise shrinks to pixel (3, 2).
  canvas->FillRect({-5, -5, 1, 1});
  canvas->GetBrush()->SetColor(clBlue);
  canvas->FillRect({3, 2, 100, 100});
  const TColor w = clWhite, r = clRed, f = 0xF0F0F0, b = clBlue;
  EXPECT_EQ(Colors(*bitmap), (std::vector<std::vector<TColor>>{{f, w, w, w}, {w, r, r, w}, {w, w, w, b}}));

  canvas->GetBrush()->SetStyle(bsClear);
  canvas->FillRect({0, 0, 4, 3});
  EXPECT_EQ(canvas->GetPixels(1, 1), clRed) << "a clear brush fills nothing";
}

TEST(Canvas, PixelsOutsideTheSurfaceReadInvalidAndIgnoreWrites) {
  auto bitmap = WhiteBitmap(2, 2);
  TCanvas* canvas = bitmap->GetCanvas();
  canvas->SetPixels(1, 0, clGreen);
  EXPECT_EQ(canvas->GetPixels(1, 0), clGreen);
  // Looks at the raw row memory to check that a pixel write also sets the fourth byte to 0xFF.
  EXPECT_EQ(static_cast<const TRGBQuad*>(bitmap->ScanLine(0))[1], (TRGBQuad{0x00, 0x80, 0x00, 0xFF}));
  // One point just past each of the four edges. The first element spells out std::pair so that the
  // type of the list can be deduced.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) {
    canvas->SetPixels(x, y, clRed);
    EXPECT_EQ(canvas->GetPixels(x, y), CLR_INVALID);
  }
  EXPECT_EQ(Colors(*bitmap), (std::vector<std::vector<TColor>>{{clWhite, clGreen}, {clWhite, clWhite}}));

  // A canvas without a surface treats every point as outside: the write is ignored and the read
  // returns CLR_INVALID.
  TCanvas unattached;
  unattached.SetPixels(0, 0, clRed);
  EXPECT_EQ(unattached.GetPixels(0, 0), CLR_INVALID);
}

TEST(Canvas, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  auto bitmap = WhiteBitmap(5, 5);
  TCanvas* canvas = bitmap->GetCanvas();
  canvas->GetPen()->SetColor(clBlue);
  canvas->GetBrush()->SetColor(clRed);
  // Right and bottom are exclusive for the outline too, so the blue frame uses columns and rows 0
  // and 3, and the red fill covers 1 to 2.
  canvas->Rectangle(0, 0, 4, 4);
  const TColor w = clWhite, r = clRed, b = clBlue;
  EXPECT_EQ(Colors(*bitmap), (std::vector<std::vector<TColor>>{
                                 {b, b, b, b, w}, {b, r, r, b, w}, {b, r, r, b, w}, {b, b, b, b, w}, {w, w, w, w, w}}));

  // A clear pen leaves out the last column and row of the fill.
  auto plain = WhiteBitmap(4, 4);
  plain->GetCanvas()->GetPen()->SetStyle(psClear);
  plain->GetCanvas()->GetBrush()->SetColor(clRed);
  // The rectangle spans 0 to 2, but with a clear pen the fill stops at 1, which leaves a 2 x 2
  // block.
  plain->GetCanvas()->Rectangle({0, 0, 3, 3});
  EXPECT_EQ(Colors(*plain), (std::vector<std::vector<TColor>>{
                                {r, r, w, w}, {r, r, w, w}, {w, w, w, w}, {w, w, w, w}}));
}

TEST(Canvas, LineToLeavesOutTheEndPointAndMovesThePen) {
  auto bitmap = WhiteBitmap(5, 3);
  TCanvas* canvas = bitmap->GetCanvas();
  canvas->MoveTo(0, 1);
  // The end point is left for the next segment to draw, so joined lines do not paint a shared
  // corner twice. Pixel (4, 1) stays white although the pen now stands there.
  canvas->LineTo(4, 1);
  EXPECT_EQ(canvas->GetPenPos(), (POINT{4, 1}));
  const TColor w = clWhite, k = clBlack;
  EXPECT_EQ(Colors(*bitmap),
            (std::vector<std::vector<TColor>>{{w, w, w, w, w}, {k, k, k, k, w}, {w, w, w, w, w}}));
  canvas->MoveTo(0, 0);
  canvas->LineTo(2, 2);
  EXPECT_EQ(canvas->GetPixels(0, 0), clBlack);
  EXPECT_EQ(canvas->GetPixels(1, 1), clBlack);
  EXPECT_EQ(canvas->GetPixels(2, 2), clWhite);
}

TEST(Canvas, LinesWithFarAwayEndsDrawOnlyWhatIsVisible) {
  auto bitmap = WhiteBitmap(3, 3);
  TCanvas* canvas = bitmap->GetCanvas();
  // Walking every step of this line would take minutes; only the visible part is walked.
  canvas->MoveTo(-2000000000, 1);
  // The horizontal distance is 4000000000, more than an int can hold, so the clipping arithmetic
  // needs a wider type.
  canvas->LineTo(2000000000, 1);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(canvas->GetPixels(x, 1), clBlack);
  EXPECT_EQ(canvas->GetPixels(1, 0), clWhite);
  // Edges at the ends of the integer range must not wrap around.
  canvas->GetPen()->SetWidth(2000000000);
  canvas->MoveTo(0x7FFFFFFF, 0x7FFFFFFF);
  canvas->LineTo(-0x7FFFFFFF, -0x7FFFFFFF);
  EXPECT_EQ(canvas->GetPixels(1, 0), clBlack) << "the thick pen covers the surface";
  canvas->GetBrush()->SetColor(clRed);
  // The pen is still 2000000000 wide. Even if all of that width went inward, the outline would end
  // 147483647 pixels from the origin, so the surface shows only the brush.
  canvas->Rectangle(-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF);
  EXPECT_EQ(canvas->GetPixels(1, 0), clRed) << "the surface lies inside the outline";
}

// Each drawing call must notify once, even TextOut, which paints a background as well as letters.
// The sender is the bitmap and not its canvas.
TEST(Canvas, DrawingOnABitmapCanvasReportsTheBitmapChanged) {
  TBitmap bitmap(2, 2);
  int changes = 0;
  bitmap.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &bitmap);
    ++changes;
  };
  bitmap.GetCanvas()->FillRect({0, 0, 1, 1});
  bitmap.GetCanvas()->SetPixels(1, 1, clRed);
  bitmap.GetCanvas()->TextOut(0, 0, u"x");
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(bitmap.GetModified());
}

// At the default height of 11 pixels each character is 7 wide, so "Hello" measures 35. The width
// scales with the height and is rounded: at 16 pixels, 7 * 16 / 11 = 10.18 gives 10 for each
// character, and at 22 it is 14.
TEST(CanvasText, FixedMetricsScaleWithTheFontHeight) {
  TCanvas canvas;  // measuring needs no surface
  EXPECT_EQ(canvas.TextWidth(u"Hello"), 35);
  EXPECT_EQ(canvas.TextHeight(u"Hello"), 11);
  EXPECT_EQ(canvas.TextWidth(u""), 0);
  EXPECT_EQ(canvas.TextWidth(u"a\U0001F600b"), 21) << "a surrogate pair is one character";
  canvas.GetFont()->SetSize(12);  // -16 pixels
  EXPECT_EQ(canvas.TextExtent(u"abc"), (TSize{30, 16}));
  canvas.GetFont()->SetHeight(22);
  EXPECT_EQ(canvas.TextExtent(u"ab"), (TSize{28, 22}));
  canvas.GetFont()->SetHeight(0);
  EXPECT_EQ(canvas.TextExtent(u"ab"), (TSize{14, 11})) << "height 0 means the default";
}

TEST(CanvasText, TextOutDrawsInsideItsExtentOnTheBrushAndMovesThePen) {
  auto bitmap = WhiteBitmap(40, 20);
  TCanvas* canvas = bitmap->GetCanvas();
  canvas->GetFont()->SetColor(clBlue);
  canvas->GetBrush()->SetColor(clYellow);
  canvas->TextOut(2, 3, u"a b");  // 21 x 11 at (2, 3)
  // The pen moves right by the text width, 2 + 21 = 23, and keeps its y.
  EXPECT_EQ(canvas->GetPenPos(), (POINT{23, 3}));
  // Counting blue pixels keeps the loop from passing when only the background was painted.
  int ink = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      const TColor c = canvas->GetPixels(x, y);
      const bool inside = x >= 2 && x < 23 && y >= 3 && y < 14;
      if (inside) {
        EXPECT_TRUE(c == clBlue || c == clYellow) << x << "," << y;
      } else {
        EXPECT_EQ(c, clWhite) << x << "," << y;
      }
      if (c == clBlue) ++ink;
    }
  }
  EXPECT_GT(ink, 0);
  // The second cell starts at 2 + 7 = 9, so this point lies in the middle of the blank.
  EXPECT_EQ(canvas->GetPixels(9 + 3, 8), clYellow) << "the blank between the letters shows the brush";

  canvas->GetBrush()->SetStyle(bsClear);
  // Row 15 is below the first text, which ended at row 13, so the background here is still white.
  // The text runs past the bottom edge at row 20 and is cut off there.
  canvas->TextOut(2, 15, u"a");
  EXPECT_EQ(canvas->GetPixels(8, 15), clWhite) << "a clear brush leaves the background alone";
}

TEST(CanvasText, TextRectTouchesNothingOutsideItsRectangle) {
  auto bitmap = WhiteBitmap(30, 20);
  TCanvas* canvas = bitmap->GetCanvas();
  canvas->GetFont()->SetColor(clBlack);
  canvas->GetBrush()->SetColor(clAqua);
  const RECT box{5, 5, 12, 9};
  // The text starts at (3, 2), above and to the left of the box, and is 35 x 11 pixels, so it
  // would spill over all four sides without clipping.
  canvas->TextRect(box, 3, 2, u"WWWWW");
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
      const TColor c = canvas->GetPixels(x, y);
      if (inside) {
        EXPECT_TRUE(c == clBlack || c == clAqua) << x << "," << y;
      } else {
        EXPECT_EQ(c, clWhite) << x << "," << y;
      }
    }
  }
  // The first letter's cell covers columns 3 to 9, and column 9 is the gap before the next letter,
  // so the brush shows through.
  EXPECT_EQ(canvas->GetPixels(9, 8), clAqua) << "the whole rectangle gets the brush";
  EXPECT_EQ(canvas->GetPixels(5, 5), clBlack);
}

// Records what the canvas asks of its text seam.
class TRecordingRenderer : public TTextRenderer {
 public:
  TSize TextExtent(const TFont& font, std::u16string_view text) override {
    // Kept as a String because a string view does not own its characters and may outlive them.
    measured.emplace_back(text);
    lastFontName = font.GetName();
    // Three pixels for each UTF-16 unit and a height of 5 differ from the built-in metrics, so a
    // test can tell which renderer answered.
    return {static_cast<int>(text.size()) * 3, 5};
  }
  void DrawText(const TPixelView& surface, const TFont&, int x, int y, std::u16string_view text,
                const RECT& clip) override {
    drawn.emplace_back(text);
    lastOrigin = {x, y};
    lastClip = clip;
    surfaceWidth = surface.Width;
  }

  std::vector<String> measured;
  std::vector<String> drawn;
  String lastFontName;
  POINT lastOrigin;
  RECT lastClip;
  int surfaceWidth = 0;
};

TEST(CanvasText, ACanvasMeasuresAndDrawsOnlyThroughItsRenderer) {
  auto renderer = std::make_shared<TRecordingRenderer>();
  auto bitmap = WhiteBitmap(20, 10);
  TCanvas* canvas = bitmap->GetCanvas();
  canvas->SetTextRenderer(renderer);
  canvas->GetFont()->SetName(u"Montserrat");
  canvas->GetBrush()->SetColor(clYellow);
  EXPECT_EQ(canvas->TextWidth(u"abcd"), 12);
  EXPECT_EQ(renderer->lastFontName, u"Montserrat");
  canvas->TextRect({2, 1, 50, 50}, 4, 3, u"hi");
  // ASSERT stops the test here if nothing was drawn, since the recorded origin and clip below are
  // set only by DrawText.
  ASSERT_EQ(renderer->drawn, std::vector<String>{u"hi"});
  EXPECT_EQ(renderer->lastOrigin, (POINT{4, 3}));
  EXPECT_EQ(renderer->lastClip, (RECT{2, 1, 20, 10})) << "the clip is limited to the surface";
  EXPECT_EQ(renderer->surfaceWidth, 20);
  EXPECT_EQ(canvas->GetPixels(4, 3), clYellow) << "the canvas filled the background; the renderer drew nothing";
  EXPECT_EQ(canvas->GetPixels(1, 3), clWhite) << "nothing outside the rectangle";

  // Null removes the canvas's own renderer. The width is then 4 * 7 = 28 even for Montserrat, as
  // the fixed metrics depend on height and not on the font name.
  canvas->SetTextRenderer(nullptr);
  EXPECT_EQ(canvas->TextWidth(u"abcd"), 28) << "back to the default renderer";
}

TEST(CanvasText, TheDefaultRendererCanBeReplacedAndRestored) {
  auto renderer = std::make_shared<TRecordingRenderer>();
  SetDefaultTextRenderer(renderer);
  TCanvas canvas;
  const int width = canvas.TextWidth(u"ab");
  // The shared default is restored before the results are checked, so that later tests measure
  // with the built-in renderer.
  SetDefaultTextRenderer(nullptr);
  EXPECT_EQ(width, 6);
  EXPECT_EQ(renderer->measured, std::vector<String>{u"ab"});
  // The same canvas now gives 2 * 7 = 14, so it looks up the default at each measurement and does
  // not keep the one in force when it was created.
  EXPECT_EQ(canvas.TextWidth(u"ab"), 14);
  EXPECT_NE(GetDefaultTextRenderer(), nullptr);
}

TEST(CanvasDraw, BitmapsCopyAndTranslucentPngsBlend) {
  auto target = WhiteBitmap(4, 2);
  TBitmap source(2, 1);
  source.GetCanvas()->SetPixels(0, 0, clRed);
  source.GetCanvas()->SetPixels(1, 0, clBlue);
  target->GetCanvas()->Draw(1, 0, &source);

  TPngImage png(1, 1);
  png.SetPixels(0, 0, clBlack);
  png.SetAlpha(0, 0, 128);
  target->GetCanvas()->Draw(0, 1, &png);
  target->GetCanvas()->Draw(3, 0, &png);
  // Black at alpha 128 over white leaves 255 * (255 - 128) / 255 = 127 in each channel.
  const TColor grey = RGB(127, 127, 127), w = clWhite;
  EXPECT_EQ(Colors(*target), (std::vector<std::vector<TColor>>{{w, clRed, clBlue, grey}, {grey, w, w, w}}));
}

TEST(CanvasDraw, StretchDrawScalesAndClipsToTheSurface) {
  TBitmap source(2, 2);
  TCanvas* s = source.GetCanvas();
  s->SetPixels(0, 0, clRed);
  s->SetPixels(1, 0, clLime);
  s->SetPixels(0, 1, clBlue);
  s->SetPixels(1, 1, clYellow);
  auto target = WhiteBitmap(5, 4);
  // The 4 x 4 target area turns each source pixel into a 2 x 2 block of the same color, with no
  // blending between neighbors. Column 0 lies outside the area and stays white.
  target->GetCanvas()->StretchDraw({1, 0, 5, 4}, &source);
  const TColor w = clWhite, r = clRed, l = clLime, b = clBlue, y = clYellow;
  EXPECT_EQ(Colors(*target), (std::vector<std::vector<TColor>>{
                                 {w, r, r, l, l}, {w, r, r, l, l}, {w, b, b, y, y}, {w, b, b, y, y}}));
  // Mostly off the surface: only the visible corner is drawn.
  target->GetCanvas()->Draw(-1, -1, &source);
  // With the origin at (-1, -1), source pixel (1, 1) lands on (0, 0).
  EXPECT_EQ(target->GetCanvas()->GetPixels(0, 0), clYellow);
  // A bitmap drawn onto itself reads its pixels before overwriting them.
  source.GetCanvas()->StretchDraw({0, 0, 2, 2}, &source);
  EXPECT_EQ(source.GetCanvas()->GetPixels(1, 1), clYellow);
}

}  // namespace
