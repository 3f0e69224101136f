#pragma once
// Everything a back end implements and the control calls.

#include "browser/contract/custom_web_browser.h"
#include "browser/contract/custom_web_browser_context_menu.h"
#include "browser/contract/custom_web_browser_cookies.h"
#include "browser/contract/custom_web_browser_edge.h"
#include "browser/contract/custom_web_browser_ex.h"
#include "browser/contract/custom_web_browser_info.h"
#include "browser/contract/custom_web_browser_print.h"
#include "browser/contract/custom_web_browser_settings.h"
#include "browser/contract/custom_web_browser_virtual_hosting.h"
#include "browser/contract/javascript_complete_event.h"
#include "browser/contract/web_browser_service.h"
