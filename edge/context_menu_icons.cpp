#include "edge/context_menu_icons.h"

#include <cstring>

#include "vcl/classes/memory_stream.h"
#include "vcl/pack/vuv_bitmap.h"
#include "vcl/system/exception.h"

void PrepareIconStreams(TVuvWebBrowserContextMenuItemList* AList, TVuvIconStreams& AStreams) {
  if (!AList) return;
  for (int i = 0; i < AList->Count(); ++i) {
    const TVuvWebBrowserContextMenuItem* item = AList->Items(i);
    TMemoryStream picture;
    item->GetIcon()->SaveToStream(&picture);
    const auto size = static_cast<SIZE_T>(picture.GetSize());
    HGLOBAL block = ContextMenuIconAllocator(GMEM_MOVEABLE, size);
    if (!block) throw Exception(u"Could not allocate memory for image");
    if (void* bytes = GlobalLock(block)) {
      if (size > 0) std::memcpy(bytes, picture.Memory(), size);
      GlobalUnlock(block);
    }
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, stream.ReleaseAndGetAddressOf())) || !stream) {
      GlobalFree(block);
    } else {
      stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
      AStreams[item] = stream;
    }
    PrepareIconStreams(item->GetChildren(), AStreams);
  }
}
