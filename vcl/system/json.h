#pragma once
// A JSON document model in the run time's shape: TJSONObject (pairs in text
// order), TJSONArray, TJSONString, TJSONNumber (a TJSONString holding the
// number's text), TJSONBool (TJSONTrue/TJSONFalse) and TJSONNull. Objects and
// arrays own their children. Text is read with nlohmann::json's parser.
//
// Paths name a value below another: "a.b[2].c"; a name with dots or brackets
// is written in quotes inside brackets: "a['x.y']".

#include <concepts>
#include <cstdint>
#include <memory>
#include <vector>

#include "vcl/system/object.h"

VUV_DECLARE_EXCEPTION(EJSONParseException, EJSONException);

class TJSONAncestor : public TObject {
  VUV_CLASS(TJSONAncestor, TObject)

 public:
  // The text of a scalar (a string unquoted); empty for objects and arrays.
  virtual String Value() const { return {}; }
  // Compact JSON; characters outside ASCII written as \uXXXX.
  String ToJSON() const;
  // Compact JSON with characters as they are.
  String ToString() const;
  virtual bool IsNull() const { return false; }

  // Appends the value's JSON to Out.
  virtual void WriteJSON(String& Out, bool AsciiOnly) const = 0;
};

class TJSONValue : public TJSONAncestor {
  VUV_CLASS(TJSONValue, TJSONAncestor)

 public:
  std::unique_ptr<TJSONValue> Clone() const { return std::unique_ptr<TJSONValue>(CloneValue()); }

  // The value at Path below this one (this one for an empty path); null when
  // there is none or the path is malformed.
  TJSONValue* FindValue(const String& Path) const;

  // The value at Path converted to T: String (any scalar's text), bool (true
  // and false), int/std::int64_t (whole numbers in range), double (numbers),
  // or a pointer to a TJSONValue class (the value itself when it is one).
  // false, with Value untouched, when there is no such value or it does not convert.
  template <class T>
  bool TryGetValue(const String& Path, T& Value) const;
  template <class T>
  bool TryGetValue(T& Value) const {
    return TryGetValue(String(), Value);
  }
  // As TryGetValue, raising EJSONException when it fails.
  template <class T>
  T GetValue(const String& Path) const;

 protected:
  virtual TJSONValue* CloneValue() const = 0;
};

class TJSONString : public TJSONValue {
  VUV_CLASS(TJSONString, TJSONValue)

 public:
  explicit TJSONString(String AValue = {}) : FValue(std::move(AValue)) {}
  String Value() const override { return FValue; }
  void WriteJSON(String& Out, bool AsciiOnly) const override;

 protected:
  TJSONValue* CloneValue() const override { return new TJSONString(FValue); }
  String FValue;
};

class TJSONNumber : public TJSONString {
  VUV_CLASS(TJSONNumber, TJSONString)

 public:
  explicit TJSONNumber(std::int64_t AValue);
  explicit TJSONNumber(int AValue) : TJSONNumber(static_cast<std::int64_t>(AValue)) {}
  // Raises EArgumentException for NaN and infinities: JSON has no text for them.
  explicit TJSONNumber(double AValue);
  // From number text already checked by the parser.
  static TJSONNumber* FromText(String Text, double AsDouble, bool IsInteger, std::int64_t AsInteger);

  double AsDouble() const { return FDouble; }
  // A fraction is cut off; a value outside the range saturates.
  std::int64_t AsInt64() const;
  int AsInt() const;
  // True for a whole number that fits in 64 bits.
  bool IsInteger() const { return FIsInteger; }
  void WriteJSON(String& Out, bool AsciiOnly) const override;

 protected:
  TJSONValue* CloneValue() const override { return FromText(FValue, FDouble, FIsInteger, FInteger); }

 private:
  TJSONNumber() = default;
  double FDouble = 0;
  std::int64_t FInteger = 0;
  bool FIsInteger = false;
};

class TJSONBool : public TJSONValue {
  VUV_CLASS(TJSONBool, TJSONValue)

 public:
  explicit TJSONBool(bool AValue) : FValue(AValue) {}
  bool AsBoolean() const { return FValue; }
  String Value() const override { return FValue ? u"true" : u"false"; }
  void WriteJSON(String& Out, bool AsciiOnly) const override;

 protected:
  TJSONValue* CloneValue() const override { return new TJSONBool(FValue); }

 private:
  bool FValue;
};

class TJSONTrue : public TJSONBool {
  VUV_CLASS(TJSONTrue, TJSONBool)

 public:
  TJSONTrue() : TJSONBool(true) {}

 protected:
  TJSONValue* CloneValue() const override { return new TJSONTrue; }
};

class TJSONFalse : public TJSONBool {
  VUV_CLASS(TJSONFalse, TJSONBool)

 public:
  TJSONFalse() : TJSONBool(false) {}

 protected:
  TJSONValue* CloneValue() const override { return new TJSONFalse; }
};

