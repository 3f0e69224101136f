/*
 * Keeps an image as one pixel buffer plus a tag for the meaning of its fourth byte, and consults
 * that tag when pixels leave the bitmap through ToPixels, PNG or drawing. Assigning, loading,
 * resizing and drawing on the canvas report their changes through Changed. The canvas has no
 * pixels of its own: it asks for the owner's buffer at each use, so it stays usable after the
 * buffer is replaced.
 */
#include "vcl/graphics/bitmap.h"

#include <algorithm>

#include "vcl/graphics/pixel_ops.h"
#include "vcl/graphics/png_codec.h"

VUV_REGISTER_CLASS(TBitmap) {}

// The bitmap's canvas draws on the bitmap's pixels and reports every drawing
// as a change of the bitmap.
class TBitmap::TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* owner) : FOwner(owner) {}
  TPixelView Surface() const override { return FOwner->FPixels.View(); }

 protected:
  // The canvas's own OnChange runs first, then the bitmap's notification.
  void Changed() override {
    TCanvas::Changed();
    FOwner->Changed(FOwner);
  }

 private:
  TBitmap* FOwner;
};

namespace {

// Adding 127 before dividing by 255 rounds to the nearest value: 200 at alpha 128 gives 25727 /
// 255 = 100.
void Premultiply(TPixelBuffer& pixels) {
  for (int y = 0; y < pixels.Height(); ++y) {
    for (TRGBQuad* p = pixels.Row(y); p != pixels.Row(y) + pixels.Width(); ++p) {
      const unsigned a = p->rgbReserved;
      p->rgbBlue = static_cast<BYTE>((p->rgbBlue * a + 127) / 255);
      p->rgbGreen = static_cast<BYTE>((p->rgbGreen * a + 127) / 255);
      p->rgbRed = static_cast<BYTE>((p->rgbRed * a + 127) / 255);
    }
  }
}

// Rounding loses a little: the 100 made from 200 at alpha 128 comes back as 25564 / 128 = 199.
// Alpha 0 is skipped because it would divide by zero and leaves no colour to recover; the cap at
// 255 catches colours larger than their alpha.
void Unpremultiply(TPixelBuffer& pixels) {
  for (int y = 0; y < pixels.Height(); ++y) {
    for (TRGBQuad* p = pixels.Row(y); p != pixels.Row(y) + pixels.Width(); ++p) {
      const unsigned a = p->rgbReserved;
      if (a == 0 || a == 255) continue;
      auto undo = [a](unsigned c) { return static_cast<BYTE>(std::min(255u, (c * 255 + a / 2) / a)); };
      p->rgbBlue = undo(p->rgbBlue);
      p->rgbGreen = undo(p->rgbGreen);
      p->rgbRed = undo(p->rgbRed);
    }
  }
}

void MakeOpaque(TPixelBuffer& pixels) {
  for (int y = 0; y < pixels.Height(); ++y) {
    for (TRGBQuad* p = pixels.Row(y); p != pixels.Row(y) + pixels.Width(); ++p) p->rgbReserved = 255;
  }
}

bool AnyTranslucent(const TPixelBuffer& pixels) {
  for (int y = 0; y < pixels.Height(); ++y) {
    for (const TRGBQuad* p = pixels.Row(y); p != pixels.Row(y) + pixels.Width(); ++p) {
      if (p->rgbReserved != 255) return true;
    }
  }
  return false;
}

}  // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int AWidth, int AHeight) : FPixels(AWidth, AHeight) {}

TBitmap::~TBitmap() = default;

void TBitmap::Assign(TPersistent* Source) {
  if (Source == nullptr) {
    FPixels = TPixelBuffer();
    FAlphaFormat = afIgnored;
    Changed(this);
    return;
  }
  // Tested before TGraphic, which a bitmap also is: this branch keeps the source's alpha format
  // and raw bytes, where ToPixels would convert them.
  if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
    if (bitmap == this) return;
    FPixels = bitmap->FPixels;
    FAlphaFormat = bitmap->FAlphaFormat;
    Changed(this);
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    TPixelBuffer pixels = graphic->ToPixels();
    // Must come before the move, which gives the pixels away. A fully opaque picture becomes
    // afIgnored.
    FAlphaFormat = AnyTranslucent(pixels) ? afDefined : afIgnored;
    FPixels = std::move(pixels);
    Changed(this);
    return;
  }
  inherited::Assign(Source);
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  if (AWidth == GetWidth() && AHeight == GetHeight()) return;
  FPixels.Resize(AWidth, AHeight);
  Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value != pf32bit && Value != pfDevice) {
    throw EInvalidGraphicOperation(u"Only 32-bit bitmaps are supported");
  }
}

void TBitmap::SetAlphaFormat(TAlphaFormat Value) {
  if (Value == FAlphaFormat) return;
  // Only these two moves touch the pixels; a switch to or from afIgnored just changes how the same
  // bytes are read.
  if (FAlphaFormat == afDefined && Value == afPremultiplied) Premultiply(FPixels);
  if (FAlphaFormat == afPremultiplied && Value == afDefined) Unpremultiply(FPixels);
  FAlphaFormat = Value;
  Changed(this);
}

TCanvas* TBitmap::GetCanvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(this);
  return FCanvas.get();
}

void* TBitmap::ScanLine(int Row) {
  if (Row < 0 || Row >= GetHeight()) throw EInvalidGraphicOperation(u"Scan line index out of range");
  return FPixels.Row(Row);
}

void TBitmap::LoadFromStream(TStream* Stream) {
  TDecodedImage image;
  vcl::graphics::LoadFromStreamWith(Stream, [&image](const TBytes& data) {
    if (!data.empty()) image = DecodePng(data);
    return image.ByteCount;
  });
  // Reached only when decoding did not throw, so a failed load leaves the old picture in place.
  FPixels = std::move(image.Pixels);
  FAlphaFormat = image.HasAlpha ? afDefined : afIgnored;
  Changed(this);
}

void TBitmap::SaveToStream(TStream* Stream) const {
  vcl::graphics::RequireStream(Stream);
  if (GetEmpty()) return;
  const bool withAlpha = FAlphaFormat != afIgnored;
  // PNG holds straight alpha, so premultiplied pixels are converted first.
  const std::vector<std::uint8_t> data = FAlphaFormat == afPremultiplied ? EncodePng(ToPixels(), true)
                                                                          : EncodePng(FPixels, withAlpha);
  Stream->WriteBuffer(data);
}

TPixelBuffer TBitmap::ToPixels() const {
  TPixelBuffer pixels = FPixels;
  switch (FAlphaFormat) {
    case afIgnored: MakeOpaque(pixels); break;
    case afDefined: break;
    case afPremultiplied: Unpremultiply(pixels); break;
  }
  return pixels;
}

void TBitmap::Draw(TCanvas* ACanvas, const RECT& Rect) const {
  const TPixelView surface = ACanvas->Surface();
  const RECT everywhere = {0, 0, surface.Width, surface.Height};
  // Drawing onto itself (or premultiplied pixels) goes through a copy.
  const bool copy = FAlphaFormat == afPremultiplied || surface.Bits == FPixels.Bits();
  const TPixelBuffer copied = copy ? ToPixels() : TPixelBuffer();
  const TPixelBuffer& source = copy ? copied : FPixels;
  // The source is not premultiplied by now, since such pixels went through ToPixels; for afIgnored
  // the stored alpha must not take part in blending.
  const TPixelBlend blend = FAlphaFormat == afIgnored ? TPixelBlend::CopyOpaque : TPixelBlend::AlphaBlend;
  DrawPixels(surface, Rect, source, blend, everywhere);
}
