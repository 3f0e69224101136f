/*
 * Declares developer-tools and download operations that the control reaches by asking its back end
 * for this interface at each call. When the back end does not offer it, the control's call does
 * nothing.
 */
#pragma once
// Optional back-end interface: operations only an engine with developer
// tools and download control offers.

#include "browser/contract/forward.h"
#include "runtime/com/unknown.h"
#include "runtime/text/ustring.h"

struct IVuvCustomWebBrowserEdge : IInterface {
  static constexpr GUID IID = "{CCFBAF21-A278-40DC-AD61-51A70D58EAE4}"_guid;
  using Inherited = IInterface;

  virtual void SubscribeDevtools(const String& AEventName) = 0;
  // Returns nothing to the caller; the control has the separate hook DoDevToolsMethodCompleted for
  // a name and a JSON response.
  virtual void CallDevToolsProtocolMethod(const String& AMethodName, const String& AParametersAsJSON) = 0;
  virtual void EnableDevToolsDomain(const String& AEventName, const String& AParametersAsJSON) = 0;
  virtual void DisableDevToolsDomain(const String& AEventName) = 0;
  virtual void SubscribeConsoleEvents() = 0;
  virtual void CancelDownload(TVuvWebBrowserDownload* ADownload) = 0;
  virtual void PauseDownload(TVuvWebBrowserDownload* ADownload) = 0;
  virtual void ResumeDownload(TVuvWebBrowserDownload* ADownload) = 0;
};
