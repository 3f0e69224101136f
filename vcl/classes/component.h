#pragma once
// TComponent: ownership (an owner frees what it owns), names unique among an
// owner's components, component state, and removal notifications.

#include <vector>

#include "vcl/system/object.h"
#include "vcl/system/sets.h"

enum class TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating, csFixups, csFreeNotification, csInline, csDesignInstance };
using TComponentState = TSet<TComponentStateItem>;
using enum TComponentStateItem;

enum class TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
  VUV_CLASS(TComponent, TPersistent)

 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* GetOwner() const { return FOwner; }
  const String& GetName() const { return FName; }
  // Raises EComponentError for a name that is not an identifier or that
  // another component of the same owner already has.
  virtual void SetName(const String& NewName);
  std::int64_t GetTag() const { return FTag; }
  void SetTag(std::int64_t value) { FTag = value; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const;
  int ComponentIndex() const;
  // Case-insensitive; null when none.
  TComponent* FindComponent(std::u16string_view name) const;

  TComponentState ComponentState() const { return FComponentState; }
  bool IsDesigning() const { return FComponentState.Contains(csDesigning); }

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();
  // Asks to be told (Notification with opRemove) when AComponent is freed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Marks the component and what it owns as being designed (form designer).
  void SetDesigning(bool value, bool setChildren = true);
  // Sets or clears csLoading/csReading while a stored design is read.
  void SetLoading(bool loading);

  String GetNamePath() const override { return FName; }

  void BeforeDestruction() override;

  // Called once a stored design has been read completely.
  virtual void Loaded();

 protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  void Destroying();
  void SetComponentStateItem(TComponentStateItem item, bool on);

 private:
  void RemoveFreeNotifications();
  void InsertInternal(TComponent* AComponent);
  void RemoveInternal(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  String FName;
  std::int64_t FTag = 0;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FComponentState;
};

bool IsValidIdent(std::u16string_view ident);
