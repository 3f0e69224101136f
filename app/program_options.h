#pragma once
// The program's command line.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct ProgramOptions {
  bool help = false;
  // Replaces the build's start address.
  std::optional<std::string> url;
  // Close once the first navigation to the start address has ended.
  bool untilLoaded = false;
};

// Fills `options` from the arguments after the program name; false with a
// message in `error` for an unknown option, a missing value or an address
// that is not an absolute http, https or file address.
bool ParseProgramOptions(const std::vector<std::string>& arguments, ProgramOptions* options, std::string* error);

// The longest address --url takes: far beyond any real page's address, and
// short enough that no later stage has to cope with megabytes of it.
inline constexpr std::size_t kMaxStartAddressLength = 32 * 1024;

// True for "http://host...", "https://host..." and "file:///path" without
// white space, at most kMaxStartAddressLength characters long.
bool IsStartAddress(const std::string& url);

extern const char* const kProgramUsage;
