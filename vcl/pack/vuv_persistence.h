#pragma once
// The UI pack's generic object persistence: an object's published properties
// to JSON and back.
//
// Written: every readable published property, by its published name.
// Numbers as numbers, Booleans as true/false, enumerations by value name,
// sets as arrays of element names, text as strings; a TStrings as an array of
// strings, a TCollection as an array of objects (one per item), a component
// reference as the component's name, any other object as a nested object. An
// object met a second time on the way down (a cycle) and a missing object
// are written as null.
//
// Read: each pair sets the published property of the same name (letter case
// ignored) through SetPropValue; unknown names, null values, read-only
// scalar properties and component references are passed over. Lists,
// collections and nested objects are filled in place. Malformed JSON, or a
// value that does not fit its property, raises EJSONException naming the
// property, and the object is put back as it was.

#include <vector>

#include "runtime/text/ustring.h"

class TObject;
class TStream;

class TVuvPersistence {
 public:
  static String ToJSON(const TObject& AObject);
  // Leaves out the object's own properties with these names (letter case ignored).
  static String ToJSON(const TObject& AObject, const std::vector<String>& AExcludedProperties);
  static void FromJSON(TObject& AObject, const String& AJSON);

  // Writes "ClassName: JSON" to standard error, for tracing.
  static void Log(const TObject& AObject);

  // UTF-8 without a byte-order mark; loading accepts one.
  static void SaveToJSONFile(const TObject& AObject, const String& AFileName);
  static void LoadFromJSONFile(TObject& AObject, const String& AFileName);
  // From or at the stream's position; loading reads to the end.
  static void SaveToJSONStream(const TObject& AObject, TStream* AStream);
  static void LoadFromJSONStream(TObject& AObject, TStream* AStream);
};
