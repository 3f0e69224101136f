#pragma once
// TJPEGImage: a JPEG picture. This system only reads JPEG: loading decodes the
// pixels and keeps the original data, and saving writes that data back
// unchanged, so a JPEG passes through a picture without losing quality.

#include <cstdint>
#include <span>
#include <vector>

#include "vcl/graphics/graphic.h"

class TJPEGImage : public TGraphic {
  VUV_CLASS(TJPEGImage, TGraphic)

 public:
  TJPEGImage();

  // From another JPEG image; nil empties. Other graphics cannot be assigned,
  // since that would need a JPEG encoder (EConvertError).
  void Assign(TPersistent* Source) override;

  bool GetEmpty() const override { return FPixels.Empty(); }
  int GetWidth() const override { return FPixels.Width(); }
  int GetHeight() const override { return FPixels.Height(); }
  // A JPEG's size is that of its data; setting it has no effect.
  void SetWidth(int) override {}
  void SetHeight(int) override {}

  // An empty stream (nothing left to read) gives an empty image.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) const override;
  void LoadFromBuffer(std::span<const std::uint8_t> Data);
  // The JPEG data as loaded (nothing for an empty image).
  const std::vector<std::uint8_t>& Data() const { return FData; }

  std::unique_ptr<TGraphic> NewGraphic() const override { return std::make_unique<TJPEGImage>(); }
  TPixelBuffer ToPixels() const override { return FPixels; }

 protected:
  void Draw(TCanvas* ACanvas, const RECT& Rect) const override;

 private:
  std::vector<std::uint8_t> FData;
  TPixelBuffer FPixels;
};
