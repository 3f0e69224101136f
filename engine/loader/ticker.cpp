/*
 * A waiting thread posts the guarded tick to the thread that built the ticker.
 */
#include "engine/loader/ticker.h"

#include <utility>

#include "runtime/window/messages.h"

namespace engine::loader {

Ticker::Ticker(std::chrono::milliseconds interval, std::function<void()> tick) {
  const DWORD owner = GetCurrentThreadId();
  auto guarded = lifetime_.Guard(std::move(tick));
  thread_ = std::thread([stop = stop_, interval, owner, guarded = std::move(guarded)] {
    std::unique_lock lock(stop->mutex);
    // A timeout yields false and posts a tick; a stop request yields true and ends the loop at
    // once, without waiting out the interval.
    while (!stop->changed.wait_for(lock, interval, [&] { return stop->requested; })) {
      runtime::PostTask(owner, guarded);
    }
  });
}

Ticker::~Ticker() {
  lifetime_.End();
  {
    std::lock_guard lock(stop_->mutex);
    stop_->requested = true;
  }
  stop_->changed.notify_all();
  thread_.join();
}

}  // namespace engine::loader
