#pragma once
// Variant: the value type of published-property access. It holds nothing, a
// Boolean, an integer, a floating-point number, text or an object reference,
// and converts between them on request (raising EVariantTypeCastError when a
// value cannot be converted).

#include <cstdint>
#include <variant>

#include "runtime/text/ustring.h"

class TObject;

enum class TVarType { varEmpty, varBoolean, varInt64, varDouble, varString, varObject };

class Variant {
 public:
  Variant() = default;
  Variant(bool v) : value_(v) {}
  Variant(int v) : value_(std::int64_t{v}) {}
  Variant(unsigned v) : value_(std::int64_t{v}) {}
  Variant(long v) : value_(std::int64_t{v}) {}
  Variant(long long v) : value_(std::int64_t{v}) {}
  Variant(unsigned long v) : value_(static_cast<std::int64_t>(v)) {}
  Variant(double v) : value_(v) {}
  Variant(String v) : value_(std::move(v)) {}
  Variant(const char16_t* v) : value_(String(v)) {}
  Variant(TObject* v) : value_(v) {}

  TVarType VarType() const { return static_cast<TVarType>(value_.index()); }
  bool IsEmpty() const { return VarType() == TVarType::varEmpty; }

  bool AsBoolean() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  String AsString() const;
  TObject* AsObject() const;

  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, String, TObject*> value_;
};

String VarTypeName(TVarType type);
