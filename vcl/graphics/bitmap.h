#pragma once
// TBitmap: a 32-bit pixel image (blue, green, red, alpha) with a canvas to
// draw on. Bitmaps are stored as PNG on this platform: LoadFromStream and
// SaveToStream read and write PNG data.
//
// AlphaFormat says what the fourth byte means: afIgnored (the default) treats
// every pixel as opaque, afDefined as straight alpha, afPremultiplied as alpha
// the colors were multiplied by.

#include <memory>

#include "vcl/graphics/canvas.h"
#include "vcl/graphics/graphic.h"

// Only pf32bit is stored; pfDevice means the screen's format, which is 32-bit here.
enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
using enum TPixelFormat;

enum class TAlphaFormat { afIgnored, afDefined, afPremultiplied };
using enum TAlphaFormat;

class TBitmap : public TGraphic {
  VUV_CLASS(TBitmap, TGraphic)

 public:
  TBitmap();
  TBitmap(int AWidth, int AHeight);
  ~TBitmap() override;

  // From another bitmap, or from any graphic through its pixels; nil empties.
  void Assign(TPersistent* Source) override;

  bool GetEmpty() const override { return FPixels.Empty(); }
  int GetWidth() const override { return FPixels.Width(); }
  void SetWidth(int Value) override { SetSize(Value, GetHeight()); }
  int GetHeight() const override { return FPixels.Height(); }
  void SetHeight(int Value) override { SetSize(GetWidth(), Value); }
  // Keeps the pixels that still fit; new ones are black. Raises
  // EInvalidGraphicOperation for a negative or too large size.
  void SetSize(int AWidth, int AHeight);

  TPixelFormat GetPixelFormat() const { return pf32bit; }
  // Raises EInvalidGraphicOperation for formats other than pf32bit and pfDevice.
  void SetPixelFormat(TPixelFormat Value);
  TAlphaFormat GetAlphaFormat() const { return FAlphaFormat; }
  // Moving between afDefined and afPremultiplied converts the pixels.
  void SetAlphaFormat(TAlphaFormat Value);

  // Created on first use; owned by the bitmap.
  TCanvas* GetCanvas();
  // The pixels of one row (TRGBQuad each). Raises EInvalidGraphicOperation
  // for a row outside the bitmap.
  void* ScanLine(int Row);

  // PNG data; an empty stream (nothing left to read) gives an empty bitmap.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) const override;

  std::unique_ptr<TGraphic> NewGraphic() const override { return std::make_unique<TBitmap>(); }
  TPixelBuffer ToPixels() const override;

 protected:
  void Draw(TCanvas* ACanvas, const RECT& Rect) const override;

 private:
  class TBitmapCanvas;

  TPixelBuffer FPixels;
  TAlphaFormat FAlphaFormat = afIgnored;
  std::unique_ptr<TBitmapCanvas> FCanvas;
};
