#pragma once
// Errors of the graphics classes: EInvalidGraphic for picture data that cannot
// be read (unknown format, corrupt or truncated data), EInvalidGraphicOperation
// for a request a graphic cannot carry out (unsupported pixel format, a size
// out of range, saving a format that is only read).

#include "vcl/system/exception.h"

VUV_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
VUV_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);
