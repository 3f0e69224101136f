#include "app/program.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/engine_failures.h"
#include "app/load_watch.h"
#include "app/program_options.h"
#include "app/unit1.h"
#include "edge/units.h"
#include "vcl/forms/application.h"
#include "vcl/forms/termination_signals.h"

int RunProgram(int argc, char** argv) {
  ProgramOptions options;
  std::string error;
  if (!ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "vuv-browser: %s (try --help)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kProgramUsage, stdout);
    return 0;
  }
  if (options.url) TForm1::SetStartURL(runtime::FromUtf8(*options.url));

  // Signals are routed to the loop before any other thread starts.
  TerminationSignals signals;
  int exitCode = 0;
  {
    TUnitScope units(WebBrowserUnits());
    Application()->Initialize();
    Application()->SetMainFormOnTaskBar(true);
    Application()->CreateForm(Form1);
    // A run that ends by itself reports on its standard streams only; a dialog
    // would hold it up.
    TEngineFailureNotice failures(Form1->WebBrowser(), !options.untilLoaded);
    std::unique_ptr<TLoadWatch> watch;
    if (options.untilLoaded) watch = std::make_unique<TLoadWatch>(Form1, stdout);
    signals.CloseMainFormOnSignal();
    Application()->Run();
    // Forms go before the units shut down.
    if (watch) {
      watch->FinishUnended();
      exitCode = watch->ExitCode();
    }
    // The watch and the notice outlive the form: its browser's events call them
    // until it is freed.
    DoneApplication();
    Form1 = nullptr;
    watch.reset();
  }
  return exitCode;
}
