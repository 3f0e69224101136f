#pragma once
// TVuvBitmap: the UI pack's picture holder. It owns a TPicture and stores it
// in the picture's own format (PNG for bitmaps and PNG images, the original
// data for JPEG); an empty picture stores as nothing at all, and loading
// nothing gives an empty picture again.

#include <memory>

#include "vcl/classes/events.h"
#include "vcl/graphics/picture.h"

class TVuvBitmap : public TPersistent {
  VUV_CLASS(TVuvBitmap, TPersistent)

 public:
  TVuvBitmap();
  ~TVuvBitmap() override;

  // Owned; setting copies the given picture's graphic.
  TPicture* GetPicture() const { return FPicture.get(); }
  void SetPicture(TPicture* Value);
  // The picture as a bitmap. A PNG or JPEG picture is converted to a bitmap
  // of the same pixels first, so nothing is lost (it then stores as PNG).
  TBitmap* GetBitmap();
  bool GetEmpty() const;
  int GetWidth() const { return FPicture->GetWidth(); }
  int GetHeight() const { return FPicture->GetHeight(); }

  // Reads from the stream's position: nothing left to read empties the
  // picture, otherwise the format is recognised from the data (PNG or JPEG;
  // anything else raises EInvalidGraphic and changes nothing).
  void LoadFromStream(TStream* Stream);
  // Writes the picture in its own format; an empty picture writes nothing.
  void SaveToStream(TStream* Stream) const;
  void LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName) const;

  // From another TVuvBitmap, a picture or a graphic; nil empties.
  void Assign(TPersistent* Source) override;

  // The picture was replaced or changed.
  TNotifyEvent OnChange;

 protected:
  // Into a picture or a graphic.
  void AssignTo(TPersistent* Dest) const override;

 private:
  std::unique_ptr<TPicture> FPicture;
};
