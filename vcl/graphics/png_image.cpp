/*
 * Holds one picture as a decoded pixel buffer and moves it between that form and PNG data. Both
 * load paths decode into a temporary and only then take over its pixels, so data that fails to
 * decode leaves the current picture as it was. Saving encodes from the buffer, and the setters
 * edit it in place and report through Changed.
 */
#include "vcl/graphics/png_image.h"

#include "vcl/graphics/canvas.h"
#include "vcl/graphics/pixel_ops.h"
#include "vcl/graphics/png_codec.h"

VUV_REGISTER_CLASS(TPngImage) {}

namespace {

bool AllOpaque(const TPixelBuffer& pixels) {
  for (int y = 0; y < pixels.Height(); ++y) {
    for (const TRGBQuad* p = pixels.Row(y); p != pixels.Row(y) + pixels.Width(); ++p) {
      if (p->rgbReserved != 255) return false;
    }
  }
  return true;
}

}  // namespace

TPngImage::TPngImage() = default;

TPngImage::TPngImage(int AWidth, int AHeight) : FPixels(AWidth, AHeight) {}

void TPngImage::Assign(TPersistent* Source) {
  if (Source == nullptr) {
    FPixels = TPixelBuffer();
    Changed(this);
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    // Assigning an image to itself ends here, with no copy and no change notification.
    if (graphic == this) return;
    FPixels = graphic->ToPixels();
    Changed(this);
    return;
  }
  inherited::Assign(Source);
}

void TPngImage::SetSize(int AWidth, int AHeight) {
  if (AWidth == GetWidth() && AHeight == GetHeight()) return;
  FPixels.Resize(AWidth, AHeight);
  Changed(this);
}

void TPngImage::LoadFromStream(TStream* Stream) {
  TDecodedImage image;
  vcl::graphics::LoadFromStreamWith(Stream, [&image](const TBytes& data) {
    if (!data.empty()) image = DecodePng(data);
    return image.ByteCount;
  });
  FPixels = std::move(image.Pixels);
  Changed(this);
}

void TPngImage::SaveToStream(TStream* Stream) const {
  vcl::graphics::RequireStream(Stream);
  Stream->WriteBuffer(SaveToBuffer());
}

void TPngImage::LoadFromBuffer(std::span<const std::uint8_t> Data) {
  TDecodedImage image = DecodePng(Data);
  FPixels = std::move(image.Pixels);
  Changed(this);
}

std::vector<std::uint8_t> TPngImage::SaveToBuffer() const {
  if (GetEmpty()) return {};
  // One pixel with alpha 254 is enough to make the file RGBA; RGB is written only when the whole
  // scan finds 255.
  return EncodePng(FPixels, !AllOpaque(FPixels));
}

TColor TPngImage::GetPixels(int X, int Y) const {
  if (!Contains(X, Y)) return CLR_INVALID;
  return QuadToColor(FPixels.Row(Y)[X]);
}

void TPngImage::SetPixels(int X, int Y, TColor Value) {
  if (!Contains(X, Y)) return;
  FPixels.Row(Y)[X] = ColorToQuad(Value);
  Changed(this);
}

std::uint8_t TPngImage::GetAlpha(int X, int Y) const { return Contains(X, Y) ? FPixels.Row(Y)[X].rgbReserved : 0; }

void TPngImage::SetAlpha(int X, int Y, std::uint8_t Value) {
  if (!Contains(X, Y)) return;
  // Only the alpha byte is written, so the color survives even at alpha 0.
  FPixels.Row(Y)[X].rgbReserved = Value;
  Changed(this);
}

// The pointer leads straight into the pixel buffer, so writes through it raise no Changed, unlike
// SetPixels and SetAlpha.
TRGBQuad* TPngImage::Scanline(int Row) {
  if (Row < 0 || Row >= GetHeight()) throw EInvalidGraphicOperation(u"Scan line index out of range");
  return FPixels.Row(Row);
}

void TPngImage::Draw(TCanvas* ACanvas, const RECT& Rect) const {
  const TPixelView surface = ACanvas->Surface();
  DrawPixels(surface, Rect, FPixels, TPixelBlend::AlphaBlend, {0, 0, surface.Width, surface.Height});
}
