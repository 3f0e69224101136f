#pragma once
// TFont: the typeface a canvas writes text with. Size (points) and Height
// (pixels; negative for the character height without internal leading) are
// two views of one value, linked through PixelsPerInch:
//   Height = -MulDiv(Size, PixelsPerInch, 72),  Size = -MulDiv(Height, 72, PixelsPerInch).

#include <cstdint>

#include "vcl/graphics/color.h"
#include "vcl/graphics/graphics_object.h"
#include "vcl/system/sets.h"

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using enum TFontStyle;
using TFontStyles = TSet<TFontStyle>;

enum class TFontPitch { fpDefault, fpVariable, fpFixed };
using enum TFontPitch;

using TFontCharset = std::uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SYMBOL_CHARSET = 2;

// The screen resolution fonts are sized for unless told otherwise.
inline constexpr int DefaultPixelsPerInch = 96;

class TFont : public TGraphicsObject {
  VUV_CLASS(TFont, TGraphicsObject)

 public:
  TFont();

  // From another TFont; when the resolutions differ the point size is kept
  // rather than the pixel height, so text looks the same size on both.
  void Assign(TPersistent* Source) override;

  const String& GetName() const { return FName; }
  void SetName(const String& value);
  int GetHeight() const { return FHeight; }
  void SetHeight(int value);
  int GetSize() const;
  void SetSize(int value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor value);
  TFontStyles GetStyle() const { return FStyle; }
  void SetStyle(TFontStyles value);
  TFontCharset GetCharset() const { return FCharset; }
  void SetCharset(TFontCharset value);
  TFontPitch GetPitch() const { return FPitch; }
  void SetPitch(TFontPitch value);
  // Changing the resolution keeps Height; Size follows from it. Raises
  // EArgumentOutOfRangeException for a value below 1.
  int GetPixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int value);

 private:
  String FName = u"Tahoma";
  int FHeight = -11;  // 8 points at 96 pixels per inch
  TColor FColor = clWindowText;
  TFontStyles FStyle;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TFontPitch FPitch = fpDefault;
  int FPixelsPerInch = DefaultPixelsPerInch;
};
