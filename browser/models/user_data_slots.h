#pragma once
// Slots a host program may hang its own data on; the system never reads them.
// Context-menu items and downloads carry the same set.

#include <cstdint>

#include "runtime/text/ustring.h"

class TObject;

class TVuvUserDataSlots {
 public:
  void* GetDataPointer() const { return FDataPointer; }
  void SetDataPointer(void* AValue) { FDataPointer = AValue; }
  bool GetDataBoolean() const { return FDataBoolean; }
  void SetDataBoolean(bool AValue) { FDataBoolean = AValue; }
  const String& GetDataString() const { return FDataString; }
  void SetDataString(const String& AValue) { FDataString = AValue; }
  TObject* GetDataObject() const { return FDataObject; }
  void SetDataObject(TObject* AValue) { FDataObject = AValue; }
  std::intptr_t GetDataInteger() const { return FDataInteger; }
  void SetDataInteger(std::intptr_t AValue) { FDataInteger = AValue; }

 protected:
  ~TVuvUserDataSlots() = default;

 private:
  void* FDataPointer = nullptr;
  bool FDataBoolean = false;
  String FDataString;
  TObject* FDataObject = nullptr;
  std::intptr_t FDataInteger = 0;
};
