#pragma once
// The GTK widgets behind windows, for code that embeds native content and for
// the display tests. Call on the thread that runs the display; every call
// answers null under another back end.

#include "runtime/com/types.h"

typedef struct _GtkWidget GtkWidget;

namespace runtime {

// The widget showing hwnd's client area (a GtkLayout; child windows sit in it).
GtkWidget* GtkClientWidget(HWND hwnd);
// The GtkWindow of a top-level window; null for a child window.
GtkWidget* GtkTopLevelWidget(HWND hwnd);

}  // namespace runtime
