#pragma once
// TCanvas: drawing on a 32-bit pixel surface with a font, a pen and a brush.
// A plain TCanvas has no surface: it measures text but draws nothing. Classes
// that own pixels (TBitmap) hand out a canvas whose Surface() is theirs.
//
// Coordinates follow the platform: a rectangle covers left..right-1 and
// top..bottom-1, and drawing outside the surface is cut off silently.

#include <memory>

#include "vcl/classes/events.h"
#include "vcl/graphics/brush.h"
#include "vcl/graphics/font.h"
#include "vcl/graphics/pen.h"
#include "vcl/graphics/pixel_buffer.h"
#include "vcl/graphics/text_renderer.h"

class TGraphic;

// What reading a pixel outside the surface gives, as on the platform.
inline constexpr TColor CLR_INVALID = -1;

class TCanvas : public TPersistent {
  VUV_CLASS(TCanvas, TPersistent)

 public:
  TCanvas();
  ~TCanvas() override;

  // The tools are owned by the canvas; the setters copy the given tool.
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  TBrush* GetBrush() const { return FBrush.get(); }
  void SetBrush(TBrush* Value) { FBrush->Assign(Value); }
  TPen* GetPen() const { return FPen.get(); }
  void SetPen(TPen* Value) { FPen->Assign(Value); }
  POINT GetPenPos() const { return FPenPos; }
  void SetPenPos(POINT Value) { FPenPos = Value; }

  // The pixels drawn on; an empty view for a canvas without a surface.
  virtual TPixelView Surface() const { return {}; }

  void MoveTo(int X, int Y) { FPenPos = {X, Y}; }
  // A line in the pen from the pen position up to, not including, (X, Y);
  // the pen position moves there.
  void LineTo(int X, int Y);
  // Fills with the brush; a clear brush fills nothing.
  void FillRect(const RECT& Rect);
  // Outline in the pen (drawn inside the rectangle, Pen.Width thick) and the
  // inside filled with the brush. With a clear pen the fill leaves out the
  // last column and row, as the platform does.
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const RECT& Rect) { Rectangle(Rect.left, Rect.top, Rect.right, Rect.bottom); }
  // CLR_INVALID outside the surface; setting a pixel there does nothing.
  TColor GetPixels(int X, int Y) const;
  void SetPixels(int X, int Y, TColor Color);
  // A graphic at its own size with its top-left corner at (X, Y); one with
  // transparency (a PNG, a bitmap with defined alpha) is blended.
  void Draw(int X, int Y, TGraphic* Graphic);
  // A graphic scaled to fill Rect.
  void StretchDraw(const RECT& Rect, TGraphic* Graphic);

  // Text, through the canvas's text renderer (see text_renderer.h).
  TSize TextExtent(const String& Text) const;
  int TextWidth(const String& Text) const { return TextExtent(Text).cx; }
  int TextHeight(const String& Text) const { return TextExtent(Text).cy; }
  // One line at (X, Y) in the font's color, on the brush's color unless the
  // brush is clear; the pen position moves to the end of the text.
  void TextOut(int X, int Y, const String& Text);
  // As TextOut, but nothing outside Rect is touched, and unless the brush is
  // clear the whole of Rect is filled first.
  void TextRect(const RECT& Rect, int X, int Y, const String& Text);

  // The renderer used for text: the canvas's own, or else the default one.
  std::shared_ptr<TTextRenderer> GetTextRenderer() const;
  // Null returns the canvas to the default renderer.
  void SetTextRenderer(std::shared_ptr<TTextRenderer> Value) { FTextRenderer = std::move(Value); }

  // Raised around every drawing operation that can change pixels.
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

 protected:
  virtual void Changing();
  virtual void Changed();

 private:
  RECT SurfaceRect() const;
  void DrawGraphic(const RECT& Rect, TGraphic* Graphic);
  void DrawText(const RECT& Clip, bool FillClip, int X, int Y, const String& Text);

  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TPen> FPen;
  POINT FPenPos;
  std::shared_ptr<TTextRenderer> FTextRenderer;
};
