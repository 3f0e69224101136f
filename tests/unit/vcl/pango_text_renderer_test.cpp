// The Pango renderer on an image surface needs no display, so it is tested
// headless, through the TTextRenderer interface only. Exact pixel widths
// depend on the installed fonts, so the cases compare extents with each other
// and check where ink lands rather than what it spells.

#include "vcl/graphics/pango_text_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/canvas.h"
#include "vcl/graphics/color.h"
#include "vcl/graphics/font.h"
#include "vcl/graphics/pixel_ops.h"

namespace {

// Describes a font by the fields that differ from the defaults. The cases use designated
// initializers, which must name the fields in the order they are declared here, so reordering them
// breaks the tables below. A negative height is the character height, a positive one the whole
// cell, and 0 the default.
struct FontSpec {
  int height = -11;
  TFontStyles style;
  String name = u"DejaVu Sans";
  TFontPitch pitch = fpDefault;
  TColor color = clBlack;
};

std::unique_ptr<TFont> MakeFont(const FontSpec& spec) {
  auto font = std::make_unique<TFont>();
  font->SetName(spec.name);
  font->SetHeight(spec.height);
  font->SetStyle(spec.style);
  font->SetPitch(spec.pitch);
  font->SetColor(spec.color);
  return font;
}

// Each call measures with a new renderer and a new font, so no result can depend on an earlier
// measurement.
TSize Extent(const FontSpec& spec, std::u16string_view text) {
  TPangoTextRenderer renderer;
  return renderer.TextExtent(*MakeFont(spec), text);
}

std::string Describe(std::u16string_view text) { return runtime::ToUtf8(text); }

// The fields run blue, green, red, then alpha, so opaque red is {0, 0, 255, 255}.
constexpr TRGBQuad kWhite{255, 255, 255, 255};

// An opaque white surface.
TPixelBuffer WhiteSurface(int width, int height) {
  TPixelBuffer pixels(width, height);
  for (int y = 0; y < height; ++y) std::fill(pixels.Row(y), pixels.Row(y) + width, kWhite);
  return pixels;
}

// Left and top belong to the rectangle, right and bottom do not. An empty or inverted rectangle
// therefore contains no pixel.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Whether `pixel` is `ink` laid over white with some coverage: every channel
// moved from 255 towards the ink by the same share, within rounding.
bool IsInkOverWhite(TRGBQuad pixel, TRGBQuad ink) {
  const int channels[3][2] = {{pixel.rgbBlue, ink.rgbBlue}, {pixel.rgbGreen, ink.rgbGreen}, {pixel.rgbRed, ink.rgbRed}};
  // The share of ink is read from the channel where the ink is furthest from white, since that one
  // gives the finest measure. For red ink blue is chosen, with a span of 255: a blue value of 128
  // gives a share of 127/255, so green should also be about 128 and red should stay 255.
  int widest = 0;
  for (int c = 1; c < 3; ++c) {
    if (255 - channels[c][1] > 255 - channels[widest][1]) widest = c;
  }
  const int span = 255 - channels[widest][1];
  // White ink on white leaves nothing to measure, and the share would be a division by zero.
  if (span == 0) return false;
  const double share = (255.0 - channels[widest][0]) / span;
  for (const auto& [value, inkValue] : channels) {
    const double expected = 255.0 - share * (255 - inkValue);
    // Two levels of slack absorb the rounding of the blend and of the share itself.
    if (std::abs(value - expected) > 2.0) return false;
  }
  // The surface starts opaque, and drawing on it must not lower its alpha.
  return pixel.rgbReserved == 255;
}

// What one drawing did to a white surface.
struct DrawResult {
  int changed = 0;         // pixels that are no longer white
  int outsideAllowed = 0;  // of those, pixels outside clip and extent box
  int notInk = 0;          // of those, pixels that are not the ink over white
  int fullInk = 0;         // pixels exactly the ink color
};

// Measures and draws with the same renderer and font, then compares every pixel with white. The
// surface must be entirely white on entry, because whatever is not white is counted as drawn.
DrawResult DrawOnWhite(TPixelBuffer& surface, const FontSpec& spec, int x, int y, std::u16string_view text,
                       const RECT& clip) {
  TPangoTextRenderer renderer;
  const auto font = MakeFont(spec);
  const TSize extent = renderer.TextExtent(*font, text);
  renderer.DrawText(surface.View(), *font, x, y, text, clip);
  // The far edges are added in 64 bits: for x = INT_MAX - 5, adding the width in int would
  // overflow.
  const RECT box = WideRect(x, y, std::int64_t{x} + extent.cx, std::int64_t{y} + extent.cy);
  // System colors such as clHighlight are resolved to actual channel values here, so they can be
  // compared with pixels.
  const TRGBQuad ink = ColorToQuad(spec.color);
  DrawResult result;
  for (int py = 0; py < surface.Height(); ++py) {
    for (int px = 0; px < surface.Width(); ++px) {
      const TRGBQuad pixel = surface.Row(py)[px];
      if (pixel == kWhite) continue;
      ++result.changed;
      // A pixel must lie in both the clip and the extent box; missing either one counts it as
      // misplaced.
      if (!Inside(clip, px, py) || !Inside(box, px, py)) ++result.outsideAllowed;
      if (!IsInkOverWhite(pixel, ink)) ++result.notInk;
      if (pixel == ink) ++result.fullInk;
    }
  }
  return result;
}

TEST(PangoTextRenderer, AVisibleLineHasAPositiveExtentAndAnEmptyOneIsOneLineHigh) {
  struct Case {
    FontSpec font;
    std::u16string_view text;
  };
  // Covers a default, a positive and a negative height, all styles at once, and family names that
  // are unknown or empty, where a substitute face has to supply the metrics.
  const Case cases[] = {
      {{}, u"Hello"},
      {{.height = 0}, u"Hello"},
      {{.height = 20}, u"Hello"},
      {{.height = -40, .style = TFontStyles{fsBold, fsItalic, fsUnderline, fsStrikeOut}}, u"Hello"},
      {{.name = u"No Such Family Anywhere"}, u"Hello"},
      {{.name = u""}, u"Hello"},
      {{.height = -16, .name = u"Montserrat"}, u"Selectable/Draggable area"},
  };
  for (const Case& c : cases) {
    const TSize extent = Extent(c.font, c.text);
    EXPECT_GT(extent.cx, 0) << Describe(c.font.name) << " " << c.font.height;
    EXPECT_GT(extent.cy, 0) << Describe(c.font.name) << " " << c.font.height;
    const TSize empty = Extent(c.font, u"");
    EXPECT_EQ(empty.cx, 0) << Describe(c.font.name) << " " << c.font.height;
    EXPECT_EQ(empty.cy, extent.cy) << "an empty line is as high as any other";
  }
}

TEST(PangoTextRenderer, HeightsFollowTheFontConvention) {
  // Negative: the character height, to which the face adds its leading, so the
  // line is at least as high but not absurdly higher.
  for (int height : {-8, -11, -16, -32}) {
    // For -11 the line may be 11 to 17 pixels high, as 11 * 3 / 2 is 16 in whole numbers and 1 is
    // added.
    const int line = Extent({.height = height}, u"Hg").cy;
    EXPECT_GE(line, -height) << height;
    EXPECT_LE(line, -height * 3 / 2 + 1) << height;
  }
  // Positive: the whole cell.
  for (int height : {10, 14, 20, 40}) EXPECT_NEAR(Extent({.height = height}, u"Hg").cy, height, 1) << height;
  // DefaultHeight is negated because it stands for a character height, which the font convention
  // writes as a negative number.
  EXPECT_EQ(Extent({.height = 0}, u"Hello"), Extent({.height = -TFixedTextRenderer::DefaultHeight}, u"Hello"))
      << "height 0 means the default";
  TFont points;
  points.SetName(u"DejaVu Sans");
  // A point is 1/72 inch, so 12 * 96 / 72 gives 16, and a size in points sets a character height,
  // hence -16 below.
  points.SetSize(12);
  TPangoTextRenderer renderer;
  EXPECT_EQ(renderer.TextExtent(points, u"Hello"), Extent({.height = -16}, u"Hello"))
      << "12 points at 96 pixels per inch are 16 pixels";
}

TEST(PangoTextRenderer, ExtentsGrowWithTheTextAndTheFont) {
  struct Case {
    const char* what;
    FontSpec smallFont;
    std::u16string_view smallText;
    FontSpec largeFont;
    std::u16string_view largeText;
    bool taller;  // the larger one must also be higher, not only wider
  };
  const Case cases[] = {
      {"longer text", {}, u"Hello", {}, u"Hello, world", false},
      {"one more character", {}, u"ab", {}, u"abc", false},
      {"a larger font", {.height = -11}, u"Hello", {.height = -22}, u"Hello", true},
      {"a larger cell", {.height = 12}, u"Hello", {.height = 30}, u"Hello", true},
      {"a larger fallback font",
       {.height = -11, .name = u"Montserrat"},
       u"Hello",
       {.height = -22, .name = u"Montserrat"},
       u"Hello",
       true},
  };
  for (const Case& c : cases) {
    const TSize small = Extent(c.smallFont, c.smallText);
    const TSize large = Extent(c.largeFont, c.largeText);
    EXPECT_GT(large.cx, small.cx) << c.what;
    // Cases that are not taller use the same font on both sides, so their heights must be equal
    // and not merely close.
    if (c.taller) {
      EXPECT_GT(large.cy, small.cy) << c.what;
    } else {
      EXPECT_EQ(large.cy, small.cy) << c.what;
    }
  }
}

TEST(PangoTextRenderer, MeasuresAlikeOnEveryThread) {
  // Pango's font maps are per thread; each thread's must give the same answer.
  const FontSpec font{.height = -16, .style = TFontStyles{fsBold}};
  const TSize here = Extent(font, u"Hello, world");
  TSize there;
  std::thread worker([&] { there = Extent(font, u"Hello, world"); });
  // The join must come before there is read: it ends the worker's write and makes it visible to
  // this thread.
  worker.join();
  EXPECT_EQ(there, here);
}

TEST(PangoTextRenderer, StylesChangeTheShapeButBoldIsNeverNarrower) {
  for (std::u16string_view text : {u"Hello, world", u"iiiii", u"WWW", u"0123456789"}) {
    const TSize regular = Extent({}, text);
    // Ties are allowed because extents are whole pixels, and at this small size a short text may
    // round to the same width in both weights. The strict comparison is left to the larger font
    // after the loop.
    EXPECT_GE(Extent({.style = TFontStyles{fsBold}}, text).cx, regular.cx) << Describe(text);
    EXPECT_GE(Extent({.style = TFontStyles{fsBold, fsItalic}}, text).cx,
              Extent({.style = TFontStyles{fsItalic}}, text).cx)
        << Describe(text);
    // Lines through the text do not change its box.
    EXPECT_EQ(Extent({.style = TFontStyles{fsUnderline, fsStrikeOut}}, text), regular) << Describe(text);
  }
  EXPECT_GT(Extent({.height = -20, .style = TFontStyles{fsBold}}, u"Hello, world").cx,
            Extent({.height = -20}, u"Hello, world").cx)
      << "a bold face is really chosen";
}

TEST(PangoTextRenderer, AMissingFixedPitchFamilyFallsBackToAMonospacedFace) {
  const FontSpec fixed{.name = u"No Such Family Anywhere", .pitch = fpFixed};
  // With a fixed pitch the narrow and the wide letter advance equally. The same missing name with
  // the default pitch must land on a proportional face instead, which shows that the pitch steers
  // the fallback.
  EXPECT_EQ(Extent(fixed, u"iiii").cx, Extent(fixed, u"WWWW").cx);
  const FontSpec variable{.name = u"No Such Family Anywhere"};
  EXPECT_LT(Extent(variable, u"iiii").cx, Extent(variable, u"WWWW").cx);
}

TEST(PangoTextRenderer, OddTextIsMeasuredAsOneLineAsHighAsAnyOther) {
  struct Case {
    const char* what;
    std::u16string text;
  };
  const Case cases[] = {
      {"a lone lead surrogate", {u'a', char16_t{0xD800}, u'b'}},
      {"a lone trail surrogate", {u'a', char16_t{0xDC00}, u'b'}},
      {"a lead surrogate at the end", {u'a', u'b', char16_t{0xD83D}}},
      {"an embedded NUL", {u'a', u'\0', u'b'}},
      {"a line feed", u"a\nb"},
      {"other line and paragraph breaks", u"a\r\nb\u2029c"},
      {"a character outside the basic plane", u"a\U0001F600b"},
      {"noncharacters no face has", u"\uFFFF\uFFFE"},
      {"mixed directions", u"\u05E9\u05DC\u05D5\u05DD abc"},
  };
  // Serves as the reference height for each case, and as the reference width for the line feed
  // check at the end.
  const TSize plain = Extent({}, u"ab");
  for (const Case& c : cases) {
    const TSize extent = Extent({}, c.text);
    EXPECT_GT(extent.cx, 0) << c.what;
    EXPECT_EQ(extent.cy, plain.cy) << c.what;
  }
  // If the break were obeyed or dropped, the text would be no wider than "ab"; the wider extent
  // shows that the line feed takes up room of its own.
  EXPECT_GT(Extent({}, u"a\nb").cx, plain.cx) << "a line break is shown, not obeyed";
}

TEST(PangoTextRenderer, GlyphsFromOtherFacesKeepTheFontsBaseline) {
  // Glyphs no face has are drawn as boxes with their own, deeper metrics;
  // the letter before them must still sit where it sits alone.
  const FontSpec font{.height = -16};
  const int letterWidth = Extent(font, u"H").cx;
  // Returns one flag per surface row, telling whether the first letter left ink there. A baseline
  // moved by one pixel shifts the flags by one place and makes the vectors differ.
  const auto inkRowsOfTheH = [&](std::u16string_view text) {
    TPixelBuffer surface = WhiteSurface(60, 30);
    TPangoTextRenderer renderer;
    renderer.DrawText(surface.View(), *MakeFont(font), 0, 4, text, RECT{0, 0, 60, 30});
    std::vector<bool> rows;
    for (int y = 0; y < surface.Height(); ++y) {
      const TRGBQuad* row = surface.Row(y);
      // Looks only at the columns of the H and stops one short of its extent, so that ink of the
      // following glyph at that edge is not taken for the letter's.
      rows.push_back(std::any_of(row, row + letterWidth - 1, [](TRGBQuad p) { return p != kWhite; }));
    }
    return rows;
  };
  const std::vector<bool> alone = inkRowsOfTheH(u"H");
  // Without any ink in the reference, the comparisons below would hold for a renderer that draws
  // nothing.
  EXPECT_NE(std::find(alone.begin(), alone.end(), true), alone.end());
  for (std::u16string_view text : {u"H\uFFFF", u"H\n", u"H\U0001D400"}) {
    EXPECT_EQ(inkRowsOfTheH(text), alone) << Describe(text);
  }
}

TEST(PangoTextRenderer, DrawsInTheFontColorOnlyInsideTheClipAndTheExtent) {
  struct Case {
    const char* what;
    FontSpec font;
    int x, y;
    std::u16string_view text;
    RECT clip;
    bool inks;  // whether any pixel is expected to change
  };
  const RECT all{0, 0, 80, 30};
  // The later cases go to extremes: empty and inverted clips, positions at the limits of int, and
  // a height of INT_MIN, whose negation does not fit in an int. DrawOnWhite also measures each
  // text, so TextExtent has to cope with these fonts as well as DrawText.
  const Case cases[] = {
      {"the whole line in black", {.height = -16}, 2, 3, u"Hello", all, true},
      {"in red", {.height = -16, .color = clRed}, 2, 3, u"Hello", all, true},
      {"in a system color", {.height = -16, .color = clHighlight}, 2, 3, u"Hello", all, true},
      {"bold, italic, underlined and struck out",
       {.height = -16, .style = TFontStyles{fsBold, fsItalic, fsUnderline, fsStrikeOut}, .color = clBlue},
       2,
       3,
       u"Hello",
       all,
       true},
      {"a missing family", {.height = -16, .name = u"Montserrat", .color = clGreen}, 2, 3, u"Hello", all, true},
      {"italics leaning out of the box", {.height = -20, .style = TFontStyles{fsItalic}}, 20, 3, u"fjf", all, true},
      {"clipped to the middle", {.height = -16}, 2, 3, u"HHHHHHHH", RECT{10, 8, 30, 14}, true},
      {"off the top-left corner", {.height = -16}, -6, -5, u"HHHHHHHH", all, true},
      {"running off the right edge", {.height = -16}, 60, 3, u"HHHHHHHH", all, true},
      {"a clip outside the surface", {.height = -16}, 2, 3, u"Hello", RECT{100, 100, 200, 200}, false},
      {"a clip of no width", {.height = -16}, 2, 3, u"Hello", RECT{5, 0, 5, 30}, false},
      {"an inverted clip", {.height = -16}, 2, 3, u"Hello", RECT{40, 20, 10, 5}, false},
      {"empty text", {.height = -16}, 2, 3, u"", all, false},
      {"blanks only", {.height = -16}, 2, 3, u"   ", all, false},
      {"far to the right", {.height = -16}, INT_MAX - 5, 3, u"Hello", all, false},
      {"far to the left", {.height = -16}, INT_MIN, INT_MIN, u"Hello", all, false},
      {"a huge font far off", {.height = INT_MIN}, -100000, 3, u"Hello", all, false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh surface, since ink left by the one before would be counted again.
    TPixelBuffer surface = WhiteSurface(80, 30);
    const DrawResult result = DrawOnWhite(surface, c.font, c.x, c.y, c.text, c.clip);
    // This holds for the slanted "fjf" too: any part of a glyph that leans beyond the extent box
    // has to be cut off.
    EXPECT_EQ(result.outsideAllowed, 0) << c.what;
    EXPECT_EQ(result.notInk, 0) << c.what;
    if (c.inks) {
      EXPECT_GT(result.changed, 0) << c.what;
      // At least one pixel must equal the ink exactly. Soft edges alone would mean that the text
      // never reaches its full color.
      EXPECT_GT(result.fullInk, 0) << c.what << ": stems are fully covered";
    } else {
      EXPECT_EQ(result.changed, 0) << c.what;
    }
  }
}

TEST(PangoTextRenderer, ALineWiderThanTheScratchStripsIsDrawnSeamlessly) {
  // Drawn 1024 pixels further left, the same line must give the same pixels
  // 1024 columns earlier: nothing is lost or shifted where strips meet.
  const std::u16string text(220, u'H');
  const auto font = MakeFont({.height = -16});
  TPangoTextRenderer renderer;
  // More than 2100 pixels, starting at column 5, carries the line past column 2048. A font that
  // made it narrower would leave the last check without meaning.
  ASSERT_GT(renderer.TextExtent(*font, text).cx, 2100);
  constexpr int kShift = 1024;
  TPixelBuffer whole = WhiteSurface(2600, 24);
  renderer.DrawText(whole.View(), *font, 5, 2, text, RECT{0, 0, 2600, 24});
  TPixelBuffer shifted = WhiteSurface(2600 - kShift, 24);
  // The text now starts at 5 - 1024 = -1019, so its first part falls off the left edge and column
  // 0 here corresponds to column 1024 of the whole line.
  renderer.DrawText(shifted.View(), *font, 5 - kShift, 2, text, RECT{0, 0, 2600 - kShift, 24});
  int differing = 0;
  int inked = 0;
  for (int y = 0; y < 24; ++y) {
    // Compares columns 1024 to 2599 of the whole line with columns 0 to 1575 of the shifted one.
    for (int x = kShift; x < 2600; ++x) {
      if (whole.Row(y)[x] != shifted.Row(y)[x - kShift]) ++differing;
      if (whole.Row(y)[x] != kWhite) ++inked;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 0);
  // The ink counted above could all lie before column 2048, so the rightmost inked column is
  // looked up separately.
  int lastInkedColumn = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 2600; ++x) {
      if (whole.Row(y)[x] != kWhite) lastInkedColumn = std::max(lastInkedColumn, x);
    }
  }
  EXPECT_GT(lastInkedColumn, 2048) << "the third strip is drawn too";
}

TEST(PangoTextRenderer, LinesThroughTheTextAddInk) {
  // Counts the changed pixels for one style. Text, position and size stay the same, so any
  // difference comes from the style alone.
  const auto inkOf = [](TFontStyles style) {
    TPixelBuffer surface = WhiteSurface(120, 30);
    return DrawOnWhite(surface, {.height = -16, .style = style}, 2, 2, u"mmmmmm", RECT{0, 0, 120, 30}).changed;
  };
  const int plain = inkOf({});
  EXPECT_GT(inkOf(TFontStyles{fsUnderline}), plain);
  EXPECT_GT(inkOf(TFontStyles{fsStrikeOut}), plain);
  EXPECT_GT(inkOf(TFontStyles{fsBold}), plain);
}

TEST(PangoTextRenderer, GlyphsBlendOverTheBackgroundAndKeepItsAlpha) {
  // A half-transparent blue background: uncovered pixels keep it exactly,
  // covered ones take the ink, and no pixel becomes more transparent.
  const TRGBQuad background{200, 0, 0, 128};
  TPixelBuffer surface(60, 24);
  for (int y = 0; y < surface.Height(); ++y) std::fill(surface.Row(y), surface.Row(y) + surface.Width(), background);
  TPangoTextRenderer renderer;
  const auto font = MakeFont({.height = -16, .color = clRed});
  renderer.DrawText(surface.View(), *font, 2, 2, u"Hello", RECT{0, 0, 60, 24});
  int untouched = 0;
  int covered = 0;
  for (int y = 0; y < surface.Height(); ++y) {
    for (int x = 0; x < surface.Width(); ++x) {
      const TRGBQuad pixel = surface.Row(y)[x];
      // Alpha starts at 128 and may only rise, also on the soft edges where ink and background
      // mix.
      EXPECT_GE(pixel.rgbReserved, background.rgbReserved) << x << "," << y;
      if (pixel == background) ++untouched;
      // Full coverage replaces the background altogether: opaque red, with none of the blue and
      // none of the half transparency left.
      if (pixel == TRGBQuad{0, 0, 255, 255}) ++covered;
    }
  }
  EXPECT_GT(untouched, 0);
  EXPECT_GT(covered, 0);
}

TEST(PangoTextRenderer, ACanvasWithItDrawsOnTheBrushAndMovesThePenByTheExtent) {
  TBitmap bitmap(100, 30);
  TCanvas* canvas = bitmap.GetCanvas();
  // The canvas must be given the renderer before anything is measured or drawn, as both the extent
  // and the text below are meant to come from it.
  canvas->SetTextRenderer(std::make_shared<TPangoTextRenderer>());
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect({0, 0, 100, 30});
  canvas->GetFont()->SetSize(12);
  canvas->GetFont()->SetColor(clNavy);
  // The brush changes from white to yellow after the fill, so the background painted behind the
  // text can be told from the rest of the bitmap.
  canvas->GetBrush()->SetColor(clYellow);
  const TSize extent = canvas->TextExtent(u"Hello");
  canvas->TextOut(3, 4, u"Hello");
  // The pen moves right by the width just measured and keeps its height: a text 40 pixels wide
  // would leave it at (43, 4).
  EXPECT_EQ(canvas->GetPenPos(), (POINT{3 + extent.cx, 4}));
  const RECT box{3, 4, 3 + extent.cx, 4 + extent.cy};
  int navy = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 100; ++x) {
      const TColor c = canvas->GetPixels(x, y);
      // Outside the box neither brush nor ink may show. Inside it only pure navy is counted, since
      // the soft edges are mixtures of navy and yellow.
      if (!Inside(box, x, y)) {
        EXPECT_EQ(c, clWhite) << x << "," << y;
      } else if (c == clNavy) {
        ++navy;
      }
    }
  }
  EXPECT_GT(navy, 0);
  EXPECT_EQ(canvas->GetPixels(box.left, box.top), clYellow) << "the corner of the box shows the brush";
}

}  // namespace
