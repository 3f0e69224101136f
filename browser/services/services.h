#pragma once
// The platform services registry and the back-end factory base.

#include "browser/services/factory_service.h"
#include "browser/services/platform_services.h"
#include "browser/services/platform_services_list.h"
#include "browser/services/platform_services_service.h"
#include "browser/services/web_browser_list.h"
