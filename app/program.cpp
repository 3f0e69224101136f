#include "app/program.h"

#include <cstdio>
#include <cstring>

#include "app/unit1.h"
#include "edge/units.h"
#include "vcl/forms/application.h"
#include "vcl/forms/termination_signals.h"

namespace {

void PrintHelp() {
  std::printf(
      "Usage: vuv-browser [--help]\n"
      "Shows a web page in one window. Without a display it runs headless\n"
      "until it receives SIGINT or SIGTERM.\n");
}

}  // namespace

int RunProgram(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintHelp();
      return 0;
    }
    std::fprintf(stderr, "vuv-browser: unknown option '%s' (try --help)\n", argv[i]);
    return 2;
  }

  // Signals are routed to the loop before any other thread starts.
  TerminationSignals signals;
  int exitCode = 0;
  {
    TUnitScope units(WebBrowserUnits());
    Application()->Initialize();
    Application()->SetMainFormOnTaskBar(true);
    Application()->CreateForm(Form1);
    signals.CloseMainFormOnSignal();
    Application()->Run();
    // Forms go before the units shut down.
    DoneApplication();
    Form1 = nullptr;
  }
  return exitCode;
}
