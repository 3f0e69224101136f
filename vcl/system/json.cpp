/*
 * Builds, searches, copies and writes a tree of JSON values, and converts its leaves to C++ types.
 * Objects and arrays hold their children as raw pointers but own them: adding hands ownership to
 * the container, removing hands it back as a unique_ptr, and the destructor deletes what is left.
 * Pointers returned by lookups still belong to the tree. Both text forms come from one recursive
 * WriteJSON that appends to a shared string and differs only in whether non-ASCII characters are
 * escaped.
 */
#include "vcl/system/json.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

VUV_REGISTER_CLASS(TJSONAncestor) {}
VUV_REGISTER_CLASS(TJSONValue) {}
VUV_REGISTER_CLASS(TJSONString) {}
VUV_REGISTER_CLASS(TJSONNumber) {}
VUV_REGISTER_CLASS(TJSONBool) {}
VUV_REGISTER_CLASS(TJSONTrue) {}
VUV_REGISTER_CLASS(TJSONFalse) {}
VUV_REGISTER_CLASS(TJSONNull) {}
VUV_REGISTER_CLASS(TJSONPair) {}
VUV_REGISTER_CLASS(TJSONObject) {}
VUV_REGISTER_CLASS(TJSONArray) {}

namespace {

void WriteQuoted(String& out, std::u16string_view text, bool asciiOnly) {
  static constexpr char16_t hex[] = u"0123456789abcdef";
  auto escape = [&](char16_t ch) {
    out += u"\\u";
    // Takes four bits at a time from the top, so 0x00E9 is written as 00e9.
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(ch >> shift) & 0xF]);
  };
  out.push_back(u'"');
  // Works on UTF-16 units, so in ASCII mode a character outside the basic plane becomes two
  // escapes, the surrogate pair JSON expects.
  for (char16_t ch : text) {
    switch (ch) {
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      case u'\b': out += u"\\b"; break;
      case u'\f': out += u"\\f"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\t': out += u"\\t"; break;
      default:
        if (ch < 0x20 || (asciiOnly && ch > 0x7E)) escape(ch);
        else out.push_back(ch);
    }
  }
  out.push_back(u'"');
}

// Widens byte by byte, which is right only for plain ASCII such as the text of a number.
String Ascii(const std::string& text) { return String(text.begin(), text.end()); }

[[noreturn]] void BadIndex(int index) {
  throw EListError(u"List index out of bounds (" + runtime::IntToStr(index) + u")");
}

}  // namespace

// ---- TJSONAncestor ----

String TJSONAncestor::ToJSON() const {
  String out;
  WriteJSON(out, true);
  return out;
}

String TJSONAncestor::ToString() const {
  String out;
  WriteJSON(out, false);
  return out;
}

// ---- paths ----

namespace {

// Walks one step of a path from `pos`; false when the path is malformed.
bool NextStep(const String& path, std::size_t& pos, String& name, int& index, bool& isIndex) {
  isIndex = false;
  // Needs pos to be inside the path, which FindValue's loop ensures. On success pos stands just
  // after the step, and a following dot is left for the caller.
  if (path[pos] == u'[') {
    ++pos;
    if (pos < path.size() && (path[pos] == u'\'' || path[pos] == u'"')) {
      const char16_t quote = path[pos++];
      // Quoting allows dots and brackets in a name, as in ['a.b']. There is no escape: the next
      // quote of the same kind ends the name and must be followed by the closing bracket.
      const auto end = path.find(quote, pos);
      if (end == String::npos || end + 1 >= path.size() || path[end + 1] != u']') return false;
      name = path.substr(pos, end - pos);
      pos = end + 2;
      return true;
    }
    std::int64_t value = 0;
    const std::size_t start = pos;
    while (pos < path.size() && path[pos] >= u'0' && path[pos] <= u'9') {
      value = value * 10 + (path[pos++] - u'0');
      // Checked after each digit, so value cannot overflow however long the index is; 2147483648
      // is refused.
      if (value > std::numeric_limits<int>::max()) return false;
    }
    if (pos == start || pos >= path.size() || path[pos] != u']') return false;
    ++pos;
    index = static_cast<int>(value);
    isIndex = true;
    return true;
  }
  const std::size_t start = pos;
  while (pos < path.size() && path[pos] != u'.' && path[pos] != u'[') ++pos;
  // An empty name is malformed, which is how a leading dot or "a..b" fails.
  if (pos == start) return false;
  name = path.substr(start, pos - start);
  return true;
}

}  // namespace

