#pragma once
// The program's command line.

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

// True for "http://host...", "https://host..." and "file:///path".
bool IsStartAddress(const std::string& url);

extern const char* const kProgramUsage;
