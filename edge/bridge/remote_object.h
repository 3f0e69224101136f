#pragma once
// The host object "bridge" that every page of the view sees: a text that page
// script writes into its ObjectMessage property reaches the host program as
// an OnBeforeNavigate whose URL is that text.

#include "vcl/system/object.h"

class TVuvWinWebBrowser;

class TCoreWebView2RemoteObject : public TPersistent {
  VUV_CLASS(TCoreWebView2RemoteObject, TPersistent)

 public:
  // The back end owns the object (through its dispatcher) and outlives it.
  explicit TCoreWebView2RemoteObject(TVuvWinWebBrowser* AWebBrowser);

  const String& GetObjectMessage() const { return FObjectMessage; }
  // Stores the message and hands it to the control as a navigation start.
  void SetObjectMessage(const String& AValue);

 private:
  TVuvWinWebBrowser* FWebBrowser;
  String FObjectMessage;
};
