#pragma once
// TPngImage: a PNG picture held decoded, as 32-bit pixels with straight alpha.
// Saving writes RGBA, or RGB when every pixel is opaque.

#include <cstdint>
#include <span>
#include <vector>

#include "vcl/graphics/color.h"
#include "vcl/graphics/graphic.h"

class TPngImage : public TGraphic {
  VUV_CLASS(TPngImage, TGraphic)

 public:
  TPngImage();
  TPngImage(int AWidth, int AHeight);

  // From another PNG image, or from any graphic through its pixels; nil empties.
  void Assign(TPersistent* Source) override;

  bool GetEmpty() const override { return FPixels.Empty(); }
  int GetWidth() const override { return FPixels.Width(); }
  void SetWidth(int Value) override { SetSize(Value, GetHeight()); }
  int GetHeight() const override { return FPixels.Height(); }
  void SetHeight(int Value) override { SetSize(GetWidth(), Value); }
  // Keeps the pixels that still fit; new ones are transparent.
  void SetSize(int AWidth, int AHeight);

  // An empty stream (nothing left to read) gives an empty image.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) const override;
  // The same over memory: the PNG at the start of Data (bytes after its end
  // are ignored), and the encoded image (nothing for an empty one).
  void LoadFromBuffer(std::span<const std::uint8_t> Data);
  std::vector<std::uint8_t> SaveToBuffer() const;

  // Color of a pixel (alpha dropped); CLR_INVALID outside the image. Setting
  // makes the pixel opaque; outside the image it does nothing.
  TColor GetPixels(int X, int Y) const;
  void SetPixels(int X, int Y, TColor Value);
  // Alpha of a pixel (0 outside the image) and setting it alone.
  std::uint8_t GetAlpha(int X, int Y) const;
  void SetAlpha(int X, int Y, std::uint8_t Value);
  // The pixels of one row, blue, green, red, alpha. Raises
  // EInvalidGraphicOperation for a row outside the image.
  TRGBQuad* Scanline(int Row);

  std::unique_ptr<TGraphic> NewGraphic() const override { return std::make_unique<TPngImage>(); }
  TPixelBuffer ToPixels() const override { return FPixels; }

 protected:
  void Draw(TCanvas* ACanvas, const RECT& Rect) const override;

 private:
  bool Contains(int X, int Y) const { return X >= 0 && Y >= 0 && X < GetWidth() && Y < GetHeight(); }

  TPixelBuffer FPixels;
};
