#pragma once
// MulDiv as the platform defines it: number * numerator / denominator with a
// 64-bit intermediate, rounded half away from zero; -1 when the denominator is
// zero or the result does not fit in 32 bits. Font sizes and DPI scaling use it.

#include <cstdint>
#include <limits>

constexpr int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  const std::int64_t magnitude = (product < 0 ? -product : product);
  const std::int64_t divisor = (denominator < 0 ? -static_cast<std::int64_t>(denominator) : denominator);
  std::int64_t result = (magnitude + divisor / 2) / divisor;
  if ((product < 0) != (denominator < 0)) result = -result;
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) return -1;
  return static_cast<int>(result);
}
