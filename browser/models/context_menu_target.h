#pragma once
// What a page's context menu was opened on, and the kinds of its items. Both
// enumerations share the engine's numbering and pass through unchanged.

#include "runtime/text/ustring.h"

// The request path never produces mtSubMenu.
enum class TVuvWebBrowserContextMenuType : int { mtPage, mtImage, mtSelectedText, mtAudio, mtVideo, mtSubMenu };
using enum TVuvWebBrowserContextMenuType;

enum class TVuvWebBrowserContextMenuItemKind : int { ikCommand, ikCheckBox, ikRadioButton, ikSeperator, ikSubMenu };
using enum TVuvWebBrowserContextMenuItemKind;

struct TVuvWebBrowserTargetItem {
  TVuvWebBrowserContextMenuType Kind = mtPage;
  // The link's address on a link, else the frame's address, else empty.
  String URI;
  String SelectionText;
  String LinkText;
};
