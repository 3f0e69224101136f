#pragma once
// TVuvScript, one request of the control's script queue, and TVuvScriptList,
// the queue itself: item 0 is the script in flight, and removing an item frees
// it (its completion then never runs).

#include "browser/contract/javascript_complete_event.h"
#include "browser/models/object_list.h"

class TVuvScript : public TObject {
  VUV_CLASS(TVuvScript, TObject)

 public:
  TVuvScript(const String& AScript, const TVuvWebBrowserJavaScriptCompleteEvent& ACompleteEvent);

  const String& GetScript() const { return FScript; }
  const TVuvWebBrowserJavaScriptCompleteEvent& GetCompleteEvent() const { return FCompleteEvent; }

 private:
  String FScript;
  TVuvWebBrowserJavaScriptCompleteEvent FCompleteEvent;
};

using TVuvScriptObjectList = TVuvObjectList<TVuvScript>;

class TVuvScriptList : public TVuvScriptObjectList {
  VUV_CLASS(TVuvScriptList, TVuvScriptObjectList)
};
