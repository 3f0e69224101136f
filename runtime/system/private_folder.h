#pragma once
// Folders that only their user may touch (a browser profile holds cookies and
// credentials), opened so that nobody else on the machine can redirect them,
// and advisory locks on files inside them.

#include <string>

#include "runtime/text/ustring.h"

namespace runtime {

// Opens the folder `path`, creating it and any missing parents with mode
// 0700, and returns a descriptor of it (-1 with `error` set when refused).
// Every existing folder above it must belong to the user or to root and be
// writable by nobody else unless it is sticky (as /tmp is), and a link on
// the way must belong to one of them too. The folder itself must be a real
// folder, no symbolic link, belong to the user and be writable by nobody
// else; read access of others is taken away. Nothing is created below a
// folder that fails these checks.
int OpenPrivateFolder(const String& path, std::string* error);
// The same, closing the descriptor.
bool MakePrivateFolder(const String& path, std::string* error);

// Takes an exclusive lock on the file `name` in the open folder `folder`,
// creating the file (0600, never through a link); the descriptor that holds
// it, or -1 (errno EWOULDBLOCK when another descriptor holds it, in this
// process or another). The lock ends when the descriptor is closed or its
// process dies.
int TryLockFile(int folder, const char* name);
// Whether some descriptor holds the lock on `name` in `folder`, asked
// without taking the lock (a holder's attempt at that moment still wins);
// false when either is missing.
bool IsFileLocked(const String& folder, const char* name);

}  // namespace runtime
