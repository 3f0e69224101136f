#pragma once
// The back ends a factory service created and has not been given back yet;
// the list holds one counted reference to each.

#include <vector>

#include "browser/contract/custom_web_browser.h"

class TVuvWebBrowserList {
 public:
  TVuvWebBrowserList() = default;
  TVuvWebBrowserList(const TVuvWebBrowserList&) = delete;
  TVuvWebBrowserList& operator=(const TVuvWebBrowserList&) = delete;
  ~TVuvWebBrowserList();

  void Add(const ComPtr<IVuvCustomWebBrowser>& AValue);
  // Removes the first occurrence and releases the list's reference to it;
  // answers the index it had, or -1 when it was not in the list.
  int Remove(const ComPtr<IVuvCustomWebBrowser>& AValue);
  int IndexOf(const ComPtr<IVuvCustomWebBrowser>& AValue) const;
  bool Contains(const ComPtr<IVuvCustomWebBrowser>& AValue) const { return IndexOf(AValue) >= 0; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for an index outside 0..Count-1.
  ComPtr<IVuvCustomWebBrowser> Items(int AIndex) const;
  void Clear();

 private:
  std::vector<ComPtr<IVuvCustomWebBrowser>> FItems;
};
