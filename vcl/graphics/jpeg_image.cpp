/*
 * Keeps a JPEG as two matching parts: the encoded bytes in FData and their decoded pixels in
 * FPixels. Loading and assigning replace both together and then call Changed; saving writes the
 * stored bytes back without encoding again, while drawing uses the pixels.
 */
#include "vcl/graphics/jpeg_image.h"

#include "vcl/graphics/canvas.h"
#include "vcl/graphics/jpeg_codec.h"
#include "vcl/graphics/pixel_ops.h"

VUV_REGISTER_CLASS(TJPEGImage) {}

TJPEGImage::TJPEGImage() = default;

void TJPEGImage::Assign(TPersistent* Source) {
  if (Source == nullptr) {
    FData.clear();
    FPixels = TPixelBuffer();
    Changed(this);
    return;
  }
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(Source)) {
    if (jpeg == this) return;
    FData = jpeg->FData;
    FPixels = jpeg->FPixels;
    Changed(this);
    return;
  }
  inherited::Assign(Source);
}

void TJPEGImage::LoadFromStream(TStream* Stream) {
  std::vector<std::uint8_t> data;
  TDecodedImage image;
  vcl::graphics::LoadFromStreamWith(Stream, [&](const TBytes& rest) {
    // An empty rest is no error: it leaves both locals empty, so the graphic becomes empty.
    if (rest.empty()) return std::size_t{0};
    image = DecodeJpeg(rest);
    data.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(image.ByteCount));
    return image.ByteCount;
  });
  // Reached only when decoding succeeded, so a failed load leaves the old image in place.
  FData = std::move(data);
  FPixels = std::move(image.Pixels);
  Changed(this);
}

void TJPEGImage::SaveToStream(TStream* Stream) const {
  vcl::graphics::RequireStream(Stream);
  Stream->WriteBuffer(FData);
}

void TJPEGImage::LoadFromBuffer(std::span<const std::uint8_t> Data) {
  TDecodedImage image = DecodeJpeg(Data);
  // Bytes after the image are not kept.
  FData.assign(Data.begin(), Data.begin() + static_cast<std::ptrdiff_t>(image.ByteCount));
  FPixels = std::move(image.Pixels);
  Changed(this);
}

void TJPEGImage::Draw(TCanvas* ACanvas, const RECT& Rect) const {
  const TPixelView surface = ACanvas->Surface();
  DrawPixels(surface, Rect, FPixels, TPixelBlend::CopyOpaque, {0, 0, surface.Width, surface.Height});
}
