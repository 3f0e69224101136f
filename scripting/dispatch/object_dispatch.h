#pragma once
// TVuvObjectDispatch: IDispatch over an ordinary object of the host program,
// so that page script reads and writes the object's published properties and
// reaches the components it owns by their names. Object-valued properties and
// owned components come back as further dispatchers, so script can walk an
// object graph (form.Panel1.Caption).
//
// Identifiers are 100 plus the position of the member's entry in the table;
// an entry is made the first time a name is resolved and kept for the
// dispatcher's life, so an identifier never changes meaning.
//
// Lifetime: no reference counting. AddRef and Release answer -1 and change
// nothing; whoever creates a dispatcher frees it explicitly. The dispatchers
// this one hands out for object-valued properties and owned components (a new
// one on every such read) belong to it: it frees them when it is freed, so a
// caller must not use them after that.

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/com/automation.h"
#include "runtime/com/ole_variant.h"
#include "vcl/system/object.h"

enum class TDispatchKind { dkMethod, dkProperty, dkSubComponent };
using enum TDispatchKind;

// One entry of a dispatcher's table.
struct TDispatchInfo {
  // The object the entry belongs to (the dispatcher's own object); not owned.
  TObject* Instance = nullptr;
  TDispatchKind Kind = dkMethod;
  // What the entry designates, by kind: the method, the published property,
  // or the component's position among the instance's components.
  union {
    const TMethodInfo* MethodInfo;
    const TPropInfo* PropInfo;
    std::intptr_t Index = 0;
  };
};
using TDispatchInfos = std::vector<TDispatchInfo>;

class TVuvObjectDispatch : public TPersistent, public IDispatch {
  VUV_CLASS(TVuvObjectDispatch, TPersistent)

 public:
  // Identifier of the first entry.
  static constexpr DISPID FirstDispID = 100;
  // The table grows by this many entries when it is full.
  static constexpr int DispatchInfoGrowth = 10;

  // Owned: free AInstance together with the dispatcher.
  TVuvObjectDispatch(TObject* AInstance, bool Owned);
  ~TVuvObjectDispatch() override;

  TObject* Instance() const { return FInstance; }
  bool Owned() const { return FOwned; }
  int DispatchInfoCount() const { return FDispatchInfoCount; }
  // The table; its length is the capacity, the first DispatchInfoCount()
  // entries are in use.
  const TDispatchInfos& DispatchInfos() const { return FDispatchInfos; }

  // IUnknown: IUnknown and IDispatch only.
  HRESULT QueryInterface(const GUID& iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // A new dispatcher over AObject that does not own it.
  virtual TVuvObjectDispatch* WrapObject(TObject* AObject);
  // Methods are not reachable from script: finds none, AInstance unchanged.
  virtual const TMethodInfo* FindMethodInfo(std::u16string_view AName, TObject*& AInstance);
  // The published property AName of the instance (ACompIndex -1), or none
  // with ACompIndex the position of the owned component of that name (or -1
  // when there is none). A property wins over a component of the same name.
  virtual const TPropInfo* FindPropInfo(std::u16string_view AName, TObject*& AInstance, int& ACompIndex);

  // The identifier of the entry (AKind, AValue), made when there is none yet.
  DISPID RegisterDispatchInfo(TDispatchKind AKind, std::intptr_t AValue, TObject* AInstance);

  // IDispatch. Only the first name is resolved; further names (named
  // arguments) get DISPID_UNKNOWN.
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispIds) override;
  // A property is written with DISPATCH_PROPERTYPUT/PUTREF and exactly one
  // named argument, DISPID_PROPERTYPUT; anything else reads it, without
  // arguments. An object-valued property that holds no object reads as
  // VT_NULL. Errors of the run time answer DISP_E_EXCEPTION with the record
  // filled.
  HRESULT Invoke(DISPID dispId, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, UINT* argErr) override;
  // No type information: E_NOTIMPL, nothing written.
  HRESULT GetTypeInfoCount(UINT* count) final;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) final;

 private:
  // Hands out a dispatcher over AObject (null reads as VT_NULL) and keeps it
  // to free later.
  OleVariant HandOut(TObject* AObject);

  int FDispatchInfoCount = 0;
  TDispatchInfos FDispatchInfos;
  TObject* FInstance;
  bool FOwned;
  std::vector<TVuvObjectDispatch*> FHandedOut;
};
