/*
 * Finds classes by name and their properties and methods by walking from a class up through its
 * parents, and reads and writes property values as variants. A write looks up the property, checks
 * that it is writable, converts the value with ConvertForProperty and only then calls the setter,
 * so a refused value leaves the object untouched. The registry is shared and guarded by a mutex.
 * The property and method lists take no lock, so they must be filled before other threads read
 * them.
 */
#include "vcl/system/typinfo.h"

#include <map>
#include <mutex>

#include "vcl/system/exception.h"
#include "vcl/system/object.h"

namespace {

// Keys are upper-case class names, which makes the lookup ignore case.
struct ClassRegistry {
  std::mutex mutex;
  std::map<String, TClass> byUpperName;
};

// Created on first use, so classes can register during static initialization in any order, and
// never freed, so lookups still work while the program shuts down.
ClassRegistry& Registry() {
  static ClassRegistry* registry = new ClassRegistry;
  return *registry;
}

String Quoted(std::u16string_view name) { return u"\"" + String(name) + u"\""; }

// The value as an error message shows it.
String DescribeValue(const Variant& value) {
  if (value.VarType() != TVarType::varObject) return value.AsString();
  const TObject* object = value.AsObject();
  return object ? object->ClassName() : String(u"nil");
}

// Strips spaces and tabs only. Text made of nothing else comes back empty.
String Trimmed(std::u16string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && (text[first] == u' ' || text[first] == u'\t')) ++first;
  while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t')) --last;
  return String(text.substr(first, last - first));
}

// "[a, b]" or "a,b" to a mask; element names ignore case.
std::int64_t SetTextToMask(const TPropInfo& prop, const String& text) {
  String body = Trimmed(text);
  if (!body.empty() && body.front() == u'[') {
    if (body.back() != u']') {
      throw EPropertyConvertError(u"Invalid value " + Quoted(text) + u" for property " + Quoted(prop.Name) +
                                  u" of type " + prop.TypeName + u": ']' is missing");
    }
    // A lone "[" has already failed the test for the closing bracket, so the size is at least 2
    // and the subtraction cannot wrap.
    body = body.substr(1, body.size() - 2);
  }
  std::int64_t mask = 0;
  // Blank text and "[]" mean the empty set. Without this exit the loop would look for an element
  // with an empty name.
  if (Trimmed(body).empty()) return mask;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = body.find(u',', start);
    // For the last element comma is npos, and substr cuts the oversized length down to what is
    // left.
    const String element = Trimmed(std::u16string_view(body).substr(start, comma - start));
    std::size_t index = 0;
    while (index < prop.EnumNames.size() && !runtime::SameText(prop.EnumNames[index], element)) ++index;
    // Index 63 would land on the sign bit of the mask, so only the first 63 elements can be given
    // by name.
    if (index == prop.EnumNames.size() || index >= 63) {
      throw EPropertyConvertError(u"Invalid value " + Quoted(text) + u" for property " + Quoted(prop.Name) + u": " +
                                  Quoted(element) + u" is not an element of " + prop.TypeName);
    }
    // With elements a, b and c, "[a, C]" gives 1 | 4 = 5. Naming an element twice changes nothing.
    mask |= std::int64_t{1} << index;
    if (comma == String::npos) return mask;
    start = comma + 1;
  }
}

}  // namespace

String TypeKindName(TTypeKind kind) {
  switch (kind) {
    case TTypeKind::tkUnknown: return u"tkUnknown";
    case TTypeKind::tkInteger: return u"tkInteger";
    case TTypeKind::tkInt64: return u"tkInt64";
    case TTypeKind::tkFloat: return u"tkFloat";
    case TTypeKind::tkBoolean: return u"tkBoolean";
    case TTypeKind::tkEnumeration: return u"tkEnumeration";
    case TTypeKind::tkSet: return u"tkSet";
    case TTypeKind::tkUString: return u"tkUString";
    case TTypeKind::tkClass: return u"tkClass";
    case TTypeKind::tkMethod: return u"tkMethod";
  }
  return u"tkUnknown";
}

// A class counts as its own ancestor; a null ancestor gives false.
bool TClassInfo::InheritsFrom(TClass ancestor) const {
  for (TClass c = this; c != nullptr; c = c->parent_) {
    if (c == ancestor) return true;
  }
  return false;
}

