#pragma once
// The engine's public interface: every interface, enumeration and callback the
// host calls, and the loader's two exports. The one engine header a host
// includes.
//
// Conventions every method keeps:
// - Errors: each method returns an HRESULT and raises nothing. A getter that
//   fails leaves its out value untouched, so the caller keeps its default.
// - Versions: a later interface version is reached by QueryInterface for that
//   version's IID; each version derives the one before. A failed query means
//   the engine lacks the feature.
// - Threads: completion and event handlers run on the thread that made the call
//   or registered the handler, from that thread's message loop, never inside
//   another thread. A completion handler is invoked exactly once; an event
//   handler at every occurrence until removed by its registration token.
// - Strings: in parameters are zero-terminated UTF-16 (LPCWSTR), borrowed for
//   the call only. Out strings (LPWSTR*) are zero-terminated UTF-16 buffers from
//   the COM task allocator; the caller frees them with CoTaskMemFree.
// - Out interfaces: returned with a reference the caller releases.
// - Booleans: BOOL; hosts pass TRUE as -1 and FALSE as 0, and any non-zero
//   value reads as true.
// - Enumerations: passed by number (see engine/public/types.h).
// - Geometry and windows: RECT and POINT in pixels; HWND as the runtime's window
//   handles.

#include "engine/public/context_menu.h"
#include "engine/public/controller.h"
#include "engine/public/cookies.h"
#include "engine/public/devtools.h"
#include "engine/public/downloads.h"
#include "engine/public/environment.h"
#include "engine/public/event_args.h"
#include "engine/public/handlers.h"
#include "engine/public/loader.h"
#include "engine/public/print_settings.h"
#include "engine/public/settings.h"
#include "engine/public/types.h"
#include "engine/public/web_resource_request.h"
#include "engine/public/web_view.h"
