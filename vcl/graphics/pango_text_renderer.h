#pragma once
// Real text for the windowed mode: lines are shaped and rasterized by Pango
// through cairo, in the installed fonts. A family that is not installed falls
// back as fontconfig chooses (to a monospaced face for fpFixed), so every name
// gives readable text. Each line has the font's own height and baseline,
// whatever fallback faces its characters need.
//
// The font's Height is in pixels, as TFont defines it: negative is the
// character height without internal leading (Pango's em size), positive the
// whole cell, 0 the default of 11 pixels (8 points at 96 pixels per inch).
// Pango itself is an implementation detail: this header needs no Pango.

#include "vcl/graphics/text_renderer.h"

class TPangoTextRenderer : public TTextRenderer {
 public:
  // The logical box of the line: its advance width and the font's line height
  // (ascent plus descent); an empty text is 0 wide and one line high.
  TSize TextExtent(const TFont& font, std::u16string_view text) override;
  // Blends the glyph coverage in the font's color over the surface, limited
  // to `clip`, the surface and the box TextExtent reports at (x, y).
  void DrawText(const TPixelView& surface, const TFont& font, int x, int y, std::u16string_view text,
                const RECT& clip) override;
};
