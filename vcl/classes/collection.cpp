/*
 * Keeps an ordered list of items that the collection owns, and tells subclasses when it changes.
 * Items join and leave through InsertItem and RemoveItem, which keep the list and each item's
 * FCollection pointer in step; only the collection's destructor bypasses them. Notify reports
 * single items, while Update reports that content has changed. BeginUpdate and EndUpdate hold
 * Update back, so a group of changes ends in one call.
 */
#include "vcl/classes/collection.h"

#include <algorithm>

VUV_REGISTER_CLASS(TCollectionItem) {}
VUV_REGISTER_CLASS(TCollection) {}
VUV_REGISTER_CLASS(TOwnedCollection) {}

namespace {

EListError IndexError(int index) { return EListError(u"List index out of bounds (" + runtime::IntToStr(index) + u")"); }

// Holds a collection's updates back for a scope, also when it is left by an exception.
class UpdateScope {
 public:
  explicit UpdateScope(TCollection& collection) : collection_(collection) { collection_.BeginUpdate(); }
  ~UpdateScope() { collection_.EndUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

 private:
  TCollection& collection_;
};

}  // namespace

// ---- TCollectionItem ----

TCollectionItem::TCollectionItem(TCollection* Collection) { SetCollection(Collection); }

// An item can be deleted directly: it takes itself off the list, so no dangling pointer stays
// behind.
TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

// Leaves the old collection before joining the new one, so an item is never in two lists. The new
// collection gives it a new ID and puts it at the end.
void TCollectionItem::SetCollection(TCollection* Value) {
  if (Value == FCollection) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this);
}

// Searches the list on each call, so the cost grows with the number of items. Without a collection
// the answer is -1.
int TCollectionItem::GetIndex() const {
  if (!FCollection) return -1;
  const auto& items = FCollection->FItems;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int Value) {
  if (!FCollection) return;
  FCollection->MoveItem(this, Value);
}

String TCollectionItem::GetDisplayName() const { return ClassName(); }

// The text is not stored here, since GetDisplayName answers with the class name. Only the change
// is reported.
void TCollectionItem::SetDisplayName(const String&) { Changed(false); }

TPersistent* TCollectionItem::GetOwner() const { return FCollection; }

String TCollectionItem::GetNamePath() const {
  if (!FCollection) return ClassName();
  // With a collection path of Grid.Columns, the third item is called Grid.Columns[2].
  return FCollection->GetNamePath() + u"[" + runtime::IntToStr(GetIndex()) + u"]";
}

// Passes this item when it alone changed, or null for the whole collection. During an update block
// nothing is sent, because EndUpdate reports the whole collection later.
void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

// ---- TCollection ----

TCollection::TCollection(TCollectionItemFactory ItemClass) : FItemClass(std::move(ItemClass)) {
  if (!FItemClass) throw EArgumentException(u"A collection needs an item class");
}

TCollection::~TCollection() {
  // Makes RemoveItem return at once, so no notifications go out while the collection is being
  // destroyed.
  FDestroying = true;
  while (!FItems.empty()) {
    TCollectionItem* item = FItems.back();
    FItems.pop_back();
    // Unlinked before the delete, so the item's destructor does not call back into this
    // collection.
    item->FCollection = nullptr;
    delete item;
  }
}

TCollectionItem* TCollection::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) throw IndexError(Index);
  return FItems[static_cast<std::size_t>(Index)];
}

// Copies Value's content into the item already there. That item keeps its identity, its ID and its
// place.
void TCollection::SetItem(int Index, TCollectionItem* Value) { GetItem(Index)->Assign(Value); }

TCollectionItem* TCollection::Add() {
  TCollectionItem* item = FItemClass(this);
  if (!item) throw EInvalidOperation(u"The item class of " + ClassName() + u" made no item");
  // A factory that did not hand its item to us would leak it; take it now.
  if (item->FCollection != this) item->SetCollection(this);
  return item;
}

TCollectionItem* TCollection::Insert(int Index) {
  // Index may equal Count(), which appends. The check comes before Add, so a bad index creates no
  // item.
  if (Index < 0 || Index > Count()) throw IndexError(Index);
  TCollectionItem* item = Add();
  // Add has put the item at the end. With three items, Insert(1) creates it at index 3 and moves
  // it to 1, while Insert(3) leaves it in place.
  MoveItem(item, Index);
  return item;
}

void TCollection::Delete(int Index) {
  TCollectionItem* item = GetItem(Index);
  // Sent while the item is still listed. The delete then sends cnExtracting through RemoveItem.
  Notify(item, cnDeleting);
  delete item;
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  // Each deleted item removes itself from FItems, which is what ends the loop. The scope merges
  // their change reports into one.
  UpdateScope scope(*this);
  while (!FItems.empty()) delete FItems.back();
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* item : FItems) {
    if (item->FID == ID) return item;
  }
  return nullptr;
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  // A surplus EndUpdate is ignored, so the count cannot go below zero.
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  // Blocks can be nested. Changed checks the count itself, so only the outermost EndUpdate reaches
  // Update.
  Changed();
}

void TCollection::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TCollection*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this check, Clear would delete the very items that are about to be copied.
  if (source == this) return;
  UpdateScope scope(*this);
  Clear();
  // The copies are new items with IDs from this collection's own counter. The source's IDs are not
  // taken over.
  for (TCollectionItem* from : source->FItems) Add()->Assign(from);
}

String TCollection::GetNamePath() const {
  TPersistent* owner = GetOwner();
  if (!owner) return ClassName();
  const String ownerPath = owner->GetNamePath();
  if (ownerPath.empty()) return ClassName();
  // The owner's published property that holds us names us.
  for (const TPropInfo* prop : owner->ClassType()->AllProperties()) {
    // Only object properties can hold a collection, so the other getters are not called.
    if (prop->Kind != TTypeKind::tkClass || !prop->Getter) continue;
    if (prop->Getter(*owner).AsObject() == this) return ownerPath + u"." + prop->Name;
  }
  return ClassName();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  // The counter only moves forward, and Clear does not reset it, so the ID of a deleted item is
  // not handed out again.
  Item->FID = FNextID++;
  Notify(Item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  if (FDestroying) return;
  // Sent before the erase, so a handler can still ask the item for its index and collection.
  Notify(Item, cnExtracting);
  FItems.erase(std::remove(FItems.begin(), FItems.end(), Item), FItems.end());
  Item->FCollection = nullptr;
  Changed();
}

void TCollection::MoveItem(TCollectionItem* Item, int NewIndex) {
  const int current = Item->GetIndex();
  if (current < 0 || NewIndex == current) return;
  // Here NewIndex must be below Count(), unlike in Insert, because the item already occupies one
  // of the places.
  if (NewIndex < 0 || NewIndex >= Count()) throw IndexError(NewIndex);
  // Erasing first makes NewIndex the final position. Moving A in A B C D to 2 leaves B C D, then
  // gives B C A D.
  FItems.erase(FItems.begin() + current);
  FItems.insert(FItems.begin() + NewIndex, Item);
  Changed();
}
