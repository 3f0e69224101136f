#include "vcl/system/variant.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "vcl/system/exception.h"

namespace {

[[noreturn]] void CastError(TVarType from, const char16_t* to) {
  throw EVariantTypeCastError(u"Could not convert variant of type (" + VarTypeName(from) + u") into type (" +
                              String(to) + u")");
}

bool ParseInt(const String& text, std::int64_t* out) {
  const std::string s = runtime::ToUtf8(text);
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || end == s.c_str() || *end != '\0') return false;
  *out = v;
  return true;
}

bool ParseDouble(const String& text, double* out) {
  const std::string s = runtime::ToUtf8(text);
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0') return false;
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
    case TVarType::varBoolean: return std::get<bool>(value_) ? -1 : 0;
    case TVarType::varInt64: return std::get<std::int64_t>(value_);
    case TVarType::varDouble: {
      const double d = std::get<double>(value_);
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
    case TVarType::varInt64: return static_cast<double>(std::get<std::int64_t>(value_));
    case TVarType::varDouble: return std::get<double>(value_);
    case TVarType::varString: {
      double d = 0;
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
      std::string s = std::to_string(std::get<double>(value_));
      // Trim the fixed six decimals to the shortest exact-looking form.
      if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
      }
      return runtime::FromUtf8(s);
    }
    case TVarType::varString: return std::get<String>(value_);
    case TVarType::varObject: break;
  }
  CastError(VarType(), u"UnicodeString");
}

TObject* Variant::AsObject() const {
  if (VarType() == TVarType::varEmpty) return nullptr;
  if (VarType() == TVarType::varObject) return std::get<TObject*>(value_);
  CastError(VarType(), u"Object");
}
