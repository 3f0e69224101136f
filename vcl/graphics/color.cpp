/*
 * Converts colors to text and back, and resolves system colors to fixed RGB values. Two constant
 * tables drive it: one is indexed by system color number, the other pairs color values with names
 * and is searched from the top in both directions. StringToColor tries the names first and then
 * ParseNumber, raising EConvertError when neither fits. ColorToString goes the other way and falls
 * back to hexadecimal digits that StringToColor can read back.
 */
#include "vcl/graphics/color.h"

#include <array>
#include <charconv>
#include <string>

#include "vcl/system/exception.h"

namespace {

// What the platform's default theme reports for each system color index.
constexpr std::array<TColor, 31> kSystemColors = {
    0xC8C8C8,  // scroll bar
    0x000000,  // background
    0xD1B499,  // active caption
    0xDBCDBF,  // inactive caption
    0xF0F0F0,  // menu
    0xFFFFFF,  // window
    0x646464,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0x000000,  // caption text
    0xB4B4B4,  // active border
    0xFCF7F4,  // inactive border
    0xABABAB,  // application work space
    0xD77800,  // highlight
    0xFFFFFF,  // highlight text
    0xF0F0F0,  // button face
    0xA0A0A0,  // button shadow
    0x6D6D6D,  // gray text
    0x000000,  // button text
    0x000000,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x696969,  // 3D dark shadow
    0xE3E3E3,  // 3D light
    0x000000,  // info text
    0xE1FFFF,  // info background
    0x000000,  // (unused index)
    0xCC6600,  // hot light
    0xEAD1B9,  // gradient active caption
    0xF2E4D7,  // gradient inactive caption
    0xFF9933,  // menu highlight
    0xF0F0F0,  // menu bar
};

struct ColorName {
  TColor color;
  const char16_t* name;
};

// clLtGray and clDkGray have no entry because they share their values with clSilver and clGray;
// 0xC0C0C0 is therefore written as "clSilver".
constexpr ColorName kColorNames[] = {
    {clBlack, u"clBlack"}, {clMaroon, u"clMaroon"}, {clGreen, u"clGreen"}, {clOlive, u"clOlive"},
    {clNavy, u"clNavy"}, {clPurple, u"clPurple"}, {clTeal, u"clTeal"}, {clGray, u"clGray"},
    {clSilver, u"clSilver"}, {clRed, u"clRed"}, {clLime, u"clLime"}, {clYellow, u"clYellow"},
    {clBlue, u"clBlue"}, {clFuchsia, u"clFuchsia"}, {clAqua, u"clAqua"}, {clWhite, u"clWhite"},
    {clMoneyGreen, u"clMoneyGreen"}, {clSkyBlue, u"clSkyBlue"}, {clCream, u"clCream"},
    {clMedGray, u"clMedGray"}, {clActiveBorder, u"clActiveBorder"}, {clActiveCaption, u"clActiveCaption"},
    {clAppWorkSpace, u"clAppWorkSpace"}, {clBackground, u"clBackground"}, {clBtnFace, u"clBtnFace"},
    {clBtnHighlight, u"clBtnHighlight"}, {clBtnShadow, u"clBtnShadow"}, {clBtnText, u"clBtnText"},
    {clCaptionText, u"clCaptionText"}, {clDefault, u"clDefault"},
    {clGradientActiveCaption, u"clGradientActiveCaption"},
    {clGradientInactiveCaption, u"clGradientInactiveCaption"}, {clGrayText, u"clGrayText"},
    {clHighlight, u"clHighlight"}, {clHighlightText, u"clHighlightText"}, {clHotLight, u"clHotLight"},
    {clInactiveBorder, u"clInactiveBorder"}, {clInactiveCaption, u"clInactiveCaption"},
    {clInactiveCaptionText, u"clInactiveCaptionText"}, {clInfoBk, u"clInfoBk"}, {clInfoText, u"clInfoText"},
    {clMenu, u"clMenu"}, {clMenuBar, u"clMenuBar"}, {clMenuHighlight, u"clMenuHighlight"},
    {clMenuText, u"clMenuText"}, {clNone, u"clNone"}, {clScrollBar, u"clScrollBar"},
    {cl3DDkShadow, u"cl3DDkShadow"}, {cl3DLight, u"cl3DLight"}, {clWindow, u"clWindow"},
    {clWindowFrame, u"clWindowFrame"}, {clWindowText, u"clWindowText"},
};

// Reads an optional sign, an optional "$" or "0x" prefix and then digits up to the end of the
// text. Anything left over, blanks included, gives nullopt.
std::optional<std::int64_t> ParseNumber(std::u16string_view text) {
  std::string ascii;
  for (char16_t ch : text) {
    // Narrowing would otherwise turn some other characters into digits: U+0130 would become 0x30,
    // which is '0'.
    if (ch > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(ch));
  }
  bool negative = false;
  std::size_t at = 0;
  if (at < ascii.size() && (ascii[at] == '-' || ascii[at] == '+')) negative = ascii[at++] == '-';
  int base = 10;
  if (at < ascii.size() && ascii[at] == '$') {
    base = 16;
    ++at;
  } else if (ascii.size() - at > 2 && ascii[at] == '0' && (ascii[at + 1] == 'x' || ascii[at + 1] == 'X')) {
    // At least one character must follow the prefix; a bare "0x" stays decimal and is refused
    // below at the "x".
    base = 16;
    at += 2;
  }
  if (at >= ascii.size()) return std::nullopt;
  std::uint64_t value = 0;
  const char* first = ascii.data() + at;
  const char* last = ascii.data() + ascii.size();
  auto [end, error] = std::from_chars(first, last, value, base);
  // from_chars stops at the first character that is no digit, so "12ab" parses as 12 but fails the
  // end check. An unsigned target takes no minus sign, which rules out "--5".
  if (error != std::errc() || end != last) return std::nullopt;
  return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

}  // namespace

TColor GetSysColor(int index) {
  if (index < 0 || index >= static_cast<int>(kSystemColors.size())) return 0;
  return kSystemColors[static_cast<std::size_t>(index)];
}

TColor ColorToRGB(TColor color) {
  // System colors have the top bit set and so are negative: clBtnFace (0xFF00000F) looks up index
  // 15 and gives 0xF0F0F0. clNone and clDefault are positive and pass through as they are.
  if (color < 0) return GetSysColor(color & 0xFF);
  return color;
}

std::optional<TColor> IdentToColor(std::u16string_view ident) {
  for (const ColorName& entry : kColorNames) {
    if (runtime::SameText(entry.name, ident)) return entry.color;
  }
  return std::nullopt;
}

String ColorToString(TColor color) {
  for (const ColorName& entry : kColorNames) {
    if (entry.color == color) return entry.name;
  }
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  String text = u"$";
  // Unsigned, so the shifts bring in zeros for system colors too. Eight digits are written every
  // time: 0x123456 becomes "$00123456".
  const auto bits = static_cast<std::uint32_t>(color);
  for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kHex[(bits >> shift) & 0xF]);
  return text;
}

TColor StringToColor(std::u16string_view text) {
  if (auto named = IdentToColor(text)) return *named;
  const auto number = ParseNumber(text);
  // The range spans both signed and unsigned 32-bit spellings, so "-16777201" and "$FF00000F" both
  // end up as clBtnFace after the cast.
  if (!number || *number < INT32_MIN || *number > UINT32_MAX) {
    throw EConvertError(u"'" + String(text) + u"' is not a valid color");
  }
  return static_cast<TColor>(static_cast<std::uint32_t>(*number));
}
