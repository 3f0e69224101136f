/*
 * Turns download states and interrupt reasons into display text. Both public functions hand their
 * own table to one shared template, which checks the range and uses the enumeration's ordinal as
 * the index.
 */
#include "browser/models/download_texts.h"

#include <array>
#include <cstddef>

namespace {

// Indexed by ordinal; the static_asserts keep each table as long as its enumeration.
constexpr std::array<const char16_t*, 4> kStateTexts = {u"In Progress", u"Interrupted", u"Completed", u"Cancelled"};
// dsCancelled has ordinal 3, so four texts are required.
static_assert(kStateTexts.size() == static_cast<std::size_t>(dsCancelled) + 1);

// Texts stand in enumerator order; a new reason needs its text at the matching position and a
// larger array size.
constexpr std::array<const char16_t*, 30> kInterruptReasonTexts = {
    u"None",
    u"File Failed",
    u"File Access Denied",
    u"File No Space",
    u"File Name Too Long",
    u"File Too Large",
    u"File Malicious",
    u"File Transient Error",
    u"File Blocked By Policy",
    u"File Security Check Failed",
    u"File Too Short",
    u"File Has Mismatch",
    u"Network Failed",
    u"Network Timeout",
    u"Network Disconnected",
    u"Network Server Down",
    u"Network Invalid Request",
    u"Server Failed",
    u"Server No Range",
    u"Server Bad Content",
    u"Server Unauthorized",
    u"Server Certificate Problem",
    u"Server Forbidden",
    u"Server Unexpected Response",
    u"Server Content Length Mismatch",
    u"Server Cross Origin Redirect",
    u"User Canceled",
    u"User Shutdown",
    u"User Paused",
    u"Download Process Crashed",
};
// The last reason has ordinal 29, hence 30 entries; the check names that enumerator and has to
// move on if another is added after it.
static_assert(kInterruptReasonTexts.size() == static_cast<std::size_t>(dirDownloadProcessCrashed) + 1);

// Engine numbers arrive unchecked, so the ordinal may lie outside the table.
template <class Enum, std::size_t N>
String TextAt(const std::array<const char16_t*, N>& texts, Enum value) {
  // For reasons N is 30: 29 gives the last text, while 30 or -1 gives an empty string.
  const int ordinal = static_cast<int>(value);
  if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= N) return {};
  return texts[static_cast<std::size_t>(ordinal)];
}

}  // namespace

String DownloadStateText(TVuvWebBrowserDownloadState AState) { return TextAt(kStateTexts, AState); }

String DownloadInterruptReasonText(TVuvWebBrowserDownloadInterruptReason AReason) {
  return TextAt(kInterruptReasonTexts, AReason);
}
