#include "app/program_options.h"

#include <regex>

const char* const kProgramUsage =
    "Usage: vuv-browser [--url URL] [--until-loaded] [--help]\n"
    "Shows a web page in one window. Without a display it runs headless\n"
    "until it receives SIGINT or SIGTERM.\n"
    "\n"
    "  --url URL       show URL instead of the built-in start address; an\n"
    "                  absolute http://, https:// or file:/// address\n"
    "  --until-loaded  close once the start address has loaded (or failed to):\n"
    "                  print the address, the success flag, the engine's error\n"
    "                  status and the page title on one line; exit code 0 when\n"
    "                  it loaded, 1 when it did not\n"
    "  --help          show this text\n";

bool IsStartAddress(const std::string& url) {
  static const std::regex web(R"(^https?://[^/?#\s]+([/?#]\S*)?$)", std::regex::icase);
  static const std::regex file(R"(^file:///\S*$)", std::regex::icase);
  return std::regex_match(url, web) || std::regex_match(url, file);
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
        value = arguments[++i];
      } else {
        value = argument.substr(6);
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
