/*
 * Builds a queue entry that keeps its own copies of script and completion event.
 */
#include "browser/models/script.h"

VUV_REGISTER_CLASS(TVuvScript) {}

VUV_REGISTER_CLASS(TVuvScriptList) {}

TVuvScript::TVuvScript(const String& AScript, const TVuvWebBrowserJavaScriptCompleteEvent& ACompleteEvent)
    : FScript(AScript), FCompleteEvent(ACompleteEvent) {}
