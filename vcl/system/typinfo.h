#pragma once
// Run-time type information for published members: each class registers its
// published properties (and the methods a stored design may bind to events),
// and callers find them by name, ignoring letter case, through the class and
// its ancestors.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/text/ustring.h"
#include "vcl/system/variant.h"

class TObject;
class TClassInfo;
using TClass = const TClassInfo*;

enum class TTypeKind { tkUnknown, tkInteger, tkInt64, tkFloat, tkBoolean, tkEnumeration, tkSet, tkUString, tkClass, tkMethod };

String TypeKindName(TTypeKind kind);

struct TMethodInfo;

struct TPropInfo {
  String Name;
  TTypeKind Kind = TTypeKind::tkUnknown;
  String TypeName;
  // Reads the property; enumerations and sets as their ordinal or mask, objects
  // as a varObject.
  std::function<Variant(const TObject&)> Getter;
  // Empty for a read-only property. Receives a value already converted to the
  // property's kind.
  std::function<void(TObject&, const Variant&)> Setter;
  std::vector<String> EnumNames;  // value names of an enumeration, element names of a set
  // For tkClass: the class the property holds. Registration gives a function
  // rather than the class: a class may publish a property of its own type, or
  // of a class whose information refers back to it, while its own information
  // is still being built.
  TClass ClassType = nullptr;
  TClass (*ClassTypeOf)() = nullptr;
  TClass PropertyClass() const { return ClassTypeOf ? ClassTypeOf() : ClassType; }
  // Range of a tkInteger property (narrower for bytes and words).
  std::int64_t MinValue = INT32_MIN;
  std::int64_t MaxValue = INT32_MAX;
  // For a notify event (tkMethod): binds the event to a published method of
  // `target`, as a stored design names its handlers.
  std::function<void(TObject& instance, TObject& target, const TMethodInfo& method)> MethodBinder;

  bool IsWritable() const { return static_cast<bool>(Setter); }
};

// A published method: a handler a stored design can name for an event.
struct TMethodInfo {
  String Name;
  std::function<void(TObject& self, TObject* sender)> Invoke;
};

class TClassInfo {
 public:
  TClassInfo(String className, TClass parent) : className_(std::move(className)), parent_(parent) {}
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const String& ClassName() const { return className_; }
  TClass ClassParent() const { return parent_; }
  bool InheritsFrom(TClass ancestor) const;

  // Own properties in registration order.
  const std::vector<TPropInfo>& OwnProperties() const { return properties_; }
  // Ancestors' properties first, then this class's.
  std::vector<const TPropInfo*> AllProperties() const;
  const TPropInfo* FindProperty(std::u16string_view name) const;
  const TMethodInfo* FindMethod(std::u16string_view name) const;

  void AddProperty(TPropInfo info);
  TPropInfo& LastProperty() { return properties_.back(); }
  void AddMethod(TMethodInfo info);

 private:
  String className_;
  TClass parent_;
  std::vector<TPropInfo> properties_;
  std::vector<TMethodInfo> methods_;
};

// Finds a registered class by name (classes register when first used or when
// RegisterClass is called); null when unknown.
TClass FindClass(std::u16string_view name);
void RegisterClass(TClass cls);

// Published-property access by name. Unknown properties raise EPropertyError;
// values that do not convert raise EPropertyConvertError; writing a read-only
// property raises EPropertyError.
const TPropInfo* GetPropInfo(const TObject& instance, std::u16string_view name);
bool IsPublishedProp(const TObject& instance, std::u16string_view name);
Variant GetPropValue(const TObject& instance, std::u16string_view name);
void SetPropValue(TObject& instance, std::u16string_view name, const Variant& value);
Variant GetPropValue(const TObject& instance, const TPropInfo& prop);
void SetPropValue(TObject& instance, const TPropInfo& prop, const Variant& value);
TObject* GetObjectProp(const TObject& instance, std::u16string_view name);
// Text of an enumeration value or a set ("[a,b]") as a stored design writes it.
// Enumerations and sets accept that text back when written.
String GetEnumName(const TPropInfo& prop, std::int64_t ordinal);
// Converts `value` to what the property's kind holds; raises on failure.
Variant ConvertForProperty(const TPropInfo& prop, const Variant& value);

namespace vcl::detail {

template <class T>
constexpr TTypeKind KindOf() {
  if constexpr (std::is_same_v<T, bool>) return TTypeKind::tkBoolean;
  else if constexpr (std::is_enum_v<T>) return TTypeKind::tkEnumeration;
  else if constexpr (std::is_integral_v<T> && sizeof(T) > 4) return TTypeKind::tkInt64;
  else if constexpr (std::is_integral_v<T>) return TTypeKind::tkInteger;
  else if constexpr (std::is_floating_point_v<T>) return TTypeKind::tkFloat;
  else if constexpr (std::is_same_v<T, String>) return TTypeKind::tkUString;
  else if constexpr (std::is_pointer_v<T>) return TTypeKind::tkClass;
  else return TTypeKind::tkUnknown;
}

template <class T>
Variant ToVariant(const T& v) {
  if constexpr (std::is_enum_v<T>) return Variant(static_cast<std::int64_t>(v));
  else if constexpr (std::is_pointer_v<T>) return Variant(static_cast<TObject*>(v));
  else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) return Variant(static_cast<std::int64_t>(v));
  else return Variant(v);
}