class TJSONNull : public TJSONValue {
  VUV_CLASS(TJSONNull, TJSONValue)

 public:
  String Value() const override { return u"null"; }
  bool IsNull() const override { return true; }
  void WriteJSON(String& Out, bool AsciiOnly) const override;

 protected:
  TJSONValue* CloneValue() const override { return new TJSONNull; }
};

class TJSONPair : public TJSONAncestor {
  VUV_CLASS(TJSONPair, TJSONAncestor)

 public:
  // Takes ownership of AValue (null becomes a TJSONNull).
  TJSONPair(const String& AName, TJSONValue* AValue);
  ~TJSONPair() override;

  TJSONString* JsonString() const { return FName.get(); }
  TJSONValue* JsonValue() const { return FValue.get(); }
  // Replaces and frees the value; takes ownership of AValue.
  void SetJsonValue(TJSONValue* AValue);
  const String& Name() const { return FNameText; }
  void WriteJSON(String& Out, bool AsciiOnly) const override;

 private:
  std::unique_ptr<TJSONString> FName;
  std::unique_ptr<TJSONValue> FValue;
  String FNameText;
};

class TJSONObject : public TJSONValue {
  VUV_CLASS(TJSONObject, TJSONValue)

 public:
  TJSONObject() = default;
  ~TJSONObject() override;

  int Count() const { return static_cast<int>(FPairs.size()); }
  // Raises EListError for a bad index.
  TJSONPair* Pairs(int Index) const;
  // The first pair named Name (names compare exactly); null when none.
  TJSONPair* Get(const String& Name) const;
  TJSONValue* GetValue(const String& Name) const;
  TJSONValue* Values(const String& Name) const { return GetValue(Name); }
  using TJSONValue::GetValue;

  // Take ownership of what they are given; return this object for chaining.
  TJSONObject* AddPair(TJSONPair* Pair);
  TJSONObject* AddPair(const String& Name, TJSONValue* Value);
  TJSONObject* AddPair(const String& Name, const String& Value);
  // Hands the first pair named Name to the caller; null when none.
  std::unique_ptr<TJSONPair> RemovePair(const String& Name);

  void WriteJSON(String& Out, bool AsciiOnly) const override;

  // Reads JSON text into a tree the caller owns. Null for malformed text, or,
  // with RaiseExc, EJSONParseException saying where it went wrong. With
  // UseBool true and false are plain TJSONBool values. Nesting deeper than
  // MaxDepth is refused as malformed.
  static std::unique_ptr<TJSONValue> ParseJSONValue(const String& Data, bool UseBool = false, bool RaiseExc = false);
  static std::unique_ptr<TJSONValue> ParseJSONValue(const std::vector<std::uint8_t>& Utf8, bool UseBool = false,
                                                    bool RaiseExc = false);
  static constexpr int MaxDepth = 512;

 protected:
  TJSONValue* CloneValue() const override;

 private:
  std::vector<TJSONPair*> FPairs;
};

class TJSONArray : public TJSONValue {
  VUV_CLASS(TJSONArray, TJSONValue)

 public:
  TJSONArray() = default;
  ~TJSONArray() override;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for a bad index.
  TJSONValue* Items(int Index) const;
  TJSONValue* operator[](int Index) const { return Items(Index); }
  // Takes ownership (null becomes a TJSONNull).
  TJSONArray* Add(TJSONValue* Element);
  TJSONArray* Add(const String& Element) { return Add(new TJSONString(Element)); }
  TJSONArray* AddElement(TJSONValue* Element) { return Add(Element); }
  // Hands the element to the caller.
  std::unique_ptr<TJSONValue> Remove(int Index);

  void WriteJSON(String& Out, bool AsciiOnly) const override;

 protected:
  TJSONValue* CloneValue() const override;

 private:
  std::vector<TJSONValue*> FItems;
};

namespace vcl::json_detail {

bool Convert(const TJSONValue& from, String& to);
bool Convert(const TJSONValue& from, bool& to);
bool Convert(const TJSONValue& from, int& to);
bool Convert(const TJSONValue& from, std::int64_t& to);
bool Convert(const TJSONValue& from, double& to);
template <class P>
  requires std::derived_from<P, TJSONValue>
bool Convert(const TJSONValue& from, P*& to) {
  auto* cast = dynamic_cast<P*>(const_cast<TJSONValue*>(&from));
  if (!cast) return false;
  to = cast;
  return true;
}
[[noreturn]] void RaiseNotFound(const String& path);

}  // namespace vcl::json_detail

template <class T>
bool TJSONValue::TryGetValue(const String& Path, T& Value) const {
  const TJSONValue* found = FindValue(Path);
  return found && vcl::json_detail::Convert(*found, Value);
}

template <class T>
T TJSONValue::GetValue(const String& Path) const {
  T value{};
  if (!TryGetValue(Path, value)) vcl::json_detail::RaiseNotFound(Path);
  return value;
}
