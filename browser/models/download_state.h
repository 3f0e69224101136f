#pragma once
// Where a download stands and why the engine interrupted it. Ordinals are the
// engine's numbers (dsCancelled excepted: only the control sets it), and an
// engine number beyond the listed members is carried through as is.

enum class TVuvWebBrowserDownloadState : int { dsInProgress, dsInterrupted, dsCompleted, dsCancelled };
using enum TVuvWebBrowserDownloadState;

enum class TVuvWebBrowserDownloadInterruptReason : int {
  dirNone,
  dirFileFailed,
  dirFileAccessDenied,
  dirFileNoSpace,
  dirFileNameTooLong,
  dirFileTooLarge,
  dirFileMalicious,
  dirFileTransientError,
  dirFileBlockedByPolicy,
  dirFileSecurityCheckFailed,
  dirFileTooShort,
  dirFileHasMismatch,
  dirNetworkFailed,
  dirNetworkTimeout,
  dirNetworkDisconnected,
  dirNetworkServerDown,
  dirNetworkInvalidRequest,
  dirServerFailed,
  dirServerNoRange,
  dirServerBadContent,
  dirServerUnauthorized,
  dirServerCertificateProblem,
  dirServerForbidden,
  dirServerUnexpectedResponse,
  dirServerContentLengthMismatch,
  dirServerCrossOriginRedirect,
  dirUserCanceled,
  dirUserShutdown,
  dirUserPaused,
  dirDownloadProcessCrashed
};
using enum TVuvWebBrowserDownloadInterruptReason;
