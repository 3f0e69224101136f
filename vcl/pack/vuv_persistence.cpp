/*
 * Converts an object's registered properties to JSON and fills an object from such JSON, driven by
 * the class's property table. Writer recurses through nested objects, string lists and
 * collections; Reader follows the same shapes and updates nested objects in place. Before reading,
 * the target is written to a snapshot, and if a property fails, the same Reader applies that
 * snapshot before the error is passed on. The public stream and file methods add only UTF-8
 * conversion around these two paths.
 */
#include "vcl/pack/vuv_persistence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>

#include "vcl/classes/collection.h"
#include "vcl/classes/component.h"
#include "vcl/classes/handle_stream.h"
#include "vcl/classes/strings.h"
#include "vcl/system/json.h"

namespace {

// Deeper than any real object graph; stops a runaway chain of objects.
constexpr int kMaxDepth = 64;

String Quoted(const String& name) { return u"\"" + name + u"\""; }

bool Excluded(const std::vector<String>& excluded, const String& name) {
  // Names match without regard to case.
  return std::any_of(excluded.begin(), excluded.end(), [&](const String& e) { return runtime::SameText(e, name); });
}

// ---- writing ----

class Writer {
 public:
  std::unique_ptr<TJSONObject> Object(const TObject& object, const std::vector<String>& excluded, int depth) {
    auto json = std::make_unique<TJSONObject>();
    // Holds the objects on the path from the root to this one. Each is taken out again when
    // finished, so an object reachable through two properties is written twice, while one that
    // leads back to itself becomes null.
    visiting_.insert(&object);
    for (const TPropInfo* prop : object.ClassType()->AllProperties()) {
      if (!prop->Getter || Excluded(excluded, prop->Name)) continue;
      TJSONValue* value = Property(object, *prop, depth);
      if (value) json->AddPair(prop->Name, value);
    }
    visiting_.erase(&object);
    return json;
  }

 private:
  // Null for kinds that have no JSON form (the property is left out).
  TJSONValue* Property(const TObject& object, const TPropInfo& prop, int depth) {
    // Goes through the getter, so writing runs the object's own code for each property.
    const Variant value = GetPropValue(object, prop);
    switch (prop.Kind) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkInt64: return new TJSONNumber(value.AsInt64());
      case TTypeKind::tkFloat: {
        const double d = value.AsDouble();
        // JSON has no infinity or NaN, so these become null, which the reader takes as "leave the
        // property alone".
        return std::isfinite(d) ? static_cast<TJSONValue*>(new TJSONNumber(d)) : new TJSONNull;
      }
      case TTypeKind::tkBoolean: return value.AsBoolean() ? static_cast<TJSONValue*>(new TJSONTrue) : new TJSONFalse;
      case TTypeKind::tkEnumeration: return new TJSONString(GetEnumName(prop, value.AsInt64()));
      case TTypeKind::tkSet: {
        auto* names = new TJSONArray;
        const auto mask = static_cast<std::uint64_t>(value.AsInt64());
        // Stops at 64 names because the mask has 64 bits and a larger shift is undefined. A mask
        // of 5 (binary 101) writes the first and third names.
        for (std::size_t i = 0; i < prop.EnumNames.size() && i < 64; ++i) {
          if (mask & (std::uint64_t{1} << i)) names->Add(prop.EnumNames[i]);
        }
        return names;
      }
      case TTypeKind::tkUString: return new TJSONString(value.AsString());
      case TTypeKind::tkClass: return Object(value.AsObject(), depth);
      case TTypeKind::tkMethod:
      case TTypeKind::tkUnknown: break;
    }
    return nullptr;
  }

