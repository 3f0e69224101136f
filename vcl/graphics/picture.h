#pragma once
// TPicture: holds one graphic of any class (bitmap, PNG, JPEG) and loads data
// of any supported format, recognising it by its signature. OnChange fires
// whenever the graphic is replaced or changes.

#include <memory>

#include "vcl/classes/events.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/graphic.h"

class TPicture : public TPersistent {
  VUV_CLASS(TPicture, TPersistent)

 public:
  TPicture();
  ~TPicture() override;

  // Null when the picture is empty. Setting stores a copy of the same class
  // as Value (null clears the picture).
  TGraphic* GetGraphic() const { return FGraphic.get(); }
  void SetGraphic(TGraphic* Value);
  // The graphic as a bitmap. As on the platform, a picture holding another
  // kind of graphic replaces it with a new, empty bitmap.
  TBitmap* GetBitmap();
  // 0 when the picture is empty.
  int GetWidth() const { return FGraphic ? FGraphic->GetWidth() : 0; }
  int GetHeight() const { return FGraphic ? FGraphic->GetHeight() : 0; }

  // Recognises PNG or JPEG data at the stream's position. Unknown data (or
  // none) raises EInvalidGraphic; a failed load leaves the picture and the
  // stream position as they were.
  void LoadFromStream(TStream* Stream);
  // Writes the graphic in its own format; an empty picture writes nothing.
  void SaveToStream(TStream* Stream) const;
  void LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName) const;

  // From a picture (its graphic is copied), a graphic, or nil (clears).
  void Assign(TPersistent* Source) override;

  TNotifyEvent OnChange;

 protected:
  // Into a graphic: the graphic assigns from this picture's graphic (an
  // empty picture empties it).
  void AssignTo(TPersistent* Dest) const override;
  virtual void Changed(TObject* Sender);

 private:
  // Takes ownership, watches the graphic's changes and reports the change.
  void Replace(std::unique_ptr<TGraphic> Graphic);

  std::unique_ptr<TGraphic> FGraphic;
};
