#pragma once
// Modules: the platform's LoadLibraryW / GetProcAddress / FreeLibrary over the
// dynamic loader.
//
// Search order as on the platform: a bare file name (no '/') is looked for
// first in the folder of the running program, then by the dynamic loader's
// search for this library (LD_LIBRARY_PATH, its run path, which is its own
// folder once installed, the cache, the system folders); a name with a '/' is
// used as given. The file need not end in ".so".

#include "runtime/system/last_error.h"
#include "runtime/text/ustring.h"

// The module's handle, or null with last error ERROR_MOD_NOT_FOUND (no such
// file, or a dependency missing) or ERROR_BAD_EXE_FORMAT (the program's folder
// has the file but it does not load); runtime::LastLoadError() says why.
// Each successful call counts one reference to the module.
HMODULE LoadLibraryW(LPCWSTR fileName);
// The exported function or variable, or null with ERROR_PROC_NOT_FOUND (no
// such export; ordinals are not supported) or ERROR_INVALID_HANDLE (not a
// module from LoadLibraryW).
FARPROC GetProcAddress(HMODULE module, const char* name);
// Gives back one reference; the module is unloaded with the last. FALSE with
// ERROR_INVALID_HANDLE for a handle LoadLibraryW did not return or that has no
// references left.
BOOL FreeLibrary(HMODULE module);

namespace runtime {

// The loader's message for the calling thread's last failed call above;
// empty when there was none.
String LastLoadError();
// The full path of a module from LoadLibraryW; false for any other handle.
bool ModuleFileName(HMODULE module, String* path);

// GetProcAddress cast to the export's type, e.g.
// `auto create = GetProcAddressAs<HRESULT (*)(int)>(module, "Create");`
template <class Function>
Function GetProcAddressAs(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(GetProcAddress(module, name));
}

}  // namespace runtime
