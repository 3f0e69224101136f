#pragma once
// Files and folders. Paths are String (UTF-16) everywhere and become UTF-8
// only at the file-system call; the path delimiter is '/'.

#include <sys/types.h>

#include "runtime/system/last_error.h"
#include "runtime/text/ustring.h"

// The user's temporary folder with a trailing '/', as GetTempPathW fills it:
// the length without the terminator, or the buffer size needed (terminator
// included) when `bufferLength` is too small; the buffer is then untouched.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// The full path of the running program (module null) or of a module from
// LoadLibraryW. Copies at most size - 1 characters and a terminator; returns
// the characters copied, or `size` with ERROR_INSUFFICIENT_BUFFER when the
// path was cut short; 0 with ERROR_MOD_NOT_FOUND for an unknown module.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// Creates one folder (its parent must exist). FALSE with ERROR_ALREADY_EXISTS,
// ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED... otherwise. The security
// attributes are ignored.
BOOL CreateDirectoryW(LPCWSTR path, void* securityAttributes = nullptr);
// Removes an empty folder, or a symbolic link to a folder as the platform
// removes a directory link. FALSE with ERROR_DIR_NOT_EMPTY,
// ERROR_FILE_NOT_FOUND, ERROR_DIRECTORY (not a folder)... otherwise.
BOOL RemoveDirectoryW(LPCWSTR path);

namespace runtime {

inline constexpr char16_t PathDelim = u'/';

// The user's temporary folder, with a trailing '/'. Private to the user, as
// the platform's is: $TMPDIR when it is a folder of the user's that nobody
// else may write to (how users and tests keep runs apart); else
// $XDG_RUNTIME_DIR when it is the user's and closed to others; else
// "vuv-tmp" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache),
// made with mode 0700; else "vuv-<uid>" in $TMPDIR or /tmp.
String GetTempPath();
// The running program's full path, from /proc/self/exe.
String ProgramFileName();

// Path parts, as the Delphi run time splits them: the folder keeps its
// trailing '/', the extension its leading '.'.
String ExtractFilePath(std::u16string_view path);
String ExtractFileName(std::u16string_view path);
String ExtractFileExt(std::u16string_view path);
// The path with its extension replaced by `extension` (which may be empty).
String ChangeFileExt(std::u16string_view path, std::u16string_view extension);
String IncludeTrailingPathDelimiter(std::u16string_view path);
String ExcludeTrailingPathDelimiter(std::u16string_view path);

// True for a folder (or a link to one).
bool DirectoryExists(const String& path);
// True for anything but a folder (or a link to one); false for a dangling link.
bool FileExists(const String& path);
// Creates the folder and any missing parents with `mode` (less the umask).
// True when the folder exists afterwards; false with the last error otherwise.
bool ForceDirectories(const String& path, mode_t mode = 0777);
// Deletes a folder with everything in it. Symbolic links inside are removed
// as links and never followed; a link given as `path` is removed itself.
// Folders without write or search permission that belong to the user are
// opened up first. True when the folder is gone; false with the last error
// (ERROR_PATH_NOT_FOUND when it did not exist, ERROR_DIRECTORY for a file)
// when not, after deleting what could be deleted.
bool DeleteFolderTree(const String& path);

}  // namespace runtime
