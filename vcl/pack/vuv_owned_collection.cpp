/*
 * Raises OnChange once the inherited update has run.
 */
#include "vcl/pack/vuv_owned_collection.h"

VUV_REGISTER_CLASS(TVuvOwnedCollection) {}

void TVuvOwnedCollection::Update(TCollectionItem* Item) {
  TOwnedCollection::Update(Item);
  if (OnChange) OnChange(this);
}