// Follows the path one step at a time: "items[2].name" goes through an object, an array and an
// object again. An empty path returns this value itself. A malformed path, a missing name and a
// step that does not fit the value's kind all give nullptr.
TJSONValue* TJSONValue::FindValue(const String& Path) const {
  auto* current = const_cast<TJSONValue*>(this);
  std::size_t pos = 0;
  bool first = true;
  while (pos < Path.size() && current) {
    if (!first && Path[pos] == u'.') {
      ++pos;
      if (pos >= Path.size()) return nullptr;
    }
    first = false;
    String name;
    int index = 0;
    bool isIndex = false;
    if (!NextStep(Path, pos, name, index, isIndex)) return nullptr;
    if (isIndex) {
      auto* array = dynamic_cast<TJSONArray*>(current);
      // Tested here because Items would throw on a bad index, while a failed search must only
      // return nullptr.
      if (!array || index >= array->Count()) return nullptr;
      current = array->Items(index);
    } else {
      auto* object = dynamic_cast<TJSONObject*>(current);
      if (!object) return nullptr;
      current = object->GetValue(name);
    }
  }
  return current;
}

// ---- scalars ----

void TJSONString::WriteJSON(String& Out, bool AsciiOnly) const { WriteQuoted(Out, FValue, AsciiOnly); }

// Keeps the exact digits and integer beside the double, which cannot hold every large whole
// number: 9007199254740993 survives in the text and in FInteger.
TJSONNumber::TJSONNumber(std::int64_t AValue)
    : TJSONString(runtime::IntToStr(AValue)),
      FDouble(static_cast<double>(AValue)),
      FInteger(AValue),
      FIsInteger(true) {}

TJSONNumber::TJSONNumber(double AValue) : FDouble(AValue) {
  // Must come before the text is made, since the JSON library writes non-finite numbers as null.
  if (!std::isfinite(AValue)) throw EArgumentException(u"A JSON number must be finite");
  // The shortest text that reads back as the same double.
  FValue = Ascii(nlohmann::json(AValue).dump());
  // Whole numbers without the ".0" the writer adds: 1, not 1.0.
  if (FValue.size() > 2 && FValue.ends_with(u".0")) FValue.resize(FValue.size() - 2);
  // The limit lies a little below 2^63, so the cast cannot overflow. Whole doubles such as 3.0
  // count as integers; larger ones stay doubles only.
  if (std::trunc(AValue) == AValue && std::fabs(AValue) < 9.2e18) {
    FIsInteger = true;
    FInteger = static_cast<std::int64_t>(AValue);
  }
}

// Stores the text as given, so the number is written back in that same form. The four arguments
// are not checked against each other, and the caller owns the result.
TJSONNumber* TJSONNumber::FromText(String Text, double AsDouble, bool IsInteger, std::int64_t AsInteger) {
  auto* number = new TJSONNumber;
  number->FValue = std::move(Text);
  number->FDouble = AsDouble;
  number->FIsInteger = IsInteger;
  number->FInteger = AsInteger;
  return number;
}

