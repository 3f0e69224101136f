#pragma once
// The calling thread's last-error code, as the platform's API functions leave
// it when they fail, and the mapping from the C library's errno values.

#include "runtime/com/types.h"

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_NOT_LOCKED = 158;
inline constexpr DWORD ERROR_BUSY = 170;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// Per thread; a call that succeeds does not necessarily reset it.
DWORD GetLastError();
void SetLastError(DWORD error);

namespace runtime {

// The platform error code closest to a C library errno value.
DWORD Win32ErrorFromErrno(int error);
// Sets the last error from errno (as a failing C library call left it).
void SetLastErrorFromErrno();

}  // namespace runtime
