/*
 * Publishes the font's properties by name and implements its setters. A property setter compares
 * first and calls Changed only for a new value, so OnChange stays quiet on repeated assignments.
 * Only the pixel height is stored; the point size is computed from it on demand.
 */
#include "vcl/graphics/font.h"

#include "vcl/graphics/mul_div.h"

VUV_REGISTER_CLASS(TFont) {
  c.Property(u"Charset", &TFont::GetCharset, &TFont::SetCharset);
  c.Property(u"Color", &TFont::GetColor, &TFont::SetColor);
  c.Property(u"Height", &TFont::GetHeight, &TFont::SetHeight);
  c.Property(u"Name", &TFont::GetName, &TFont::SetName);
  c.Enum(u"Pitch", {u"fpDefault", u"fpVariable", u"fpFixed"}, u"TFontPitch", &TFont::GetPitch, &TFont::SetPitch);
  c.Property(u"Size", &TFont::GetSize, &TFont::SetSize);
  // The set travels as an integer bit mask; the kind, type name and element names added below
  // describe it as a set, with the names in TFontStyle's order.
  TPropInfo& style = c.Property(
      u"Style", [](const TFont& f) { return static_cast<std::int64_t>(f.GetStyle().Mask()); },
      [](TFont& f, std::int64_t mask) { f.SetStyle(TFontStyles::FromMask(static_cast<std::uint64_t>(mask))); });
  style.Kind = TTypeKind::tkSet;
  style.TypeName = u"TFontStyles";
  style.EnumNames = {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"};
}

TFont::TFont() = default;

void TFont::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TFont*>(Source);
  if (!source) {
    inherited::Assign(Source);
    return;
  }
  // For example, a source of height -11 at 96 pixels per inch has size 8, which becomes height -16
  // in a font at 144. The target keeps its own resolution.
  const int height =
      FPixelsPerInch == source->FPixelsPerInch ? source->FHeight : -MulDiv(source->GetSize(), FPixelsPerInch, 72);
  // Compared before copying, so that one Assign raises at most one OnChange, after all fields are
  // in place.
  const bool differs = FName != source->FName || FHeight != height || FColor != source->FColor ||
                       FStyle != source->FStyle || FCharset != source->FCharset || FPitch != source->FPitch;
  FName = source->FName;
  FHeight = height;
  FColor = source->FColor;
  FStyle = source->FStyle;
  FCharset = source->FCharset;
  FPitch = source->FPitch;
  if (differs) Changed();
}

void TFont::SetName(const String& value) {
  if (FName == value) return;
  FName = value;
  Changed();
}

void TFont::SetHeight(int value) {
  if (FHeight == value) return;
  FHeight = value;
  Changed();
}

int TFont::GetSize() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }

// Goes through SetHeight, so a size that rounds to the current height changes nothing and raises
// no event.
void TFont::SetSize(int value) { SetHeight(-MulDiv(value, FPixelsPerInch, 72)); }

void TFont::SetColor(TColor value) {
  if (FColor == value) return;
  FColor = value;
  Changed();
}

void TFont::SetStyle(TFontStyles value) {
  if (FStyle == value) return;
  FStyle = value;
  Changed();
}

void TFont::SetCharset(TFontCharset value) {
  if (FCharset == value) return;
  FCharset = value;
  Changed();
}

void TFont::SetPitch(TFontPitch value) {
  if (FPitch == value) return;
  FPitch = value;
  Changed();
}

void TFont::SetPixelsPerInch(int value) {
  if (value < 1) {
    throw EArgumentOutOfRangeException(u"PixelsPerInch must be at least 1, not " + runtime::IntToStr(value));
  }
  FPixelsPerInch = value;
}
