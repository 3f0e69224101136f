#pragma once
// TObject, the root of every class of the VCL layer, and the two bases most
// classes build on: TPersistent (assignable, streamable) and TInterfacedObject
// (reference-counted, implements interfaces through runtime::ComImplements).

#include "runtime/com/unknown.h"
#include "vcl/system/exception.h"
#include "vcl/system/typinfo.h"

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static const TClassInfo& StaticClass();
  static constexpr std::u16string_view StaticClassName() { return u"TObject"; }
  virtual TClass ClassType() const { return &StaticClass(); }
  String ClassName() const { return ClassType()->ClassName(); }
  bool InheritsFrom(TClass ancestor) const { return ClassType()->InheritsFrom(ancestor); }
  template <class T>
  bool Is() const {
    return InheritsFrom(&T::StaticClass());
  }

  // Runs after the most derived constructor has finished; the factories that
  // create objects for the framework (forms, components read from a design)
  // call it.
  virtual void AfterConstruction() {}
  virtual void BeforeDestruction() {}

  // Frees the object as the framework does: BeforeDestruction, then the
  // destructor. Deleting directly skips BeforeDestruction.
  void Free() {
    BeforeDestruction();
    delete this;
  }
};

// Frees an object through its pointer and clears the pointer first, so that
// code running during destruction already sees it gone.
template <class T>
void FreeAndNil(T*& object) {
  T* doomed = object;
  object = nullptr;
  if (doomed) doomed->Free();
}

class TPersistent : public TObject {
  VUV_CLASS(TPersistent, TObject)

 public:
  // Copies from another object; raises EConvertError when neither side knows
  // how ("Cannot assign a X to a Y").
  virtual void Assign(TPersistent* source);
  virtual String GetNamePath() const { return ClassName(); }

 protected:
  virtual void AssignTo(TPersistent* dest) const;
};

// Starts with no reference; the first counted reference takes it to one and
// the last release frees it. Combine with runtime::ComImplements to implement
// interfaces.
class TInterfacedObject : public TObject {
  VUV_CLASS(TInterfacedObject, TObject)

 public:
  ULONG InternalAddRef() { return ++FRefCount; }
  ULONG InternalRelease() {
    const ULONG left = --FRefCount;
    if (left == 0) delete this;
    return left;
  }
  ULONG RefCount() const { return FRefCount.load(); }

 private:
  std::atomic<ULONG> FRefCount{0};
};
