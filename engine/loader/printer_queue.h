#pragma once
// Printers of the system's printing service (CUPS): a PDF sent as one job.

#include <string>
#include <utility>
#include <vector>

#include "engine/public/webview2.h"

namespace engine::loader {

// Blocks until the service took the job or refused it; for a thread of its
// own. `printer` empty: the service's default printer. No service, no such
// printer, or one that takes no jobs: PRINTER_UNAVAILABLE.
COREWEBVIEW2_PRINT_STATUS SendToPrinter(const std::string& printer, const std::string& title, const std::string& pdf,
                                        const std::vector<std::pair<std::string, std::string>>& options);

}  // namespace engine::loader
