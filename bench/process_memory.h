#pragma once
// The memory of the processes this program started (the browser and its
// helpers), as the kernel accounts it: each page shared between processes
// counted once, in shares (PSS).

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace bench {

// Every live process descended from this one (not those ended but not reaped).
std::vector<pid_t> DescendantProcesses();

// The proportional set size of every descendant, summed, in bytes; nothing
// when a descendant's accounting cannot be read.
std::optional<std::int64_t> DescendantsPss();

}  // namespace bench
