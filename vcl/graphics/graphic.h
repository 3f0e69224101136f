#pragma once
// TGraphic: the abstract picture format (bitmap, PNG, JPEG). A graphic knows
// its size, reads and writes its own format through streams and files, draws
// itself on a canvas and converts to and from other graphics through pixels.
//
// A load that fails raises EInvalidGraphic and leaves both the graphic and the
// stream position as they were.

#include <memory>

#include "vcl/classes/events.h"
#include "vcl/classes/stream.h"
#include "vcl/graphics/graphics_errors.h"
#include "vcl/graphics/pixel_buffer.h"

class TCanvas;

class TGraphic : public TPersistent {
  VUV_CLASS(TGraphic, TPersistent)

 public:
  virtual bool GetEmpty() const = 0;
  virtual int GetWidth() const = 0;
  virtual void SetWidth(int Value) = 0;
  virtual int GetHeight() const = 0;
  virtual void SetHeight(int Value) = 0;

  // Reads the graphic from the stream's position on; the position ends just
  // after the graphic's data.
  virtual void LoadFromStream(TStream* Stream) = 0;
  // Writes the graphic in its own format at the stream's position; an empty
  // graphic writes nothing.
  virtual void SaveToStream(TStream* Stream) const = 0;
  void LoadFromFile(const String& FileName);
  // An existing file is only replaced once the graphic has been encoded.
  void SaveToFile(const String& FileName) const;

  // A new, empty graphic of the same class (what a picture copies into).
  virtual std::unique_ptr<TGraphic> NewGraphic() const = 0;
  // The image as pixels with meaningful, straight alpha (255 where opaque),
  // for converting between graphic classes.
  virtual TPixelBuffer ToPixels() const = 0;

  // Set by every change; cleared only by the owner.
  bool GetModified() const { return FModified; }
  void SetModified(bool Value);

  TNotifyEvent OnChange;

 protected:
  friend class TCanvas;
  // Draws the graphic scaled into Rect; the canvas has checked that there is
  // something to draw on.
  virtual void Draw(TCanvas* ACanvas, const RECT& Rect) const = 0;
  virtual void Changed(TObject* Sender);

 private:
  bool FModified = false;
};

// What the stream helpers of the graphic classes share.
namespace vcl::graphics {

// Null streams are a programming error, reported clearly rather than crashing.
void RequireStream(const TStream* Stream);

// Reads the rest of the stream and hands it to `decode`, which returns how
// many bytes the graphic took up; the position ends just after them. If
// `decode` throws, the position goes back to where it was.
template <class Decode>
void LoadFromStreamWith(TStream* Stream, Decode decode) {
  RequireStream(Stream);
  const std::int64_t start = Stream->GetPosition();
  try {
    const TBytes data = Stream->ReadRest();
    const std::size_t used = decode(data);
    Stream->SetPosition(start + static_cast<std::int64_t>(used));
  } catch (...) {
    Stream->SetPosition(start);
    throw;
  }
}

}  // namespace vcl::graphics
