/*
 * Links components in two ways, and each link is stored at both ends. Ownership pairs the owner's
 * FComponents with the child's FOwner, and InsertInternal and RemoveInternal change the two
 * together. Removal notices pair entries in the FFreeNotifies lists of two components. Destruction
 * marks the whole subtree csDestroying, tells the linked components, frees the children and then
 * leaves the owner, so no list keeps a pointer to a freed object.
 */
#include "vcl/classes/component.h"

#include <algorithm>

VUV_REGISTER_CLASS(TComponent) {
  c.Property(u"Name", &TComponent::GetName, &TComponent::SetName);
  c.Property(u"Tag", &TComponent::GetTag, &TComponent::SetTag);
}

// Only ASCII letters, digits and the underscore count, and a digit may not come first: "Edit1" and
// "_a" pass, "1Edit" and the empty string fail.
bool IsValidIdent(std::u16string_view ident) {
  if (ident.empty()) return false;
  auto alpha = [](char16_t ch) { return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch == u'_'; };
  if (!alpha(ident[0])) return false;
  return std::all_of(ident.begin(), ident.end(), [&](char16_t ch) { return alpha(ch) || (ch >= u'0' && ch <= u'9'); });
}

// The owner's Notification runs here before the constructors of derived classes, so on opInsert it
// may rely only on the TComponent part. The name is still empty, so the duplicate check cannot
// fail.
TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Covers an object destroyed without BeforeDestruction. After it, this call returns at once and
  // the notify list is already empty, so nobody is told twice.
  Destroying();
  // Tell everyone who asked (if Free has not already), then free what we own,
  // then leave our owner.
  RemoveFreeNotifications();
  // Derived parts are gone by now, so the Notification calls made on this object reach
  // TComponent's empty version and not an override.
  DestroyComponents();
  // Skipped when the owner is the one freeing this component, because DestroyComponents has
  // already cleared FOwner.
  if (FOwner) FOwner->RemoveComponent(this);
}

// Free tells the components that asked while this object is still whole, so
// their Notification may look at its class.
void TComponent::BeforeDestruction() {
  Destroying();
  RemoveFreeNotifications();
}

// Both ends of a link are erased before the call, so the other component cannot come back to this
// one later. The loop tests the list afresh each round because Notification may change it.
void TComponent::RemoveFreeNotifications() {
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    auto& back = other->FFreeNotifies;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    other->Notification(this, TOperation::opRemove);
  }
}

// The early return keeps a subtree that is already marked from being walked again.
void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* child : FComponents) child->Destroying();
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) {
    throw EListError(u"List index out of bounds (" + runtime::IntToStr(index) + u")");
  }
  return FComponents[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& list = FOwner->FComponents;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Looks at direct children only. Unnamed children are never found, which lets an owner hold
// several of them.
TComponent* TComponent::FindComponent(std::u16string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* child : FComponents) {
    if (runtime::SameText(child->FName, name)) return child;
  }
  return nullptr;
}

// The checks come before the assignment, so a refused name leaves the old one in place. An empty
// name is accepted without a search.
void TComponent::SetName(const String& NewName) {
  if (NewName == FName) return;
  if (!NewName.empty() && !IsValidIdent(NewName)) {
    throw EComponentError(u"\"" + NewName + u"\" is not a valid component name");
  }
  if (FOwner && !NewName.empty()) {
    TComponent* other = FOwner->FindComponent(NewName);
    // The search ignores case, so changing "edit1" to "Edit1" finds this component itself, which
    // must not count as a clash.
    if (other && other != this) {
      throw EComponentError(u"A component named " + NewName + u" already exists");
    }
  }
  FName = NewName;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this) return;
  // An owner inside what it owns would free itself.
  for (const TComponent* c = this; c; c = c->FOwner) {
    if (c == AComponent) throw EComponentError(u"A component cannot own itself or one of its owners");
  }
  if (!AComponent->FName.empty() && FindComponent(AComponent->FName)) {
    throw EComponentError(u"A component named " + AComponent->FName + u" already exists");
  }
  // Comes after every check that can throw, so a refused component stays with its old owner. That
  // owner gets opRemove before this one gets opInsert.
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  InsertInternal(AComponent);
  // Design state is only switched on here; joining an owner that is not being designed leaves the
  // component's state alone.
  if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  // Sent before unlinking, so a handler still finds the component in the list with its owner set.
  // DestroyComponents uses the opposite order.
  Notification(AComponent, TOperation::opRemove);
  RemoveInternal(AComponent);
}

void TComponent::InsertInternal(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::RemoveInternal(TComponent* AComponent) {
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent), FComponents.end());
  AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  // Each child leaves the list in its own destructor; take it out first so a
  // child that frees a sibling cannot leave a dangling entry behind.
  while (!FComponents.empty()) {
    // Works from the back, so the component added last is freed first.
    TComponent* child = FComponents.back();
    RemoveInternal(child);
    Notification(child, TOperation::opRemove);
    child->Free();
  }
}

// The link works both ways: whichever of the two goes first tells the other. Since both lists
// change together, looking for a duplicate in one of them is enough.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
    AComponent->FFreeNotifies.push_back(this);
  }
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent), FFreeNotifies.end());
  auto& back = AComponent->FFreeNotifies;
  back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::SetDesigning(bool value, bool setChildren) {
  SetComponentStateItem(csDesigning, value);
  if (setChildren) {
    for (TComponent* child : FComponents) child->SetDesigning(value, true);
  }
}

void TComponent::SetLoading(bool loading) {
  SetComponentStateItem(csLoading, loading);
  SetComponentStateItem(csReading, loading);
}

void TComponent::SetComponentStateItem(TComponentStateItem item, bool on) {
  if (on) FComponentState.Include(item);
  else FComponentState.Exclude(item);
}
