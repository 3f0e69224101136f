/*
 * Wraps an owned picture and passes its change events on as its own, so loading, assigning and
 * converting all go through that one picture. Streams and files use the same pair of methods, in
 * which an empty picture corresponds to no data.
 */
#include "vcl/pack/vuv_bitmap.h"

#include "vcl/classes/handle_stream.h"
#include "vcl/classes/memory_stream.h"

VUV_REGISTER_CLASS(TVuvBitmap) {
  c.Property(u"Picture", &TVuvBitmap::GetPicture, &TVuvBitmap::SetPicture);
}

TVuvBitmap::TVuvBitmap() : FPicture(std::make_unique<TPicture>()) {
  // The handler captures this object, which is why the destructor detaches it before the picture
  // goes away.
  FPicture->OnChange = [this](TObject*) {
    if (Assigned(OnChange)) OnChange(this);
  };
}

TVuvBitmap::~TVuvBitmap() { FPicture->OnChange = nullptr; }

void TVuvBitmap::SetPicture(TPicture* Value) { FPicture->Assign(Value); }

TBitmap* TVuvBitmap::GetBitmap() {
  TGraphic* graphic = FPicture->GetGraphic();
  // Only a graphic of another kind is converted; this replaces the stored graphic, so a getter
  // call can change the picture.
  if (graphic && !dynamic_cast<TBitmap*>(graphic)) {
    TBitmap converted;
    converted.Assign(graphic);
    FPicture->SetGraphic(&converted);
  }
  return FPicture->GetBitmap();
}

bool TVuvBitmap::GetEmpty() const {
  const TGraphic* graphic = FPicture->GetGraphic();
  return !graphic || graphic->GetEmpty();
}

void TVuvBitmap::LoadFromStream(TStream* Stream) {
  vcl::graphics::RequireStream(Stream);
  // Mirrors SaveToStream, which writes no bytes for an empty picture.
  if (Stream->GetPosition() >= Stream->GetSize()) {
    FPicture->SetGraphic(nullptr);
    return;
  }
  FPicture->LoadFromStream(Stream);
}

void TVuvBitmap::SaveToStream(TStream* Stream) const {
  vcl::graphics::RequireStream(Stream);
  if (!GetEmpty()) FPicture->SaveToStream(Stream);
}

void TVuvBitmap::LoadFromFile(const String& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TVuvBitmap::SaveToFile(const String& FileName) const {
  // Encoded first, so that a failure leaves an existing file alone.
  TMemoryStream encoded;
  SaveToStream(&encoded);
  TFileStream stream(FileName, fmCreate);
  encoded.SaveToStream(&stream);
}

void TVuvBitmap::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TVuvBitmap*>(Source)) {
    // Assigning an object to itself does nothing.
    if (other != this) FPicture->Assign(other->FPicture.get());
  } else if (Source == nullptr || dynamic_cast<TPicture*>(Source) || dynamic_cast<TGraphic*>(Source)) {
    FPicture->Assign(Source);
  } else {
    inherited::Assign(Source);
  }
}

void TVuvBitmap::AssignTo(TPersistent* Dest) const {
  if (dynamic_cast<TPicture*>(Dest) || dynamic_cast<TGraphic*>(Dest)) {
    // The destination does the copying, with the inner picture as its source, because this wrapper
    // is not a graphic itself.
    Dest->Assign(FPicture.get());
  } else {
    inherited::AssignTo(Dest);
  }
}
