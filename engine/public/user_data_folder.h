#pragma once
// What the engine keeps in a user-data folder that its host relies on.

// While a browser runs on a user-data folder, the engine holds an exclusive
// advisory lock (flock) on this file in it, from before the browser starts
// until every process of that browser has ended. A host deletes the folder
// only while the lock is free; a later browser could otherwise write into it
// again.
inline constexpr char kUserDataFolderBrowserLock[] = "BrowserProcess.lock";