  TJSONValue* Object(TObject* object, int depth) {
    // Null covers three cases: no object, one already being written further up, and a chain that
    // reached the depth limit.
    if (!object || visiting_.count(object) || depth >= kMaxDepth) return new TJSONNull;
    if (auto* strings = dynamic_cast<TStrings*>(object)) {
      auto* array = new TJSONArray;
      for (int i = 0; i < strings->Count(); ++i) array->Add(strings->Get(i));
      return array;
    }
    if (auto* collection = dynamic_cast<TCollection*>(object)) {
      // Held by a unique_ptr because writing an item can throw, for example from a getter.
      std::unique_ptr<TJSONArray> array(new TJSONArray);
      visiting_.insert(collection);
      for (int i = 0; i < collection->Count(); ++i) {
        array->Add(Object(*collection->Items(i), {}, depth + 1).release());
      }
      visiting_.erase(collection);
      return array.release();
    }
    // A component is only referred to by name, which keeps the writer from wandering into the rest
    // of a form. The reader leaves such properties untouched.
    if (auto* component = dynamic_cast<TComponent*>(object)) return new TJSONString(component->GetName());
    // Nested objects start with an empty exclusion list, so excluded names apply to the outermost
    // object only.
    return Object(*object, {}, depth + 1).release();
  }

  std::set<const TObject*> visiting_;
};

std::unique_ptr<TJSONObject> Write(const TObject& object, const std::vector<String>& excluded) {
  return Writer().Object(object, excluded, 0);
}

// ---- reading ----

[[noreturn]] void Mismatch(const String& path, const String& expected) {
  throw EJSONException(u"Property " + Quoted(path) + u" expects " + expected);
}

Variant ScalarVariant(const TJSONValue& value, const String& path) {
  if (auto* number = dynamic_cast<const TJSONNumber*>(&value)) {
    // Whole numbers stay 64-bit integers, since a double cannot hold every one of them exactly.
    return number->IsInteger() ? Variant(number->AsInt64()) : Variant(number->AsDouble());
  }
  if (auto* flag = dynamic_cast<const TJSONBool*>(&value)) return Variant(flag->AsBoolean());
  if (value.Is<TJSONString>()) return Variant(value.Value());
  Mismatch(path, u"a number, a string or a Boolean");
}

Variant SetVariant(const TPropInfo& prop, const TJSONValue& value, const String& path) {
  const auto* names = dynamic_cast<const TJSONArray*>(&value);
  // A set may also come as a plain scalar, which is then passed on as it is instead of being built
  // from names.
  if (!names) return ScalarVariant(value, path);
  std::int64_t mask = 0;
  for (int i = 0; i < names->Count(); ++i) {
    const String name = names->Items(i)->Value();
    auto it = std::find_if(prop.EnumNames.begin(), prop.EnumNames.end(),
                           [&](const String& n) { return runtime::SameText(n, name); });
    // A non-string element is refused even if its text happens to equal an element name.
    if (it == prop.EnumNames.end() || !names->Items(i)->Is<TJSONString>()) {
      throw EJSONException(u"Property " + Quoted(path) + u" has no element " + Quoted(name));
    }
    // The bit is the name's position: the first and third names give 1 | 4 = 5, the reverse of
    // what Writer does.
    mask |= std::int64_t{1} << (it - prop.EnumNames.begin());
  }
  return Variant(mask);
}

// Fills an object from JSON. Lists and collections are refilled whole, so the
// ones a failed read reached are remembered: putting the object back refills
// only those and leaves the others (and their items) as they are.
class Reader {
 public:
  void Read(TObject& target, const TJSONObject& json) { ReadObject(target, json, {}, 0); }
  void Restore(TObject& target, const TJSONObject& snapshot) {
    restoring_ = true;
    ReadObject(target, snapshot, {}, 0);
  }

 private:
  // Applies only while restoring: a list that the failed read never reached is still intact and
  // need not be rebuilt.
  bool Skip(const TObject* list) const { return restoring_ && !touched_.count(list); }

  void ReadStrings(TStrings& strings, const TJSONValue& value, const String& path) {
    if (Skip(&strings)) return;
    const auto* array = dynamic_cast<const TJSONArray*>(&value);
    if (!array) Mismatch(path, u"an array of strings");
    // All lines are collected and checked first, so a wrong element raises before the list is
    // cleared.
    std::vector<String> lines;
    for (int i = 0; i < array->Count(); ++i) {
      const TJSONValue* line = array->Items(i);
      if (!line->Is<TJSONString>() && !line->Is<TJSONBool>()) Mismatch(path, u"an array of strings");
      lines.push_back(line->Value());
    }
    // Recorded before Clear, so that a failure anywhere in the refill marks this list for
    // restoring.
    touched_.insert(&strings);
    strings.BeginUpdate();
    try {
      strings.Clear();
      strings.AddStrings(lines);
    } catch (...) {
      // EndUpdate must match BeginUpdate on the error path too, or the list would stay in its
      // updating state.
      strings.EndUpdate();
      throw;
    }
    strings.EndUpdate();
  }

