/*
 * Sends a finished PDF to CUPS as a job of one document, in steps that each need the one before:
 * look up the destination, create the job, start the document, write the bytes, finish it. A
 * failure once the job exists cancels it, and both CUPS allocations are released before the
 * return.
 */
#include "engine/loader/printer_queue.h"

#include <cups/cups.h>

#include <cstring>

namespace engine::loader {

namespace {

// Separates a printer that cannot take the job from other failures, which stay OTHER_ERROR.
bool Refused(ipp_status_t status) {
  return status == IPP_STATUS_ERROR_NOT_FOUND || status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS ||
         status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_NOT_POSSIBLE;
}

}  // namespace

COREWEBVIEW2_PRINT_STATUS SendToPrinter(const std::string& printer, const std::string& title, const std::string& pdf,
                                        const std::vector<std::pair<std::string, std::string>>& options) {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.empty() ? nullptr : printer.c_str(), nullptr);
  if (!dest) return COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE;
  // A missing attribute comes back as null and does not rule the printer out; only an explicit
  // "false" or "5" does.
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  // 5: stopped.
  if ((accepting && std::strcmp(accepting, "false") == 0) || (state && std::strcmp(state, "5") == 0)) {
    cupsFreeDests(1, dest);
    return COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE;
  }
  // cupsAddOption may move the array and replaces a repeated name, so both count and pointer are
  // taken from each call.
  int count = 0;
  cups_option_t* jobOptions = nullptr;
  for (const auto& [name, value] : options) count = cupsAddOption(name.c_str(), value.c_str(), count, &jobOptions);
  const char* shownTitle = title.empty() ? "Document" : title.c_str();
  COREWEBVIEW2_PRINT_STATUS status = COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR;
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, dest->name, shownTitle, count, jobOptions);
  if (job == 0) {
    // Read before any further CUPS call, which would overwrite the last error.
    if (Refused(cupsLastError())) status = COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE;
  } else if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest->name, job, shownTitle, CUPS_FORMAT_PDF, 1) ==
                 HTTP_STATUS_CONTINUE &&
             cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size()) == HTTP_STATUS_CONTINUE &&
             cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name) <= IPP_STATUS_OK_CONFLICTING) {
    status = COREWEBVIEW2_PRINT_STATUS_SUCCEEDED;
  } else {
    // Half a document is no job.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, dest->name, job, 0);
  }
  cupsFreeOptions(count, jobOptions);
  cupsFreeDests(1, dest);
  return status;
}

}  // namespace engine::loader