// Ancestors' properties come first. A parent with A and B and a class declaring B and C give A,
// the class's own B, then C. The result points into the class records rather than holding copies.
std::vector<const TPropInfo*> TClassInfo::AllProperties() const {
  std::vector<const TPropInfo*> result;
  if (parent_) result = parent_->AllProperties();
  for (const TPropInfo& p : properties_) {
    // A redeclared property replaces the ancestor's in place.
    bool replaced = false;
    for (auto& existing : result) {
      if (runtime::SameText(existing->Name, p.Name)) {
        existing = &p;
        replaced = true;
      }
    }
    if (!replaced) result.push_back(&p);
  }
  return result;
}

// The nearest class is searched first, so a redeclared property hides the ancestor's.
const TPropInfo* TClassInfo::FindProperty(std::u16string_view name) const {
  for (TClass c = this; c != nullptr; c = c->parent_) {
    for (const TPropInfo& p : c->properties_) {
      if (runtime::SameText(p.Name, name)) return &p;
    }
  }
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(std::u16string_view name) const {
  for (TClass c = this; c != nullptr; c = c->parent_) {
    for (const TMethodInfo& m : c->methods_) {
      if (runtime::SameText(m.Name, name)) return &m;
    }
  }
  return nullptr;
}

void TClassInfo::AddProperty(TPropInfo info) { properties_.push_back(std::move(info)); }

void TClassInfo::AddMethod(TMethodInfo info) { methods_.push_back(std::move(info)); }

// The first class registered under a name keeps it, because emplace ignores a later one. Only the
// pointer is stored, so the class record must outlive the registry's use of it.
void RegisterClass(TClass cls) {
  if (!cls) return;
  auto& r = Registry();
  std::lock_guard lock(r.mutex);
  r.byUpperName.emplace(runtime::UpperCase(cls->ClassName()), cls);
}

// Null for a name that has not been registered yet.
TClass FindClass(std::u16string_view name) {
  auto& r = Registry();
  std::lock_guard lock(r.mutex);
  auto it = r.byUpperName.find(runtime::UpperCase(name));
  return it == r.byUpperName.end() ? nullptr : it->second;
}

// ClassType is virtual, so the search starts at the object's actual class, not at the type of the
// reference.
const TPropInfo* GetPropInfo(const TObject& instance, std::u16string_view name) {
  return instance.ClassType()->FindProperty(name);
}

bool IsPublishedProp(const TObject& instance, std::u16string_view name) {
  return GetPropInfo(instance, name) != nullptr;
}

static const TPropInfo& RequireProp(const TObject& instance, std::u16string_view name) {
  const TPropInfo* prop = GetPropInfo(instance, name);
  if (!prop) throw EPropertyError(u"Property " + Quoted(name) + u" does not exist in " + instance.ClassName());
  return *prop;
}

Variant GetPropValue(const TObject& instance, std::u16string_view name) {
  return GetPropValue(instance, RequireProp(instance, name));
}

Variant GetPropValue(const TObject& instance, const TPropInfo& prop) {
  if (!prop.Getter) throw EPropertyError(u"Property " + Quoted(prop.Name) + u" cannot be read");
  return prop.Getter(instance);
}

void SetPropValue(TObject& instance, std::u16string_view name, const Variant& value) {
  SetPropValue(instance, RequireProp(instance, name), value);
}

void SetPropValue(TObject& instance, const TPropInfo& prop, const Variant& value) {
  if (!prop.IsWritable()) throw EPropertyError(u"Property " + Quoted(prop.Name) + u" is read-only");
  prop.Setter(instance, ConvertForProperty(prop, value));
}

// The kind is checked before the getter runs. The result may still be null when the property holds
// no object.
TObject* GetObjectProp(const TObject& instance, std::u16string_view name) {
  const TPropInfo& prop = RequireProp(instance, name);
  if (prop.Kind != TTypeKind::tkClass) throw EPropertyError(u"Property " + Quoted(name) + u" is not an object");
  return GetPropValue(instance, prop).AsObject();
}

// For a set with elements a, b and c, 5 gives "[a,c]", and bits without a name are left out. An
// enumeration ordinal outside the names comes back as its decimal text.
String GetEnumName(const TPropInfo& prop, std::int64_t ordinal) {
  if (prop.Kind == TTypeKind::tkBoolean) return ordinal ? u"True" : u"False";
  if (prop.Kind == TTypeKind::tkSet) {
    String text = u"[";
    for (std::size_t i = 0; i < prop.EnumNames.size() && i < 64; ++i) {
      if ((static_cast<std::uint64_t>(ordinal) >> i) & 1U) {
        if (text.size() > 1) text += u',';
        text += prop.EnumNames[i];
      }
    }
    return text + u"]";
  }
  if (ordinal >= 0 && static_cast<std::size_t>(ordinal) < prop.EnumNames.size()) return prop.EnumNames[ordinal];
  return runtime::IntToStr(ordinal);
}

// Returns the value in the form the setter gets: enumerations as ordinals and sets as masks, both
// 64-bit integers. Whatever does not fit the property's kind, range or class raises
// EPropertyConvertError.
Variant ConvertForProperty(const TPropInfo& prop, const Variant& value) {
  try {
    switch (prop.Kind) {
      case TTypeKind::tkInteger: {
        const std::int64_t v = value.AsInt64();
        if (v < prop.MinValue || v > prop.MaxValue) {
          throw EPropertyConvertError(u"Value " + DescribeValue(value) + u" is out of range for property " +
                                      Quoted(prop.Name) + u" (" + runtime::IntToStr(prop.MinValue) + u".." +
                                      runtime::IntToStr(prop.MaxValue) + u")");
        }
        return Variant(v);
      }
      case TTypeKind::tkInt64: return Variant(value.AsInt64());
      case TTypeKind::tkFloat: return Variant(value.AsDouble());
      case TTypeKind::tkBoolean: return Variant(value.AsBoolean());
      case TTypeKind::tkUString: return Variant(value.AsString());
      case TTypeKind::tkEnumeration: {
        // Value names are accepted as text, ignoring case; numbers as ordinals.
        if (value.VarType() == TVarType::varString) {
          const String text = value.AsString();
          for (std::size_t i = 0; i < prop.EnumNames.size(); ++i) {
            if (runtime::SameText(prop.EnumNames[i], text)) return Variant(static_cast<std::int64_t>(i));
          }
        }
        // Text that matched no name is tried as a number. A failed cast leaves -1, which the range
        // check below refuses with the same message as a bad ordinal.
        std::int64_t ordinal = -1;
        try {
          ordinal = value.AsInt64();
        } catch (const EVariantTypeCastError&) {
          ordinal = -1;
        }
        if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= prop.EnumNames.size()) {
          throw EPropertyConvertError(u"Invalid value " + Quoted(DescribeValue(value)) + u" for property " +
                                      Quoted(prop.Name) + u" of type " + prop.TypeName);
        }
        return Variant(ordinal);
      }
      case TTypeKind::tkSet: {
        const std::int64_t mask =
            value.VarType() == TVarType::varString ? SetTextToMask(prop, value.AsString()) : value.AsInt64();
        // Three elements allow 8 - 1 = 7, so a mask of 9 is refused for its bit 3. From 63
        // elements on every bit is allowed, as the shift and subtraction would no longer fit a
        // signed 64-bit value.
        const std::int64_t allowed =
            prop.EnumNames.size() >= 63 ? -1 : ((std::int64_t{1} << prop.EnumNames.size()) - 1);
        if ((mask & ~allowed) != 0) {
          throw EPropertyConvertError(u"Invalid value " + DescribeValue(value) + u" for property " +
                                      Quoted(prop.Name) + u" of type " + prop.TypeName);
        }
        return Variant(mask);
      }
      case TTypeKind::tkClass: {
        TObject* object = value.AsObject();
        // A null object skips the class check, so it can clear the property. When PropertyClass
        // gives null, an object of any class passes.
        const TClass required = prop.PropertyClass();
        if (object && required && !object->InheritsFrom(required)) {
          throw EPropertyConvertError(u"A " + object->ClassName() + u" cannot be assigned to property " +
                                      Quoted(prop.Name) + u" of type " + prop.TypeName);
        }
        return Variant(object);
      }
      // These kinds leave the switch and reach the throw at the end.
      case TTypeKind::tkMethod:
      case TTypeKind::tkUnknown: break;
    }
  } catch (const EVariantTypeCastError& e) {
    // Restates a failed variant cast as a property error, so the caller learns which property
    // refused the value.
    throw EPropertyConvertError(u"Invalid value " + Quoted(DescribeValue(value)) + u" for property " +
                                Quoted(prop.Name) + u": " + e.Message());
  }
  throw EPropertyConvertError(u"Property " + Quoted(prop.Name) + u" has a type that cannot be set from a variant");
}
