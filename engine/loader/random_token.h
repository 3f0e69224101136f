#pragma once
// 128 bits from the system's random source as 32 hexadecimal digits: a name
// nobody can guess or meet twice (one-use addresses, download ids).

#include <cstdio>
#include <random>
#include <string>

namespace engine::loader {

inline std::string RandomToken() {
  std::random_device source;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    token += part;
  }
  return token;
}

}  // namespace engine::loader
