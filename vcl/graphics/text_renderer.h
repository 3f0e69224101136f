#pragma once
// The text seam of TCanvas. A canvas measures and draws text only through a
// TTextRenderer, so that headless runs get fixed, predictable metrics and the
// windowed build can plug in a real text engine (GTK/Pango) without touching
// the canvas or the code that paints with it.
//
// A renderer deals with one line of text at a time; the canvas does the rest
// (background, clipping rectangle, pen position, change notification).

#include <memory>
#include <string_view>

#include "vcl/graphics/font.h"
#include "vcl/graphics/pixel_buffer.h"

struct TSize {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

class TTextRenderer {
 public:
  virtual ~TTextRenderer() = default;

  // Width and height in pixels of `text` set in `font`. Must not draw.
  virtual TSize TextExtent(const TFont& font, std::u16string_view text) = 0;
  // Draws `text` with its top-left corner at (x, y) in the font's color,
  // touching only pixels inside `clip` (which the canvas has already limited
  // to the surface). The background is the canvas's business.
  virtual void DrawText(const TPixelView& surface, const TFont& font, int x, int y, std::u16string_view text,
                        const RECT& clip) = 0;
};

// Fixed metrics, the same on every machine: a character (a surrogate pair
// counts once) is 7 pixels wide at the default font height of 11 pixels and
// scales with |Font.Height|; a line is |Font.Height| pixels high (a height of
// 0 means the default). Each visible character is drawn as a filled box, so
// drawn text can be seen and located.
class TFixedTextRenderer : public TTextRenderer {
 public:
  static constexpr int DefaultHeight = 11;
  static constexpr int CharWidthAtDefaultHeight = 7;

  TSize TextExtent(const TFont& font, std::u16string_view text) override;
  void DrawText(const TPixelView& surface, const TFont& font, int x, int y, std::u16string_view text,
                const RECT& clip) override;

  static int LineHeight(const TFont& font);
  static int CharWidth(const TFont& font);
};

// The renderer of every canvas that has none of its own; never null.
std::shared_ptr<TTextRenderer> GetDefaultTextRenderer();
// Replaces it (null restores the fixed-metric renderer). Meant for start-up,
// when the windowed mode installs its text engine.
void SetDefaultTextRenderer(std::shared_ptr<TTextRenderer> renderer);
