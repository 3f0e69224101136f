#include "browser/services/web_browser_list.h"

#include <algorithm>
#include <utility>

#include "vcl/system/exception.h"

TVuvWebBrowserList::~TVuvWebBrowserList() { Clear(); }

void TVuvWebBrowserList::Add(const ComPtr<IVuvCustomWebBrowser>& AValue) { FItems.push_back(AValue); }

int TVuvWebBrowserList::Remove(const ComPtr<IVuvCustomWebBrowser>& AValue) {
  const int index = IndexOf(AValue);
  if (index < 0) return -1;
  // The reference leaves the list before it is released: releasing the last
  // one frees the back end, whose teardown may come back to this list.
  ComPtr<IVuvCustomWebBrowser> released = std::move(FItems[static_cast<std::size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  released.Reset();
  return index;
}

int TVuvWebBrowserList::IndexOf(const ComPtr<IVuvCustomWebBrowser>& AValue) const {
  const auto it = std::find(FItems.begin(), FItems.end(), AValue);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

ComPtr<IVuvCustomWebBrowser> TVuvWebBrowserList::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) {
    throw EListError(u"List index out of bounds (" + runtime::IntToStr(AIndex) + u")");
  }
  return FItems[static_cast<std::size_t>(AIndex)];
}

void TVuvWebBrowserList::Clear() {
  std::vector<ComPtr<IVuvCustomWebBrowser>> released;
  released.swap(FItems);
  for (auto& item : released) item.Reset();
}