template <class T>
T FromVariant(const Variant& v) {
  if constexpr (std::is_same_v<T, bool>) return v.AsBoolean();
  else if constexpr (std::is_enum_v<T>) return static_cast<T>(v.AsInt64());
  else if constexpr (std::is_integral_v<T>) return static_cast<T>(v.AsInt64());
  else if constexpr (std::is_floating_point_v<T>) return static_cast<T>(v.AsDouble());
  else if constexpr (std::is_same_v<T, String>) return v.AsString();
  else if constexpr (std::is_pointer_v<T>) return dynamic_cast<T>(v.AsObject());
}


}  // namespace vcl::detail

// Registration helper handed to a class's registration body.
template <class C>
class TClassBuilder {
 public:
  explicit TClassBuilder(TClassInfo& info) : info_(info) {}

  // Getter and optional setter: member functions (also inherited ones) or
  // callables taking the object; the kind follows the getter's result type.
  template <class G, class S = std::nullptr_t>
  TPropInfo& Property(String name, G getter, S setter = nullptr) {
    // Getters need not be const: reading a property may ask a back end.
    using V = std::remove_cvref_t<std::invoke_result_t<G, C&>>;
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = vcl::detail::KindOf<V>();
    p.Getter = [getter](const TObject& o) {
      return vcl::detail::ToVariant<V>(std::invoke(getter, const_cast<C&>(static_cast<const C&>(o))));
    };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      p.Setter = [setter](TObject& o, const Variant& v) {
        std::invoke(setter, static_cast<C&>(o), vcl::detail::FromVariant<V>(v));
      };
    }
    if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool> && sizeof(V) <= 4) {
      p.MinValue = std::numeric_limits<V>::min();
      p.MaxValue = std::numeric_limits<V>::max();
    }
    if constexpr (std::is_pointer_v<V>) {
      using Target = std::remove_cv_t<std::remove_pointer_t<V>>;
      p.ClassTypeOf = +[]() -> TClass { return &Target::StaticClass(); };
      p.TypeName = String(Target::StaticClassName());
    }
    info_.AddProperty(std::move(p));
    return info_.LastProperty();
  }

  // An enumeration with its value names in ordinal order.
  template <class G, class S = std::nullptr_t>
  TPropInfo& Enum(String name, std::vector<String> valueNames, String typeName, G getter, S setter = nullptr) {
    TPropInfo& p = Property(std::move(name), getter, setter);
    p.EnumNames = std::move(valueNames);
    p.TypeName = std::move(typeName);
    return p;
  }

  // A published notify event: a TNotifyEvent member a stored design can bind
  // to a published method of its root by name.
  template <class E, class Owner>
  TPropInfo& Event(String name, E Owner::*member) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TTypeKind::tkMethod;
    p.TypeName = u"TNotifyEvent";
    p.MethodBinder = [member](TObject& o, TObject& target, const TMethodInfo& method) {
      auto invoke = method.Invoke;
      TObject* bound = &target;
      static_cast<C&>(o).*member = [invoke, bound](TObject* sender) { invoke(*bound, sender); };
    };
    info_.AddProperty(std::move(p));
    return info_.LastProperty();
  }

  // A published handler a stored design may bind to an event by name.
  void Method(String name, void (C::*method)(TObject* sender)) {
    info_.AddMethod({std::move(name), [method](TObject& self, TObject* sender) {
                       (static_cast<C&>(self).*method)(sender);
                     }});
  }

  TClassInfo& Info() { return info_; }

 private:
  TClassInfo& info_;
};

// Declares the class-information members; put it first in the class body.
#define VUV_CLASS(Class, Parent)                                                \
 public:                                                                        \
  using inherited = Parent;                                                     \
  static const TClassInfo& StaticClass();                                       \
  static constexpr std::u16string_view StaticClassName() { return u"" #Class; } \
  TClass ClassType() const override { return &Class::StaticClass(); }           \
                                                                                \
 private:

// Defines the class information; the block that follows registers the
// published members through `c`, a TClassBuilder<Class>.
#define VUV_REGISTER_CLASS(Class)                                                         \
  static void VuvRegister_##Class(TClassBuilder<Class>& c);                               \
  const TClassInfo& Class::StaticClass() {                                                \
    static const TClassInfo* info = [] {                                                  \
      auto* i = new TClassInfo(u"" #Class, &Class::inherited::StaticClass());             \
      TClassBuilder<Class> builder(*i);                                                   \
      VuvRegister_##Class(builder);                                                       \
      RegisterClass(i);                                                                   \
      return i;                                                                           \
    }();                                                                                  \
    return *info;                                                                         \
  }                                                                                       \
  static void VuvRegister_##Class([[maybe_unused]] TClassBuilder<Class>& c)
