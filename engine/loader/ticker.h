#pragma once
// Calls a function on the creating thread at a steady interval, for the
// engine's watchers (process_watch.h, page_health.h); the platform's queues
// have no timers. A thread of its own waits and posts; ticks posted before
// the ticker went are dropped.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/loader/lifetime.h"

namespace engine::loader {

class Ticker {
 public:
  Ticker(std::chrono::milliseconds interval, std::function<void()> tick);
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  // Stops the thread and waits for it.
  ~Ticker();

 private:
  struct Stop {
    std::mutex mutex;
    std::condition_variable changed;
    bool requested = false;
  };
  Lifetime lifetime_;
  std::shared_ptr<Stop> stop_ = std::make_shared<Stop>();
  std::thread thread_;
};

}  // namespace engine::loader
