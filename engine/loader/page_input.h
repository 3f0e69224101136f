#pragma once
// Input for the page from the view's window, and what the page tells back
// about it: the pointer's shape it asks for, and, where the browser keeps a
// clipboard of its own, the text it copies (clipboard_bridge.h).

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/loader/clipboard_bridge.h"
#include "engine/loader/page_session.h"

namespace engine::loader {

class PageInput {
 public:
  using CursorHandler = std::function<void(const std::string& name)>;

  // `ownClipboard`: the browser only makes frames, and its clipboard is
  // carried over to the display's.
  PageInput(PageSession& session, bool ownClipboard);
  PageInput(const PageInput&) = delete;
  PageInput& operator=(const PageInput&) = delete;

  void Dispatch(const std::string& method, nlohmann::json params);
  // The pointer's shape the page asks for (a CSS cursor name) as the pointer
  // moves over it.
  void SetCursorHandler(CursorHandler handler) { cursorHandler_ = std::move(handler); }
  // At the view's close.
  void Clear();

 private:
  void OnCursor(const nlohmann::json& params);

  PageSession& session_;
  std::unique_ptr<ClipboardBridge> clipboard_;
  CursorHandler cursorHandler_;
  PageSession::Registration cursor_, copied_;
};

}  // namespace engine::loader
