#pragma once
// Shared between the synchronized-call queue and TThread: one lock and one
// signal cover both "a call waits for the main thread" and "a thread finished",
// so the main thread can wait for either at once in WaitFor.

#include <condition_variable>
#include <mutex>

namespace vcl::detail {

std::mutex& SyncMutex();
std::condition_variable& SyncSignal();
// True while calls wait for the main thread; SyncMutex must be held.
bool SyncPendingLocked();

}  // namespace vcl::detail
