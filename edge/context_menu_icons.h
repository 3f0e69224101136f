#pragma once
// The pictures of context-menu items as the engine takes them: a stream over
// a movable global block holding the picture in its own stored format.

#include <map>

#include "browser/models/context_menu.h"
#include "runtime/com/memory_stream.h"

using TVuvIconStreams = std::map<const TVuvWebBrowserContextMenuItem*, ComPtr<IStream>>;

// Where the blocks come from; a test puts a failing one in its place.
inline HGLOBAL (*ContextMenuIconAllocator)(UINT flags, SIZE_T bytes) = &GlobalAlloc;

// A stream for every item of the list and its sub-items, positioned at 0;
// none for an item whose stream could not be made. Raises
// "Could not allocate memory for image" when a block cannot be had, before
// anything is handed to the engine.
void PrepareIconStreams(TVuvWebBrowserContextMenuItemList* AList, TVuvIconStreams& AStreams);