std::int64_t TJSONNumber::AsInt64() const {
  if (FIsInteger) return FInteger;
  // Casting a double outside the 64-bit range is undefined, so such values are clamped first.
  // Others lose their fraction toward zero: 2.9 gives 2.
  if (FDouble >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (FDouble <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(FDouble);
}

// Clamps too, so 3000000000 gives 2147483647; the Convert overload for int refuses it instead.
int TJSONNumber::AsInt() const {
  const std::int64_t v = AsInt64();
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

void TJSONNumber::WriteJSON(String& Out, bool) const { Out += FValue; }

void TJSONBool::WriteJSON(String& Out, bool) const { Out += Value(); }

void TJSONNull::WriteJSON(String& Out, bool) const { Out += u"null"; }

// ---- TJSONPair ----

TJSONPair::TJSONPair(const String& AName, TJSONValue* AValue)
    : FName(std::make_unique<TJSONString>(AName)), FValue(AValue ? AValue : new TJSONNull), FNameText(AName) {}

TJSONPair::~TJSONPair() = default;

void TJSONPair::SetJsonValue(TJSONValue* AValue) {
  // Without this test, reset would delete the very value the pair goes on holding.
  if (AValue == FValue.get()) return;
  // The old value is deleted, and null becomes a JSON null so that WriteJSON can use FValue
  // without a test.
  FValue.reset(AValue ? AValue : new TJSONNull);
}

void TJSONPair::WriteJSON(String& Out, bool AsciiOnly) const {
  WriteQuoted(Out, FNameText, AsciiOnly);
  Out.push_back(u':');
  FValue->WriteJSON(Out, AsciiOnly);
}

// ---- TJSONObject ----

TJSONObject::~TJSONObject() {
  for (TJSONPair* pair : FPairs) delete pair;
}

TJSONPair* TJSONObject::Pairs(int Index) const {
  if (Index < 0 || Index >= Count()) BadIndex(Index);
  return FPairs[static_cast<std::size_t>(Index)];
}

// Compares names exactly, letter case included. AddPair does not look for duplicates, so the first
// pair added under a name is the one found.
TJSONPair* TJSONObject::Get(const String& Name) const {
  for (TJSONPair* pair : FPairs) {
    if (pair->Name() == Name) return pair;
  }
  return nullptr;
}

TJSONValue* TJSONObject::GetValue(const String& Name) const {
  TJSONPair* pair = Get(Name);
  return pair ? pair->JsonValue() : nullptr;
}

TJSONObject* TJSONObject::AddPair(TJSONPair* Pair) {
  if (!Pair) return this;
  // Frees the pair if push_back throws; ownership passes to the list only once the pointer is
  // stored.
  std::unique_ptr<TJSONPair> owned(Pair);
  FPairs.push_back(owned.get());
  owned.release();
  return this;
}

TJSONObject* TJSONObject::AddPair(const String& Name, TJSONValue* Value) {
  std::unique_ptr<TJSONValue> owned(Value);
  return AddPair(new TJSONPair(Name, owned.release()));
}

TJSONObject* TJSONObject::AddPair(const String& Name, const String& Value) {
  return AddPair(Name, new TJSONString(Value));
}

// Takes out only the first match, so a later pair with the same name then becomes visible to Get.
// Returns an empty pointer when there is none.
std::unique_ptr<TJSONPair> TJSONObject::RemovePair(const String& Name) {
  for (auto it = FPairs.begin(); it != FPairs.end(); ++it) {
    if ((*it)->Name() == Name) {
      std::unique_ptr<TJSONPair> pair(*it);
      FPairs.erase(it);
      return pair;
    }
  }
  return nullptr;
}

void TJSONObject::WriteJSON(String& Out, bool AsciiOnly) const {
  Out.push_back(u'{');
  for (std::size_t i = 0; i < FPairs.size(); ++i) {
    if (i > 0) Out.push_back(u',');
    FPairs[i]->WriteJSON(Out, AsciiOnly);
  }
  Out.push_back(u'}');
}

TJSONValue* TJSONObject::CloneValue() const {
  // A deep copy in the same order. The unique_ptr frees the partly built object if cloning a child
  // throws; the caller owns the returned pointer.
  auto copy = std::make_unique<TJSONObject>();
  for (TJSONPair* pair : FPairs) copy->AddPair(pair->Name(), pair->JsonValue()->Clone().release());
  return copy.release();
}

// ---- TJSONArray ----

TJSONArray::~TJSONArray() {
  for (TJSONValue* item : FItems) delete item;
}

TJSONValue* TJSONArray::Items(int Index) const {
  if (Index < 0 || Index >= Count()) BadIndex(Index);
  return FItems[static_cast<std::size_t>(Index)];
}

TJSONArray* TJSONArray::Add(TJSONValue* Element) {
  // A null element is stored as a JSON null and still takes up an index, so the writer and the
  // cloner can use each item directly.
  std::unique_ptr<TJSONValue> owned(Element ? Element : new TJSONNull);
  FItems.push_back(owned.get());
  owned.release();
  return this;
}

std::unique_ptr<TJSONValue> TJSONArray::Remove(int Index) {
  if (Index < 0 || Index >= Count()) BadIndex(Index);
  std::unique_ptr<TJSONValue> item(FItems[static_cast<std::size_t>(Index)]);
  // Later items move down one index, so a loop that removes while counting up would skip some.
  FItems.erase(FItems.begin() + Index);
  return item;
}

void TJSONArray::WriteJSON(String& Out, bool AsciiOnly) const {
  Out.push_back(u'[');
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    if (i > 0) Out.push_back(u',');
    FItems[i]->WriteJSON(Out, AsciiOnly);
  }
  Out.push_back(u']');
}

TJSONValue* TJSONArray::CloneValue() const {
  auto copy = std::make_unique<TJSONArray>();
  for (TJSONValue* item : FItems) copy->Add(item->Clone().release());
  return copy.release();
}

// ---- conversions ----

namespace vcl::json_detail {

bool Convert(const TJSONValue& from, String& to) {
  // Booleans give their text as well. When a Convert overload returns false, the target is left as
  // it was.
  if (from.Is<TJSONString>() || from.Is<TJSONBool>()) {
    to = from.Value();
    return true;
  }
  return false;
}

bool Convert(const TJSONValue& from, bool& to) {
  const auto* b = dynamic_cast<const TJSONBool*>(&from);
  if (!b) return false;
  to = b->AsBoolean();
  return true;
}

bool Convert(const TJSONValue& from, std::int64_t& to) {
  const auto* n = dynamic_cast<const TJSONNumber*>(&from);
  // A number with a fraction is refused rather than cut off: 2.5 fails here, although AsInt64
  // would return 2.
  if (!n || !n->IsInteger()) return false;
  to = n->AsInt64();
  return true;
}

bool Convert(const TJSONValue& from, int& to) {
  std::int64_t wide = 0;
  // Goes through the 64-bit overload, then refuses what does not fit instead of clamping it.
  if (!Convert(from, wide) || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
    return false;
  }
  to = static_cast<int>(wide);
  return true;
}

bool Convert(const TJSONValue& from, double& to) {
  const auto* n = dynamic_cast<const TJSONNumber*>(&from);
  if (!n) return false;
  // Integers are accepted too, though very large ones may come back rounded to the nearest double.
  to = n->AsDouble();
  return true;
}

// One message serves both a missing path and a value of the wrong type.
void RaiseNotFound(const String& path) {
  throw EJSONException(u"Value '" + path + u"' not found or not of the type asked for");
}

}  // namespace vcl::json_detail