  void ReadCollection(TCollection& collection, const TJSONValue& value, const String& path, int depth) {
    if (Skip(&collection)) return;
    const auto* array = dynamic_cast<const TJSONArray*>(&value);
    if (!array) Mismatch(path, u"an array of objects");
    // The whole array is checked before the existing items are dropped; the cast in the fill loop
    // depends on this check.
    for (int i = 0; i < array->Count(); ++i) {
      if (!array->Items(i)->Is<TJSONObject>()) Mismatch(path, u"an array of objects");
    }
    touched_.insert(&collection);
    collection.BeginUpdate();
    try {
      collection.Clear();
      for (int i = 0; i < array->Count(); ++i) {
        // Each object gets a newly added item, and the index goes into the path, so an error can
        // name something like Columns[2].Width.
        ReadObject(*collection.Add(), *static_cast<const TJSONObject*>(array->Items(i)),
                   path + u"[" + runtime::IntToStr(i) + u"]", depth + 1);
      }
    } catch (...) {
      collection.EndUpdate();
      throw;
    }
    collection.EndUpdate();
  }

  void ReadProperty(TObject& target, const TPropInfo& prop, const TJSONValue& value, const String& path, int depth) {
    // Null never clears a property; it keeps the value it has.
    if (value.IsNull()) return;
    switch (prop.Kind) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkInt64:
        // A number such as 1.5 is refused here instead of being cut to an integer. Strings and
        // Booleans pass on to the shared scalar path, where SetPropValue decides.
        if (auto* number = dynamic_cast<const TJSONNumber*>(&value); number && !number->IsInteger()) {
          Mismatch(path, u"a whole number");
        }
        [[fallthrough]];
      case TTypeKind::tkFloat:
      case TTypeKind::tkBoolean:
      case TTypeKind::tkEnumeration:
      case TTypeKind::tkUString:
        // A read-only property is skipped silently once its value has passed the whole-number
        // check, so JSON that lists it still loads.
        if (prop.IsWritable()) SetPropValue(target, prop, ScalarVariant(value, path));
        return;
      case TTypeKind::tkSet:
        if (prop.IsWritable()) SetPropValue(target, prop, SetVariant(prop, value, path));
        return;
      case TTypeKind::tkClass: {
        // The object is fetched through the getter and filled in place, so a class property needs
        // no setter and keeps its identity.
        TObject* object = GetPropValue(target, prop).AsObject();
        // A null object is not created, and a component is not filled from the name that Writer
        // stored for it.
        if (!object || dynamic_cast<TComponent*>(object)) return;
        if (auto* strings = dynamic_cast<TStrings*>(object)) {
          ReadStrings(*strings, value, path);
        } else if (auto* collection = dynamic_cast<TCollection*>(object)) {
          ReadCollection(*collection, value, path, depth);
        } else if (auto* nested = dynamic_cast<const TJSONObject*>(&value)) {
          ReadObject(*object, *nested, path, depth + 1);
        } else {
          Mismatch(path, u"an object");
        }
        return;
      }
      case TTypeKind::tkMethod:
      case TTypeKind::tkUnknown: return;
    }
  }

  void ReadObject(TObject& target, const TJSONObject& json, const String& path, int depth) {
    // The outermost object has depth 0, so 64 levels are accepted and the next one raises.
    if (depth >= kMaxDepth) throw EJSONException(u"Objects nested too deeply at " + Quoted(path));
    for (int i = 0; i < json.Count(); ++i) {
      const TJSONPair* pair = json.Pairs(i);
      const TPropInfo* prop = GetPropInfo(target, pair->Name());
      // Names the class does not have are ignored, so JSON with extra entries still loads.
      if (!prop || !prop->Getter) continue;
      // Uses the registered spelling of the name, not the one in the JSON.
      const String propPath = path.empty() ? prop->Name : path + u"." + prop->Name;
      try {
        ReadProperty(target, *prop, *pair->JsonValue(), propPath, depth);
      } catch (const EJSONException&) {
        throw;
      } catch (const Exception& e) {
        // Errors from setters and conversions are turned into EJSONException, so the caller learns
        // which property refused its value.
        throw EJSONException(u"Cannot set property " + Quoted(propPath) + u": " + e.Message());
      }
    }
  }

  bool restoring_ = false;
  std::set<const TObject*> touched_;
};

