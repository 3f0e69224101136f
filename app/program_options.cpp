/*
 * Turns the command-line words into a ProgramOptions and vets the address the user can give.
 * ParseProgramOptions walks the arguments from left to right and stops at the first one it can't
 * accept, leaving a message for the caller to print. Each --url value goes through IsStartAddress,
 * which looks at the text alone, so a host or file that doesn't exist still passes.
 */
#include "app/program_options.h"

#include <algorithm>
#include <cctype>
#include <string_view>

const char* const kProgramUsage =
    "Usage: vuv-browser [--url URL] [--until-loaded] [--help]\n"
    "Shows a web page in one window. Without a display it runs headless\n"
    "until it receives SIGINT or SIGTERM.\n"
    "\n"
    "  --url URL       show URL instead of the program's own start page; an\n"
    "                  absolute http://, https:// or file:/// address\n"
    "  --until-loaded  close once the start address has loaded (or failed to):\n"
    "                  print the address, the success flag, the engine's error\n"
    "                  status and the page title on one line; exit code 0 when\n"
    "                  it loaded, 1 when it did not\n"
    "  --help          show this text\n";

namespace {

// std::isspace needs an unsigned char value or EOF; without the cast a byte above 0x7F could
// arrive negative.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Case-insensitive prefix test for the scheme.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The size test must come first: std::equal reads prefix.size() characters of text without
  // checking for its end.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

// One pass over the text: nothing here may grow with the address's length
// but the time, since the address comes from whoever starts the program.
bool IsStartAddress(const std::string& url) {
  if (url.size() > kMaxStartAddressLength) return false;
  if (std::any_of(url.begin(), url.end(), IsSpace)) return false;
  const std::string_view text(url);
  if (StartsWithNoCase(text, "file:///")) return true;
  std::string_view rest;
  if (StartsWithNoCase(text, "http://")) {
    rest = text.substr(7);
  } else if (StartsWithNoCase(text, "https://")) {
    rest = text.substr(8);
  } else {
    return false;
  }
  // A host of at least one character before any path, query or fragment.
  const std::size_t hostEnd = rest.find_first_of("/?#");
  return hostEnd != 0 && !rest.empty();
}

bool ParseProgramOptions(const std::vector<std::string>& arguments, ProgramOptions* options, std::string* error) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      options->help = true;
    } else if (argument == "--until-loaded") {
      options->untilLoaded = true;
    } else if (argument == "--url" || argument.rfind("--url=", 0) == 0) {
      std::string value;
      if (argument == "--url") {
        if (i + 1 >= arguments.size()) {
          *error = "--url needs an address";
          return false;
        }
        // Takes the next argument whatever it looks like: "--url --help" fails as a bad address.
        value = arguments[++i];
      } else {
        value = argument.substr(6);
      }
      // IsStartAddress has the same limit, but testing it here first keeps an overlong address
      // from being quoted whole in the message.
      if (value.size() > kMaxStartAddressLength) {
        *error = "the address is " + std::to_string(value.size()) + " characters long; at most " +
                 std::to_string(kMaxStartAddressLength) + " are accepted";
        return false;
      }
      if (!IsStartAddress(value)) {
        *error = "'" + value + "' is not an absolute http, https or file address";
        return false;
      }
      options->url = value;
    } else {
      *error = "unknown option '" + argument + "'";
      return false;
    }
  }
  return true;
}
