/*
 * Converts the value a Variant holds to the type a caller asks for. The scalar and text
 * conversions switch on VarType and either return a result or break out to CastError, which
 * throws. Text goes through ParseInt or ParseDouble, which return false on bad input and leave the
 * output untouched. An empty Variant gives false, zero, empty text or null instead of failing.
 * VarType is the index of the std::variant alternative, so the enumerators must keep the order of
 * those alternatives.
 */
#include "vcl/system/variant.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "vcl/system/exception.h"

namespace {

// Being noreturn, it can end a value-returning method without a return statement after it.
[[noreturn]] void CastError(TVarType from, const char16_t* to) {
  throw EVariantTypeCastError(u"Could not convert variant of type (" + VarTypeName(from) + u") into type (" +
                              String(to) + u")");
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// 99 exceeds both bases, so the caller's single digit >= base test rejects stray characters as
// well as "a" in decimal text.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return 99;
}

// Decimal, or hexadecimal after "$" or "0x" as the platform's StrToInt reads
// them; leading blanks allowed, anything after the digits is an error.
bool ParseInt(const String& text, std::int64_t* out) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int base = 10;
  if (i < text.size() && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // Refuses empty text, a lone sign and a bare "$" or "0x".
  if (i == text.size()) return false;
  // Accumulated as a negative number so that the minimum fits too.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= base) return false;
    // Tests value * base - digit >= kMin without overflowing. With value -922337203685477580 in
    // base 10, digit 8 passes and gives exactly kMin; for digit 9 the limit becomes
    // -922337203685477579 and the text is refused.
    if (value < (kMin + digit) / base) return false;
    value = value * base - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so 9223372036854775808 and $8000000000000000 fail
    // without a minus sign.
    if (value == kMin) return false;
    value = -value;
  }
  *out = value;
  return true;
}

// Independent of the C locale: a display toolkit may switch it to one that
// writes decimal commas.
bool ParseDouble(const String& text, double* out) {
  const std::string s = runtime::ToUtf8(text);
  std::size_t start = 0;
  while (start < s.size() && IsSpace(static_cast<char16_t>(s[start]))) ++start;
  // std::from_chars does not accept a leading plus sign.
  if (start < s.size() && s[start] == '+') ++start;
  if (start == s.size()) return false;
  const char* first = s.data() + start;
  const char* last = s.data() + s.size();
  double v = 0;
  const auto [end, error] = std::from_chars(first, last, v);
  // The whole text must be consumed: "1,5" stops at the comma and fails.
  if (error != std::errc() || end != last) return false;
  *out = v;
  return true;
}

}  // namespace

String VarTypeName(TVarType type) {
  switch (type) {
    case TVarType::varEmpty: return u"Empty";
    case TVarType::varBoolean: return u"Boolean";
    case TVarType::varInt64: return u"Int64";
    case TVarType::varDouble: return u"Double";
    case TVarType::varString: return u"UnicodeString";
    case TVarType::varObject: return u"Object";
  }
  return u"Unknown";
}

bool Variant::AsBoolean() const {
  switch (VarType()) {
    case TVarType::varEmpty: return false;
    case TVarType::varBoolean: return std::get<bool>(value_);
    case TVarType::varInt64: return std::get<std::int64_t>(value_) != 0;
    case TVarType::varDouble: return std::get<double>(value_) != 0.0;
    case TVarType::varString: {
      const String& s = std::get<String>(value_);
      if (runtime::SameText(s, u"True")) return true;
      if (runtime::SameText(s, u"False")) return false;
      std::int64_t n = 0;
      // Numeric text must be an integer: "0" is false, "-1" is true, "1.5" raises.
      if (ParseInt(s, &n)) return n != 0;
      break;
    }
    case TVarType::varObject: break;
  }
  CastError(VarType(), u"Boolean");
}

std::int64_t Variant::AsInt64() const {
  switch (VarType()) {
    case TVarType::varEmpty: return 0;
    // True converts to -1, not 1; AsDouble follows the same rule.
    case TVarType::varBoolean: return std::get<bool>(value_) ? -1 : 0;
    case TVarType::varInt64: return std::get<std::int64_t>(value_);
    case TVarType::varDouble: {
      const double d = std::get<double>(value_);
      // The bounds lie just inside the 64-bit range, so llround cannot overflow; NaN and
      // infinities raise. Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
      if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18) return std::llround(d);
      break;
    }
    case TVarType::varString: {
      std::int64_t n = 0;
      if (ParseInt(std::get<String>(value_), &n)) return n;
      break;
    }
    case TVarType::varObject: break;
  }
  CastError(VarType(), u"Int64");
}

double Variant::AsDouble() const {
  switch (VarType()) {
    case TVarType::varEmpty: return 0.0;
    case TVarType::varBoolean: return std::get<bool>(value_) ? -1.0 : 0.0;
    // Magnitudes above 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case TVarType::varInt64: return static_cast<double>(std::get<std::int64_t>(value_));
    case TVarType::varDouble: return std::get<double>(value_);
    case TVarType::varString: {
      double d = 0;
      // Hexadecimal text such as "$1F", which AsInt64 accepts, raises here.
      if (ParseDouble(std::get<String>(value_), &d)) return d;
      break;
    }
    case TVarType::varObject: break;
  }
  CastError(VarType(), u"Double");
}

String Variant::AsString() const {
  switch (VarType()) {
    case TVarType::varEmpty: return String();
    case TVarType::varBoolean: return std::get<bool>(value_) ? u"True" : u"False";
    case TVarType::varInt64: return runtime::IntToStr(std::get<std::int64_t>(value_));
    case TVarType::varDouble: {
      // The shortest text that reads back as the same number.
      char buffer[64];
      const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(value_));
      if (error != std::errc()) break;
      // to_chars writes no terminating zero, so the length comes from end.
      return runtime::FromUtf8(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
    }
    case TVarType::varString: return std::get<String>(value_);
    case TVarType::varObject: break;
  }
  CastError(VarType(), u"UnicodeString");
}

TObject* Variant::AsObject() const {
  if (VarType() == TVarType::varEmpty) return nullptr;
  if (VarType() == TVarType::varObject) return std::get<TObject*>(value_);
  // Nothing else converts to an object; even integer 0 raises instead of giving null.
  CastError(VarType(), u"Object");
}