void Read(TObject& target, const String& text) {
  std::unique_ptr<TJSONValue> root = TJSONObject::ParseJSONValue(text, false, true);
  const auto* json = dynamic_cast<const TJSONObject*>(root.get());
  // Also reached when parsing yields no value at all, since the cast of a null pointer is null.
  if (!json) throw EJSONException(u"The JSON for a " + target.ClassName() + u" must be an object");
  // Taken first so that a failure part-way can put everything back.
  const std::unique_ptr<TJSONObject> before = Write(target, {});
  // Reading and restoring must share this instance, because it remembers which lists were touched.
  Reader reader;
  try {
    reader.Read(target, *json);
  } catch (...) {
    try {
      reader.Restore(target, *before);
    } catch (...) {
      // The original error is the one worth reporting.
    }
    // Rethrows the error from Read; one raised while restoring was swallowed by the inner handler.
    throw;
  }
}

String ReadFile(TStream& stream) {
  const TBytes bytes = stream.ReadRest();
  // A leading UTF-8 byte order mark (EF BB BF) is skipped, since it would otherwise become a
  // character in front of the JSON. With fewer than three bytes the test stops at the size check.
  std::size_t skip = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  return runtime::FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()) + skip, bytes.size() - skip));
}

void WriteText(TStream& stream, const String& text) {
  const std::string utf8 = runtime::ToUtf8(text);
  // The length is in UTF-8 bytes, not characters, and no byte order mark is written.
  stream.WriteBuffer(utf8.data(), static_cast<std::int64_t>(utf8.size()));
}

}  // namespace

String TVuvPersistence::ToJSON(const TObject& AObject) { return Write(AObject, {})->ToString(); }

String TVuvPersistence::ToJSON(const TObject& AObject, const std::vector<String>& AExcludedProperties) {
  // The exclusions affect this text only; FromJSON has no such list and applies each known
  // property it finds.
  return Write(AObject, AExcludedProperties)->ToString();
}

void TVuvPersistence::FromJSON(TObject& AObject, const String& AJSON) { Read(AObject, AJSON); }

void TVuvPersistence::Log(const TObject& AObject) {
  // Goes to the error stream, which keeps it apart from the program's normal output.
  std::fprintf(stderr, "%s: %s\n", runtime::ToUtf8(AObject.ClassName()).c_str(),
               runtime::ToUtf8(ToJSON(AObject)).c_str());
}

void TVuvPersistence::SaveToJSONStream(const TObject& AObject, TStream* AStream) {
  if (!AStream) throw EStreamError(u"No stream to save to");
  // The text is complete before the first byte is written, so an error in a getter leaves the
  // stream untouched.
  WriteText(*AStream, ToJSON(AObject));
}

void TVuvPersistence::LoadFromJSONStream(TObject& AObject, TStream* AStream) {
  if (!AStream) throw EStreamError(u"No stream to load from");
  // Takes everything from the current position to the end, so the JSON must be the last thing in
  // the stream.
  Read(AObject, ReadFile(*AStream));
}

void TVuvPersistence::SaveToJSONFile(const TObject& AObject, const String& AFileName) {
  // Made before the file is touched, so a failure cannot leave it emptied.
  const String text = ToJSON(AObject);
  TFileStream file(AFileName, fmCreate);
  WriteText(file, text);
}

void TVuvPersistence::LoadFromJSONFile(TObject& AObject, const String& AFileName) {
  TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
  // The file is read in full before the object is changed, so a read error leaves the object as it
  // was.
  Read(AObject, ReadFile(file));
}
