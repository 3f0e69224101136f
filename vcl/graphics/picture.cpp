/*
 * Owns one graphic and routes each replacement through Replace, which moves the change handler
 * from the old graphic to the new one and then notifies. Loading picks a graphic class from the
 * data's signature and hands the new object over only after it has read its data; setting a
 * graphic copies it first. Edits made inside the held graphic arrive through that handler and
 * leave as the picture's own OnChange.
 */
#include "vcl/graphics/picture.h"

#include <algorithm>

#include "vcl/classes/handle_stream.h"
#include "vcl/graphics/image_format.h"

VUV_REGISTER_CLASS(TPicture) {}

TPicture::TPicture() = default;

TPicture::~TPicture() {
  // The graphic must not report into a picture being destroyed.
  if (FGraphic) FGraphic->OnChange = nullptr;
}

void TPicture::Replace(std::unique_ptr<TGraphic> Graphic) {
  // The move below destroys the old graphic, which must not call back into the picture while it
  // goes away.
  if (FGraphic) FGraphic->OnChange = nullptr;
  FGraphic = std::move(Graphic);
  if (FGraphic) FGraphic->OnChange = [this](TObject* Sender) { Changed(Sender); };
  Changed(this);
}

void TPicture::SetGraphic(TGraphic* Value) {
  // Setting the graphic already held does nothing. Null is let through, so clearing an empty
  // picture still fires OnChange.
  if (Value == FGraphic.get() && Value != nullptr) return;
  std::unique_ptr<TGraphic> copy;
  if (Value) {
    copy = Value->NewGraphic();
    copy->Assign(Value);
  }
  Replace(std::move(copy));
}

TBitmap* TPicture::GetBitmap() {
  // The cast also yields null for an empty picture, which therefore gets a new bitmap too. The
  // picture keeps ownership, so the returned pointer lasts only until the next replacement.
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) Replace(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

void TPicture::LoadFromStream(TStream* Stream) {
  vcl::graphics::RequireStream(Stream);
  const std::int64_t start = Stream->GetPosition();
  std::uint8_t header[ImageSignatureLength] = {};
  const std::int64_t got = Stream->Read(header, sizeof header);
  // The header was only peeked at: the graphic must read from the first signature byte.
  Stream->SetPosition(start);
  const TImageFormat format = DetectImageFormat(std::span(header, static_cast<std::size_t>(std::max<std::int64_t>(got, 0))));
  std::unique_ptr<TGraphic> graphic = NewGraphicForFormat(format);
  if (!graphic) {
    throw EInvalidGraphic(got <= 0 ? u"No picture data to read" : u"Unknown picture format");
  }
  graphic->LoadFromStream(Stream);
  Replace(std::move(graphic));
}

void TPicture::SaveToStream(TStream* Stream) const {
  vcl::graphics::RequireStream(Stream);
  if (FGraphic) FGraphic->SaveToStream(Stream);
}

void TPicture::LoadFromFile(const String& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TPicture::SaveToFile(const String& FileName) const {
  if (FGraphic) {
    FGraphic->SaveToFile(FileName);
  } else {
    // An empty picture stores as nothing: the file is left empty.
    TFileStream stream(FileName, fmCreate);
  }
}

void TPicture::Assign(TPersistent* Source) {
  if (Source == nullptr) {
    SetGraphic(nullptr);
  } else if (auto* picture = dynamic_cast<TPicture*>(Source)) {
    if (picture != this) SetGraphic(picture->GetGraphic());
  } else if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    SetGraphic(graphic);
  } else {
    inherited::Assign(Source);
  }
}

void TPicture::AssignTo(TPersistent* Dest) const {
  // An empty picture empties the graphic.
  if (dynamic_cast<TGraphic*>(Dest)) {
    Dest->Assign(FGraphic.get());
  } else {
    inherited::AssignTo(Dest);
  }
}

void TPicture::Changed(TObject*) {
  if (Assigned(OnChange)) OnChange(this);
}
